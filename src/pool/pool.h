/* A pool: runtimes of the same settings that take their jobs from one
 * queue, the pool's record's. */
#ifndef BRENVIX_POOL_H
#define BRENVIX_POOL_H

#include "runtime/runtime.h"

/* The record behind brenvix\Pool. Its front is a runtime's record with no
 * worker: it lists, queues and keeps the code of the pool's jobs, and its
 * gate's mutex guards them; the members wait on work under that mutex,
 * the owner on the gate's condition, as for a runtime's jobs. */
struct brenvix_pool {
	pthread_cond_t work;     /* members wait here for a job or their stop */
	bool work_made;
	uint32_t size;
	zend_object **members;   /* the owner's: the runtimes, size of them once made */
	brenvix_pool *earlier;   /* the owner thread's open pools */
	brenvix_pool *later;
	brenvix_runtime front;   /* last: its object ends the record */
};

extern zend_class_entry *brenvix_pool_ce;
void brenvix_pool_startup();

/* Under the front's gate's mutex: a job was queued */
void brenvix_pool_signal(brenvix_pool *pool);
/* A member's stop was raised: it wakes, whatever it waits for */
void brenvix_pool_wake(brenvix_runtime *member);
/* In a member's worker: the pool's next job, oldest first; null once the
 * member stops and none is left. */
brenvix_job *brenvix_pool_take(brenvix_runtime *member);
/* As the owner's request ends: every open pool of its thread closed,
 * before the runtimes are. */
void brenvix_pools_request_shutdown();

#endif
