/* The module's face to the engine and the record behind every runtime. */
#ifndef BRENVIX_MODULE_H
#define BRENVIX_MODULE_H

#include "compat.h"
#include "gate/gate.h"

struct brenvix_inherited;

#define BRENVIX_VERSION "0.1.3"

struct brenvix_runtime {
	pthread_t thread;
	void *parent;          /* the owner thread's interpreter context */
	void *child;           /* the worker's interpreter context */
	brenvix_gate *gate;
	zend_function *entry;  /* borrowed from the closure that enter() holds */
	zval argv;             /* the caller's arguments, borrowed while enter() waits, or undefined */
	zval retval;           /* the last job's result in the worker's request, or undefined */
	zval configuration;    /* persistent, as the worker applies it; the worker's once started */
	brenvix_inherited *inherited;  /* persistent, of the owner's state; the worker's once started */
	bool freed;            /* its worker is gone with its gate: unusable for good */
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

/* Every failure a script sees from the runtime's methods */
#define brenvix_throw(message) zend_throw_exception_ex(brenvix_exception_ce, 0, message)

ZEND_TSRMLS_CACHE_EXTERN()

#endif
