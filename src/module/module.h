/* The module's face to the engine. */
#ifndef BRENVIX_MODULE_H
#define BRENVIX_MODULE_H

#include "compat.h"
#include "runtime/runtime.h"

#define BRENVIX_VERSION "0.2.0"

struct brenvix_globals_t {
	uint8_t in_worker;
	brenvix_runtime *running;   /* the owner's runtimes whose workers run, newest first */
};

extern ts_rsrc_id brenvix_globals_id;
#define BRENVIX_G(v) ZEND_TSRMG(brenvix_globals_id, brenvix_globals_t *, v)

extern zend_class_entry *brenvix_runtime_ce;
extern zend_class_entry *brenvix_exception_ce;
extern zend_string *brenvix_entry_name;

/* Closes a running runtime: its jobs run, their output is written, its
 * futures give their values still. */
void brenvix_runtime_closing(brenvix_runtime *runtime);

/* Every failure a script sees from the runtime's methods */
#define brenvix_throw(message) zend_throw_exception_ex(brenvix_exception_ce, 0, message)

ZEND_TSRMLS_CACHE_EXTERN()

#endif
