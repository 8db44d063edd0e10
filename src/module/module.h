/* The module's face to the engine and the record behind every runtime. */
#ifndef BRENVIX_MODULE_H
#define BRENVIX_MODULE_H

#include "compat.h"
#include "gate/gate.h"
#include "failure/failure.h"
#include "worker/process.h"

struct brenvix_inherited;

#define BRENVIX_VERSION "0.1.3"

/* The worker keeps its copies of the last functions it ran, for their next
 * jobs. The owner holds each one's code, so that while it is kept the
 * code's address names that code alone. */
constexpr uint32_t BRENVIX_KEPT = 8;

struct brenvix_kept_code {
	zend_op_array held;    /* the owner's hold on the code; held.opcodes null when free */
	uint32_t flags;        /* the function's, which its copy follows */
	uint64_t used;         /* the job that ran it last */
};

struct brenvix_runtime {
	pthread_t thread;
	void *parent;          /* the owner thread's interpreter context */
	void *child;           /* the worker's interpreter context */
	brenvix_gate *gate;
	zend_function *entry;  /* borrowed from the closure that enter() holds */
	uint32_t kept_slot;    /* the worker's kept copy that runs it */
	bool kept_new;         /* its code is not the slot's last: copy it afresh */
	uint64_t jobs;
	brenvix_kept_code kept[BRENVIX_KEPT];
	zval argv;             /* the caller's arguments, borrowed while enter() waits, or undefined */
	zval retval;           /* the last job's result in the worker's request, or undefined */
	size_t retval_size;    /* about the bytes its copy takes, as the worker measured it */
	brenvix_failure failure;   /* why the last job failed */
	zval configuration;    /* persistent, as the worker applies it; the worker's once started */
	brenvix_inherited *inherited;  /* persistent, of the owner's state; the worker's once started */
	bool freed;            /* its worker is gone with its gate: unusable for good */
	struct brenvix_output *output;  /* what the worker wrote, for the owner to write */
	bool writing;          /* the owner writes it: the runtime is unusable meanwhile */
	unsigned generation;   /* the forks behind the process that made it */
	brenvix_process_node *node;   /* its worker in the process's list, once started */
	zend_object std;
};

static inline brenvix_runtime *brenvix_runtime_from(zend_object *object)
{
	return reinterpret_cast<brenvix_runtime *>(reinterpret_cast<char *>(object) - XtOffsetOf(brenvix_runtime, std));
}

struct brenvix_globals_t {
	uint8_t in_worker;
};

extern ts_rsrc_id brenvix_globals_id;
#define BRENVIX_G(v) ZEND_TSRMG(brenvix_globals_id, brenvix_globals_t *, v)

extern zend_class_entry *brenvix_runtime_ce;
extern zend_class_entry *brenvix_exception_ce;
extern zend_string *brenvix_entry_name;

/* Made before a fork that made this process: its worker stayed behind. */
static inline bool brenvix_left_behind(const brenvix_runtime *runtime)
{
	return runtime->generation != brenvix_process_generation();
}

/* Every failure a script sees from the runtime's methods */
#define brenvix_throw(message) zend_throw_exception_ex(brenvix_exception_ce, 0, message)

ZEND_TSRMLS_CACHE_EXTERN()

#endif
