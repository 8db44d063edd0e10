#include "runtime/runtime.h"
#include "module/module.h"
#include "submit/submit.h"
#include "output/output.h"
#include "copy/copy.h"
#include "worker/worker.h"
#include "pool/pool.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>

/* --- in the owner ------------------------------------------------------------ */

brenvix_job *brenvix_job_create(bool waited)
{
	auto *job = new (pecalloc(1, sizeof(brenvix_job), 1)) brenvix_job;

	job->refs = 1;
	job->state.store(BRENVIX_JOB_QUEUED, std::memory_order_relaxed);
	job->stopped.store(false, std::memory_order_relaxed);
	job->waited = waited;
	ZVAL_UNDEF(&job->argv);
	ZVAL_UNDEF(&job->result);
	brenvix_failure_init(&job->failure);
	brenvix_spool_init(&job->output);
	return job;
}

void brenvix_job_release(brenvix_job *job)
{
	if (--job->refs > 0) {
		return;
	}
	brenvix_code_let_go(&job->held);
	brenvix_statics_release(job->statics);
	if (!job->waited) {
		brenvix_release_persistent(&job->argv);
	}
	brenvix_release_persistent(&job->result);
	brenvix_failure_clear(&job->failure);
	brenvix_spool_free(&job->output, job->holder);
	if (job->holder) {
		brenvix_unhold(job->holder, job->held_bytes);
	}
	job->~brenvix_job();
	pefree(job, 1);
}

void brenvix_job_submit(brenvix_runtime *runtime, brenvix_job *job)
{
	brenvix_gate *gate = runtime->gate;

	job->refs++;
	if (runtime->listed_last) {
		runtime->listed_last->later = job;
	} else {
		runtime->listed = job;
	}
	runtime->listed_last = job;

	job->home = gate;
	job->waiter = brenvix_waiter_own();
	job->record = runtime;
	brenvix_gate_lock(gate);
	job->prev = runtime->queue_last;
	if (runtime->queue_last) {
		runtime->queue_last->next = job;
	} else {
		runtime->queue = job;
	}
	runtime->queue_last = job;
	if (runtime->front) {
		brenvix_pool_signal(runtime->pool);
	} else {
		brenvix_gate_raise_held(gate, BRENVIX_RUN);
	}
	brenvix_gate_unlock(gate);
}

uint8_t brenvix_job_state(const brenvix_runtime *runtime, const brenvix_job *job)
{
	/* Read under the gate's mutex, under which the worker changes it, while
	 * the worker may: what it wrote into the job before is then visible,
	 * also to a thread-error detector that knows nothing of atomics. */
	if (runtime->state != BRENVIX_RUNNING || brenvix_left_behind(runtime) || !runtime->gate) {
		return job->state.load(std::memory_order_acquire);
	}
	brenvix_gate_lock(runtime->gate);
	uint8_t state = job->state.load(std::memory_order_relaxed);
	brenvix_gate_unlock(runtime->gate);
	return state;
}

static bool brenvix_job_settled(const brenvix_runtime *runtime, const brenvix_job *job)
{
	return brenvix_job_state(runtime, job) >= BRENVIX_JOB_DONE;
}

bool brenvix_job_await(brenvix_runtime *runtime, brenvix_job *job, const struct timespec *deadline)
{
	uint32_t mask = job->waited ? BRENVIX_RETURNED | BRENVIX_OUTPUT : BRENVIX_RETURNED;

	while (!brenvix_job_settled(runtime, job)) {
		int32_t found = deadline ? brenvix_gate_await_until(runtime->gate, mask, deadline)
			: brenvix_gate_await(runtime->gate, mask);
		if (found == 0) {
			return brenvix_job_settled(runtime, job);
		}
		if (found > 0 && (found & BRENVIX_OUTPUT)) {
			/* what the jobs before it wrote goes first */
			brenvix_jobs_write(runtime, nullptr);
			brenvix_output_write(runtime);
			brenvix_gate_raise(runtime->gate, BRENVIX_TAKEN);
		}
	}
	return true;
}

/* enter()'s job writes into the worker's store, which a stopped worker's
 * owner writes as it lets go of it */
static void brenvix_job_write(brenvix_runtime *runtime, brenvix_job *job)
{
	if (job->waited) {
		if (runtime->state == BRENVIX_RUNNING) {
			brenvix_output_write(runtime);
		}
	} else {
		brenvix_output_write_job(runtime, job);
	}
}

/* A job is marked written before its output is: a bailout while it is
 * written leaves it listed, never written twice. */
void brenvix_jobs_write(brenvix_runtime *runtime, const brenvix_job *upto)
{
	/* a pool's job written as collected may be listed still, behind one to end */
	if (upto && upto->written && !runtime->front) {
		return;
	}
	/* a pool's jobs end in any order: each one's output is written as its
	 * future is collected, those before it that are still to end later */
	if (upto && !upto->written && runtime->front && brenvix_job_state(runtime, upto) == BRENVIX_JOB_DONE) {
		brenvix_job *collected = const_cast<brenvix_job *>(upto);
		collected->written = true;
		if (!collected->stopped.load(std::memory_order_relaxed)) {
			brenvix_job_write(runtime, collected);
		}
	}
	while (brenvix_job *job = runtime->listed) {
		uint8_t state = brenvix_job_state(runtime, job);
		if (state != BRENVIX_JOB_DONE && state != BRENVIX_JOB_CANCELLED) {
			return;
		}
		/* a pool's job whose future is held waits for its collection, or for the close */
		if (runtime->front && upto && job != upto && job->refs > 1 && !job->written) {
			return;
		}
		if (!job->written) {
			job->written = true;
			/* a job stopped as it ran wrote nothing, as one cancelled before */
			if (state == BRENVIX_JOB_DONE && !job->stopped.load(std::memory_order_relaxed)) {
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

/* What a job of run() holds for the worker, which a job taken out of the
 * queue never reads: let go of at once, not when its future goes. */
static void brenvix_job_unload(brenvix_job *job)
{
	if (job->waited) {
		return;
	}
	brenvix_code_let_go(&job->held);
	brenvix_statics_release(job->statics);
	job->statics = nullptr;
	brenvix_release_persistent(&job->argv);
	ZVAL_UNDEF(&job->argv);
}

/* Under the gate's mutex */
void brenvix_queue_unlink(brenvix_runtime *runtime, brenvix_job *job)
{
	if (job->prev) {
		job->prev->next = job->next;
	} else {
		runtime->queue = job->next;
	}
	if (job->next) {
		job->next->prev = job->prev;
	} else {
		runtime->queue_last = job->prev;
	}
	job->next = job->prev = nullptr;
}

/* --- events(): settled jobs whose futures are not collected -----------------
 * Counted under the home's mutex, by the worker as it ends a job or by
 * the owner as it cancels one, each job once; the pipe holds one byte
 * while the count is above 0, written as it leaves 0 and read as it
 * comes back to 0, by the collection of the last settled future. */

static void brenvix_job_count_held(brenvix_job *job)
{
	if (job->waited || job->counted || job->collected) {
		return;
	}
	job->counted = true;
	brenvix_runtime *record = job->record;
	if (record->settled++ == 0 && record->events_made) {
		ssize_t written;
		do {
			written = write(record->events_write, "!", 1);
		} while (written < 0 && errno == EINTR);
	}
}

static void brenvix_events_drain(brenvix_runtime *record)
{
	char bytes[16];
	ssize_t got;
	do {
		got = read(record->events_read, bytes, sizeof(bytes));
	} while (got > 0 || (got < 0 && errno == EINTR));
}

void brenvix_job_collect(brenvix_runtime *runtime, brenvix_job *job)
{
	if (job->waited || job->collected || !runtime->gate || brenvix_left_behind(runtime)) {
		return;
	}
	brenvix_gate_lock(runtime->gate);
	job->collected = true;
	if (job->counted && --runtime->settled == 0 && runtime->events_made) {
		brenvix_events_drain(runtime);
	}
	brenvix_gate_unlock(runtime->gate);
}

/* The caller's stream reads a descriptor of its own: closing it leaves
 * the pipe as it is. */
bool brenvix_events_stream(brenvix_runtime *runtime, zval *return_value)
{
	brenvix_gate *gate = runtime->gate;
	bool made = true;
	brenvix_gate_lock(gate);
	if (!runtime->events_made) {
		int ends[2];
		made = pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0;
		if (made) {
			runtime->events_read = ends[0];
			runtime->events_write = ends[1];
			runtime->events_made = true;
			if (runtime->settled > 0 && write(ends[1], "!", 1) < 0) {
				made = false;
			}
		}
	}
	brenvix_gate_unlock(gate);
	int own = made ? fcntl(runtime->events_read, F_DUPFD_CLOEXEC, 0) : -1;
	php_stream *stream = own >= 0 ? php_stream_fopen_from_fd(own, "r", nullptr) : nullptr;
	if (!stream) {
		if (own >= 0) {
			close(own);
		}
		brenvix_throw("cannot create brenvix events");
		return false;
	}
	php_stream_to_zval(stream, return_value);
	return true;
}

void brenvix_events_release(brenvix_runtime *runtime)
{
	if (runtime->events_made) {
		runtime->events_made = false;
		close(runtime->events_read);
		close(runtime->events_write);
	}
}

/* A later job of the same code as a cancelled one finds the worker's copy
 * older than its code (brenvix_kept_code.made) and copies it afresh. */
bool brenvix_job_cancel(brenvix_runtime *runtime, brenvix_job *job)
{
	if (brenvix_job_cancelled(runtime, job)) {
		return true;
	}
	brenvix_gate *gate = runtime->gate;
	bool cancelled = false;
	bool unload = false;
	brenvix_gate_lock(gate);
	if (job->state.load(std::memory_order_relaxed) == BRENVIX_JOB_QUEUED) {
		brenvix_queue_unlink(runtime, job);
		job->state.store(BRENVIX_JOB_CANCELLED, std::memory_order_release);
		brenvix_job_count_held(job);
		cancelled = unload = true;
	} else if (job->state.load(std::memory_order_relaxed) == BRENVIX_JOB_RUNNING) {
		/* The worker reads the mark under this mutex, and makes the job done
		 * under it: a job still running here will not be done before its
		 * worker has been told, whatever it does meanwhile. */
		job->stopped.store(true, std::memory_order_release);
		brenvix_job_count_held(job);
		brenvix_worker_interrupt(job->taker->thread);
		cancelled = true;
	}
	brenvix_gate_unlock(gate);
	if (unload) {
		brenvix_job_unload(job);
	}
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

bool brenvix_runtime_bootstrapped(brenvix_runtime *runtime)
{
	if (runtime->bootstrap.kind == BRENVIX_FAILED_NOT) {
		return true;
	}
	/* the worker stops by itself, keeping what it writes for the join */
	brenvix_gate *gate = runtime->gate;
	brenvix_gate_await(gate, BRENVIX_STOPPED);
	brenvix_gate_raise(gate, BRENVIX_JOINED);
	pthread_join(runtime->thread, nullptr);
	/* what the worker owned from its start is gone with it */
	ZVAL_UNDEF(&runtime->configuration);
	runtime->inherited = nullptr;
	runtime->state = BRENVIX_BROKEN;
	brenvix_output_release(runtime);
	zend_object *previous = brenvix_failure_previous(&runtime->bootstrap);
	brenvix_failure_clear(&runtime->bootstrap);
	zend_object *failed = brenvix_throw("brenvix bootstrap failed");
	zend_exception_set_previous(failed, previous);
	return false;
}

/* --- the owner thread's waiter ------------------------------------------------ */

static thread_local brenvix_waiter *brenvix_waiter_mine;

static brenvix_waiter *brenvix_waiter_create()
{
	auto *waiter = new (pemalloc(sizeof(brenvix_waiter), 1)) brenvix_waiter;
	waiter->ended = 0;
	waiter->waiting.store(false, std::memory_order_relaxed);
	waiter->generation = brenvix_process_generation();
	pthread_condattr_t attributes;
	bool made = pthread_condattr_init(&attributes) == 0;
	made = made && pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0
		&& pthread_cond_init(&waiter->cond, &attributes) == 0;
	pthread_condattr_destroy(&attributes);
	if (made && pthread_mutex_init(&waiter->mutex, nullptr) != 0) {
		pthread_cond_destroy(&waiter->cond);
		made = false;
	}
	if (!made) {
		waiter->~brenvix_waiter();
		pefree(waiter, 1);
		return nullptr;
	}
	return waiter;
}

/* A forked child's copy may have been held by a worker that stayed
 * behind: its mutex and condition are freed, never destroyed. */
static void brenvix_waiter_free(brenvix_waiter *waiter)
{
	if (waiter->generation == brenvix_process_generation()) {
		pthread_mutex_destroy(&waiter->mutex);
		pthread_cond_destroy(&waiter->cond);
	}
	waiter->~brenvix_waiter();
	pefree(waiter, 1);
}

/* A forked child makes its own: the jobs of inherited runtimes are unusable there. */
brenvix_waiter *brenvix_waiter_own()
{
	brenvix_waiter *waiter = brenvix_waiter_mine;
	if (waiter && waiter->generation != brenvix_process_generation()) {
		brenvix_waiter_free(waiter);
		waiter = brenvix_waiter_mine = nullptr;
	}
	if (!waiter) {
		waiter = brenvix_waiter_mine = brenvix_waiter_create();
	}
	return waiter;
}

void brenvix_waiter_request_shutdown()
{
	if (brenvix_waiter *waiter = brenvix_waiter_mine) {
		brenvix_waiter_mine = nullptr;
		brenvix_waiter_free(waiter);
	}
}

/* --- in the worker ----------------------------------------------------------- */

brenvix_job *brenvix_job_take(brenvix_runtime *runtime, brenvix_gate *gate, bool *stopping)
{
	if (runtime->pool) {
		return brenvix_pool_take(runtime);
	}
	for (;;) {
		brenvix_gate_lock(gate);
		brenvix_job *job = runtime->queue;
		if (job) {
			brenvix_queue_unlink(runtime, job);
			job->taker = runtime;
			job->state.store(BRENVIX_JOB_RUNNING, std::memory_order_release);
		}
		brenvix_gate_unlock(gate);
		if (job) {
			return job;
		}
		if (*stopping || brenvix_gate_test(gate, BRENVIX_STOP)) {
			return nullptr;
		}
		/* the stop, once consumed, is the caller's to remember */
		int32_t found = brenvix_gate_await(gate, BRENVIX_RUN | BRENVIX_STOP);
		*stopping = found < 0 || (found & BRENVIX_STOP);
	}
}

/* The owner reads the job's state under the home's mutex after it marks
 * itself waiting: either it sees the job done, or this sees it waiting. */
static void brenvix_waiter_tell(brenvix_waiter *waiter)
{
	if (!waiter || !waiter->waiting.load(std::memory_order_seq_cst)) {
		return;
	}
	pthread_mutex_lock(&waiter->mutex);
	waiter->ended++;
	pthread_cond_signal(&waiter->cond);
	pthread_mutex_unlock(&waiter->mutex);
}

bool brenvix_job_finish(brenvix_job *job)
{
	brenvix_gate *gate = job->home;
	/* once done, the job is the owner's to free */
	brenvix_waiter *waiter = job->waiter;
	brenvix_gate_lock(gate);
	bool stopped = job->stopped.load(std::memory_order_relaxed);
	job->state.store(BRENVIX_JOB_DONE, std::memory_order_release);
	brenvix_job_count_held(job);
	brenvix_gate_raise_held(gate, BRENVIX_RETURNED);
	brenvix_gate_unlock(gate);
	brenvix_waiter_tell(waiter);
	return stopped;
}

bool brenvix_job_stopping(const brenvix_job *job)
{
	brenvix_gate *gate = job->home;
	brenvix_gate_lock(gate);
	bool stopped = job->stopped.load(std::memory_order_relaxed);
	brenvix_gate_unlock(gate);
	return stopped;
}
