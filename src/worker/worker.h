/* The worker thread of a runtime: its life, its configuration and its jobs. */
#ifndef BRENVIX_WORKER_H
#define BRENVIX_WORKER_H

#include "compat.h"
#include "gate/gate.h"

/* Thread body; the argument is the runtime's record. */
void *brenvix_worker_main(void *record);

/* Module start-up and shutdown: what every worker relies on. */
void brenvix_worker_module_startup();
void brenvix_worker_module_shutdown();
void brenvix_disabled_classes_startup();
void brenvix_disabled_classes_shutdown();

/* In the owner, under the gate's mutex: has the worker thread look at
 * once whether its running job was cancelled. */
void brenvix_worker_interrupt(pthread_t thread);

/* Can a worker's max_execution_time be enforced on this system? */
bool brenvix_worker_can_time();

/* In the owner: the persistent configuration a worker applies, from the
 * constructor's array; false, with an exception thrown, when refused. */
bool brenvix_configuration_build(zval *dest, HashTable *source);

/* Within the worker: */
void brenvix_worker_configure(HashTable *configuration);
void brenvix_worker_unconfigure();
void brenvix_refuse_functions();
void brenvix_cache_guard();
void brenvix_cache_off();
using brenvix_handler = decltype(zend_internal_function::handler);
bool brenvix_function_stand_in(const char *name, brenvix_handler handler);
/* After the thread's engine context is freed */
void brenvix_own_functions_free();
void brenvix_worker_restart();
struct brenvix_runtime;
struct brenvix_job;
void brenvix_job_run(brenvix_runtime *runtime, brenvix_job *job);
/* The kept copies of functions, freed (at the request's end) or forgotten
 * (after a bailout, when the request goes with them) */
void brenvix_job_forget(bool free);

#endif
