#include "output/output.h"

#include <algorithm>
#include <cstring>

/* --- the worker's side ----------------------------------------------------------
 * What reaches the SAPI in a worker (its output layer's last step) is kept
 * here, never written through the SAPI from the worker's thread, which
 * would be the owner's response. While the owner waits on the gate for a
 * job or the start-up, a full store is handed over: the worker raises
 * BRENVIX_OUTPUT and waits for BRENVIX_TAKEN. What a job of run() writes,
 * and what the worker writes as it stops, once the owner joins it, no one
 * waits for: it is spooled, up to a bound in memory, then into a file. */

/* Bytes kept before the waiting owner takes them */
static constexpr size_t BRENVIX_OUTPUT_HOLD = 64 * 1024;

struct brenvix_output_worker {
	brenvix_output *output;
	brenvix_gate *gate;
	brenvix_holder *holder;   /* a job of run()'s, which counts what it keeps */
	bool owner_waits;
};

static thread_local brenvix_output_worker brenvix_output_here;

static size_t (*brenvix_ub_write_previous)(const char *, size_t);
static void (*brenvix_flush_previous)(void *);

/* Any thread's globals, read through its context. */
static bool brenvix_output_in_worker()
{
	return TSRMG_BULK(brenvix_globals_id, brenvix_globals_t *)->in_worker;
}

void brenvix_output_start(brenvix_runtime *runtime, brenvix_gate *gate)
{
	auto *output = static_cast<brenvix_output *>(pecalloc(1, sizeof(brenvix_output), 1));
	brenvix_spool_init(&output->spool);
	brenvix_output_here.output = output;
	brenvix_output_here.holder = nullptr;
	brenvix_output_here.gate = gate;
	brenvix_output_here.owner_waits = true;
	/* read by the owner only after the gate shows a bit raised after it */
	runtime->output = output;
}

void brenvix_output_resume(bool owner_waits, brenvix_holder *holder)
{
	brenvix_spool_reset(&brenvix_output_here.output->spool);
	brenvix_output_here.output->flush = false;
	brenvix_output_here.owner_waits = owner_waits;
	brenvix_output_here.holder = holder;
}

void brenvix_output_pause()
{
	brenvix_output_here.owner_waits = false;
}

/* The owner writes what is kept. Should it stop the worker instead (it
 * left enter() by a bailout while it wrote), what follows is kept whole for
 * it, and the stop is left for the worker's loop. */
static void brenvix_output_hand_over()
{
	brenvix_gate *gate = brenvix_output_here.gate;

	brenvix_gate_raise(gate, BRENVIX_OUTPUT);
	int32_t found = brenvix_gate_await(gate, BRENVIX_TAKEN | BRENVIX_STOP);
	if (found > 0 && (found & BRENVIX_STOP)) {
		brenvix_gate_raise(gate, BRENVIX_STOP);
	}
	/* a part of what was kept may have been written: none of it again */
	brenvix_output_resume(found == static_cast<int32_t>(BRENVIX_TAKEN), brenvix_output_here.holder);
}

void brenvix_output_leave(brenvix_job *job)
{
	brenvix_output *output = brenvix_output_here.output;

	brenvix_spool_move(&job->output, &output->spool);
	job->output_flush = output->flush;
	output->flush = false;
	brenvix_output_here.holder = nullptr;
}

static void brenvix_output_keep(const char *str, size_t length)
{
	brenvix_spool *spool = &brenvix_output_here.output->spool;

	if (!brenvix_output_here.owner_waits) {
		brenvix_spool_add(spool, str, length, brenvix_output_here.holder);
		return;
	}
	while (length > 0) {
		if (spool->length >= BRENVIX_OUTPUT_HOLD) {
			brenvix_output_hand_over();
			if (!brenvix_output_here.owner_waits) {
				brenvix_spool_add(spool, str, length, brenvix_output_here.holder);
				return;
			}
			continue;
		}
		size_t piece = std::min(length, BRENVIX_OUTPUT_HOLD - spool->length);
		brenvix_spool_add(spool, str, piece, nullptr);
		str += piece;
		length -= piece;
	}
}

static size_t brenvix_output_ub_write(const char *str, size_t length)
{
	if (!brenvix_output_in_worker()) {
		return brenvix_ub_write_previous(str, length);
	}
	brenvix_output_keep(str, length);
	return length;
}

/* A flush the job asked for; one after every write of a worker that
 * flushes implicitly (implicit_flush, as in the CLI) is left to the
 * caller's own implicit_flush. */
static void brenvix_output_flush(void *server_context)
{
	if (!brenvix_output_in_worker()) {
		brenvix_flush_previous(server_context);
		return;
	}
	if (!(OG(flags) & PHP_OUTPUT_IMPLICITFLUSH)) {
		brenvix_output_here.output->flush = true;
	}
}

/* A SAPI without a flush hook keeps none */
void brenvix_output_module_startup()
{
	brenvix_ub_write_previous = sapi_module.ub_write;
	brenvix_flush_previous = sapi_module.flush;
	sapi_module.ub_write = brenvix_output_ub_write;
	if (brenvix_flush_previous) {
		sapi_module.flush = brenvix_output_flush;
	}
}

void brenvix_output_module_shutdown()
{
	sapi_module.ub_write = brenvix_ub_write_previous;
	sapi_module.flush = brenvix_flush_previous;
}

/* --- the owner's side -------------------------------------------------------------
 * The owner writes what its worker kept through php_output_write(): its
 * own output buffers take it, and its headers go first. Once the owner's
 * output layer is closed (a runtime freed as the request ends), the engine
 * writes it as it writes any output made then: straight to the process's
 * standard output. While it writes, output handlers of the script may run;
 * they find this runtime unusable. */

static void brenvix_output_write_spool(brenvix_runtime *runtime, const brenvix_spool *spool, bool flush)
{
	if (brenvix_spool_empty(spool) && !flush) {
		return;
	}
	runtime->writing = true;
	brenvix_spool_write(spool);
	/* a job's flush() is the caller's, where its output lands */
	if (flush && (OG(flags) & PHP_OUTPUT_ACTIVATED)) {
		sapi_flush();
	}
	runtime->writing = false;
}

void brenvix_output_write_job(brenvix_runtime *runtime, brenvix_job *job)
{
	brenvix_output_write_spool(runtime, &job->output, job->output_flush);
	brenvix_spool_free(&job->output, job->holder);
}

static void brenvix_output_pass(brenvix_runtime *runtime)
{
	const brenvix_output *output = runtime->output;

	if (output) {
		brenvix_output_write_spool(runtime, &output->spool, output->flush);
	}
}

int32_t brenvix_output_await(brenvix_runtime *runtime, uint32_t mask)
{
	for (;;) {
		int32_t found = brenvix_gate_await(runtime->gate, mask | BRENVIX_OUTPUT);
		if (found < 0) {
			return found;
		}
		if (found & BRENVIX_OUTPUT) {
			brenvix_output_pass(runtime);
			brenvix_gate_raise(runtime->gate, BRENVIX_TAKEN);
		}
		if (found & mask) {
			return static_cast<int32_t>(found & mask);
		}
	}
}

void brenvix_output_write(brenvix_runtime *runtime)
{
	brenvix_output_pass(runtime);
}

void brenvix_output_release(brenvix_runtime *runtime)
{
	brenvix_output *output = runtime->output;

	if (!output) {
		return;
	}
	brenvix_output_pass(runtime);
	runtime->output = nullptr;
	brenvix_spool_free(&output->spool, nullptr);
	pefree(output, 1);
}
