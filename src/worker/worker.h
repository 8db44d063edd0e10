/* The worker thread of a runtime: its life, its configuration and its jobs. */
#ifndef BRENVIX_WORKER_H
#define BRENVIX_WORKER_H

#include "compat.h"
#include "gate/gate.h"

/* Thread body; the argument is the runtime's record. */
void *brenvix_worker_main(void *record);

/* Within the worker: */
void brenvix_worker_configure(HashTable *configuration);
void brenvix_worker_unconfigure();
void brenvix_worker_restart();
void brenvix_job_run(brenvix_gate *gate, zend_function *entry, zval *argv, zval *retval);

#endif
