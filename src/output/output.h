/* A worker's output: kept by the worker, written by its owner through the
 * owner's own output layer. */
#ifndef BRENVIX_OUTPUT_H
#define BRENVIX_OUTPUT_H

#include "module/module.h"

/* What a worker wrote that its owner has not written yet. The worker alone
 * changes it; the owner reads it while the worker waits, and frees it once
 * the worker's thread is joined. */
struct brenvix_output {
	char *data;
	size_t length;
	size_t size;
	bool flush;   /* the worker's SAPI was flushed since the last hand-over */
};

/* Module start-up and shutdown: the SAPI's write and flush hooks. */
void brenvix_output_module_startup();
void brenvix_output_module_shutdown();

/* Within the worker: its store, made as it starts, in the runtime's record */
void brenvix_output_start(brenvix_runtime *runtime, brenvix_gate *gate);
/* the owner has written what was kept; does it wait on the gate now, to take more? */
void brenvix_output_resume(bool owner_waits);
/* the owner stops waiting, once the worker raises what it waits for */
void brenvix_output_pause();
/* a job of run(), done: what it wrote is moved into it */
void brenvix_output_leave(brenvix_job *job);

/* In the owner: waits on the gate for any bit of mask, writing what the
 * worker hands over meanwhile; as brenvix_gate_await(). */
int32_t brenvix_output_await(brenvix_runtime *runtime, uint32_t mask);
/* writes what the worker kept, once it has raised what the owner waited for */
void brenvix_output_write(brenvix_runtime *runtime);
/* writes what a job kept, as the caller's own output */
void brenvix_output_write_kept(brenvix_runtime *runtime, const char *data, size_t length, bool flush);
/* once the worker is joined: writes what it kept as it stopped, and frees it */
void brenvix_output_release(brenvix_runtime *runtime);

#endif
