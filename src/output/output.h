/* A worker's output: kept by the worker, written by its owner through the
 * owner's own output layer. */
#ifndef BRENVIX_OUTPUT_H
#define BRENVIX_OUTPUT_H

#include "module/module.h"
#include "output/spool.h"

/* What a worker wrote that its owner has not written yet. The worker alone
 * changes it; the owner reads it while the worker waits, and frees it once
 * the worker's thread is joined. */
struct brenvix_output {
	brenvix_spool spool;
	bool flush;   /* the worker's SAPI was flushed since the last hand-over */
};

/* Module start-up and shutdown: the SAPI's write and flush hooks. */
void brenvix_output_module_startup();
void brenvix_output_module_shutdown();

/* Within the worker: its store, made as it starts, in the runtime's record */
void brenvix_output_start(brenvix_runtime *runtime, brenvix_gate *gate);
/* the owner has written what was kept; does it wait on the gate now, to
 * take more? What is kept for a job of run() counts in its holder. */
void brenvix_output_resume(bool owner_waits, brenvix_holder *holder = nullptr);
/* the owner stops waiting, once the worker raises what it waits for */
void brenvix_output_pause();
/* a job of run(), done: what it wrote is moved into it */
void brenvix_output_leave(brenvix_job *job);

/* In the owner: waits on the gate for any bit of mask, writing what the
 * worker hands over meanwhile; as brenvix_gate_await(). */
int32_t brenvix_output_await(brenvix_runtime *runtime, uint32_t mask);
/* writes what the worker kept, once it has raised what the owner waited for */
void brenvix_output_write(brenvix_runtime *runtime);
/* writes what a job of run() kept, as the caller's own output, and lets go of it */
void brenvix_output_write_job(brenvix_runtime *runtime, brenvix_job *job);
/* once the worker is joined: writes what it kept as it stopped, and frees it */
void brenvix_output_release(brenvix_runtime *runtime);

#endif
