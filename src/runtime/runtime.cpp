/*
 * Moves jobs between an owner thread and its worker. Submitting puts a job in two chains: a queue
 * shared under the gate's mutex, from which the worker takes it, and a list only the owner
 * touches, which fixes the order outputs are written in. The worker marks a job done and raises
 * the gate; the owner then writes its output, unlinks it and drops the list's reference.
 */
#include "runtime/runtime.h"
#include "module/module.h"
#include "submit/submit.h"
#include "output/output.h"
#include "copy/copy.h"

#include <new>

/* --- in the owner ------------------------------------------------------------ */

brenvix_job *brenvix_job_create(bool waited)
{
	auto *job = new (pecalloc(1, sizeof(brenvix_job), 1)) brenvix_job;

	job->refs = 1;
	job->state.store(BRENVIX_JOB_QUEUED, std::memory_order_relaxed);
	job->waited = waited;
	ZVAL_UNDEF(&job->argv);
	ZVAL_UNDEF(&job->result);
	brenvix_failure_init(&job->failure);
	return job;
}

void brenvix_job_release(brenvix_job *job)
{
	if (--job->refs > 0) {
		return;
	}
	brenvix_code_let_go(&job->held);
	brenvix_statics_release(job->statics);
	// A waited job's arguments are borrowed from the caller, so freeing them here would take them
	// from under it.
	if (!job->waited) {
		brenvix_release_persistent(&job->argv);
	}
	brenvix_release_persistent(&job->result);
	brenvix_failure_clear(&job->failure);
	pefree(job->output, 1);
	job->~brenvix_job();
	pefree(job, 1);
}

void brenvix_job_submit(brenvix_runtime *runtime, brenvix_job *job)
{
	brenvix_gate *gate = runtime->gate;

	// This reference is the list's; the queue holds none of its own.
	job->refs++;
	if (runtime->listed_last) {
		runtime->listed_last->later = job;
	} else {
		runtime->listed = job;
	}
	runtime->listed_last = job;

	brenvix_gate_lock(gate);
	if (runtime->queue_last) {
		runtime->queue_last->next = job;
	} else {
		runtime->queue = job;
	}
	runtime->queue_last = job;
	brenvix_gate_raise_held(gate, BRENVIX_RUN);
	brenvix_gate_unlock(gate);
}

static bool brenvix_job_settled(const brenvix_job *job)
{
	return job->state.load(std::memory_order_acquire) >= BRENVIX_JOB_DONE;
}

void brenvix_job_await(brenvix_runtime *runtime, brenvix_job *job)
{
	uint32_t mask = job->waited ? BRENVIX_RETURNED | BRENVIX_OUTPUT : BRENVIX_RETURNED;

	// BRENVIX_RETURNED is raised for every finished job, so a wake may be for an earlier one; only
	// this job's state ends the wait.
	while (!brenvix_job_settled(job)) {
		int32_t found = brenvix_gate_await(runtime->gate, mask);
		if (found > 0 && (found & BRENVIX_OUTPUT)) {
			/* what the jobs before it wrote goes first */
			brenvix_jobs_write(runtime, nullptr);
			brenvix_output_write(runtime);
			brenvix_gate_raise(runtime->gate, BRENVIX_TAKEN);
		}
	}
}

static void brenvix_job_write(brenvix_runtime *runtime, const brenvix_job *job)
{
	if (job->waited) {
		brenvix_output_write(runtime);
	} else {
		brenvix_output_write_kept(runtime, job->output, job->output_length, job->output_flush);
	}
}

/* A job is marked written before its output is: a bailout while it is
 * written leaves it listed, never written twice. */
void brenvix_jobs_write(brenvix_runtime *runtime, const brenvix_job *upto)
{
	// A written job may have left the list already. With A gone and B and C done, looking for A
	// would otherwise write and release both.
	if (upto && upto->written) {
		return;
	}
	while (brenvix_job *job = runtime->listed) {
		uint8_t state = job->state.load(std::memory_order_acquire);
		// The first unfinished job ends the pass: with A running and B done, B's output waits for
		// A's.
		if (state != BRENVIX_JOB_DONE && state != BRENVIX_JOB_CANCELLED) {
			return;
		}
		if (!job->written) {
			job->written = true;
			if (state == BRENVIX_JOB_DONE) {
				brenvix_job_write(runtime, job);
			}
		}
		/* output handlers that ran meanwhile may have listed more, never this one */
		runtime->listed = job->later;
		if (!runtime->listed) {
			runtime->listed_last = nullptr;
		}
		job->later = nullptr;
		bool last = job == upto;
		brenvix_job_release(job);
		if (last) {
			return;
		}
	}
}

bool brenvix_job_cancel(brenvix_runtime *runtime, brenvix_job *job)
{
	uint8_t state = job->state.load(std::memory_order_acquire);

	if (state != BRENVIX_JOB_QUEUED) {
		return state == BRENVIX_JOB_CANCELLED;
	}
	brenvix_gate *gate = runtime->gate;
	bool cancelled = false;
	brenvix_gate_lock(gate);
	// The worker may have taken the job since the unlocked look above, so the state is read again
	// under the mutex.
	if (job->state.load(std::memory_order_relaxed) == BRENVIX_JOB_QUEUED) {
		brenvix_job *before = nullptr;
		for (brenvix_job *at = runtime->queue; at; before = at, at = at->next) {
			if (at != job) {
				continue;
			}
			if (before) {
				before->next = job->next;
			} else {
				runtime->queue = job->next;
			}
			// Cancelling C in A, B, C makes B the last; cancelling a lone job leaves both ends
			// null. The job stays listed until brenvix_jobs_write() drops it unwritten.
			if (runtime->queue_last == job) {
				runtime->queue_last = before;
			}
			job->next = nullptr;
			job->state.store(BRENVIX_JOB_CANCELLED, std::memory_order_release);
			cancelled = true;
			break;
		}
	}
	brenvix_gate_unlock(gate);
	return cancelled;
}

void brenvix_jobs_forget(brenvix_runtime *runtime, bool write)
{
	if (write) {
		brenvix_jobs_write(runtime, nullptr);
	}
	while (brenvix_job *job = runtime->listed) {
		runtime->listed = job->later;
		job->later = nullptr;
		job->written = true;
		brenvix_job_release(job);
	}
	runtime->listed_last = nullptr;
	runtime->queue = nullptr;
	runtime->queue_last = nullptr;
	// Still set only when a bailout cut enter() short before it released its own reference.
	if (brenvix_job *job = runtime->entered) {
		runtime->entered = nullptr;
		ZVAL_UNDEF(&job->argv);
		brenvix_job_release(job);
	}
}

/* --- in the worker ----------------------------------------------------------- */

brenvix_job *brenvix_job_take(brenvix_runtime *runtime, brenvix_gate *gate)
{
	bool stopping = false;

	for (;;) {
		brenvix_gate_lock(gate);
		brenvix_job *job = runtime->queue;
		if (job) {
			runtime->queue = job->next;
			if (!runtime->queue) {
				runtime->queue_last = nullptr;
			}
			// Set in the same hold of the mutex as the unlinking, so a cancel never finds a queued
			// job missing from the queue.
			job->state.store(BRENVIX_JOB_RUNNING, std::memory_order_release);
		}
		brenvix_gate_unlock(gate);
		if (job) {
			return job;
		}
		if (stopping || brenvix_gate_test(gate, BRENVIX_STOP)) {
			return nullptr;
		}
		int32_t found = brenvix_gate_await(gate, BRENVIX_RUN | BRENVIX_STOP);
		// A stop, or a failed wait, still allows another look at the queue, so jobs submitted
		// before the stop are run first.
		stopping = found < 0 || (found & BRENVIX_STOP);
	}
}

void brenvix_job_finish(brenvix_gate *gate, brenvix_job *job)
{
	brenvix_gate_lock(gate);
	// Stored before the raise, or the owner could wake, find the job unfinished and wait again.
	// The release order makes the job's results visible to whoever reads the state as done; the
	// owner may free the job from then on.
	job->state.store(BRENVIX_JOB_DONE, std::memory_order_release);
	brenvix_gate_raise_held(gate, BRENVIX_RETURNED);
	brenvix_gate_unlock(gate);
}
