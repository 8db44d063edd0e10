/* Why a job failed: noted by the worker, told to the caller. */
#ifndef BRENVIX_FAILURE_H
#define BRENVIX_FAILURE_H

#include "compat.h"

enum brenvix_failure_kind : uint8_t {
	BRENVIX_FAILED_NOT,
	BRENVIX_FAILED_EXCEPTION,   /* an exception no code of the job caught */
	BRENVIX_FAILED_FATAL,       /* a fatal error */
	BRENVIX_FAILED_EXIT,        /* exit() */
	BRENVIX_FAILED_HELD,        /* what brenvix would hold for the caller passes its memory_limit */
};

/* In persistent memory, the worker's: it fills it before it says the job
 * failed and empties it as its next job begins; the caller reads it while
 * the worker waits. */
struct brenvix_failure {
	brenvix_failure_kind kind;
	zend_string *class_name;    /* exception */
	zend_string *message;       /* exception, fatal error */
	zend_string *file;          /* exception, fatal error */
	zend_long line;             /* exception, fatal error */
	zend_long code;             /* the exception's code, the error's type, exit()'s status */
	zval trace;                 /* exception: its trace, or undefined */
	zval properties;            /* exception: its own properties that can cross, by their mangled names, or undefined */
};

/* Module start-up and shutdown: the error callback that notes fatal
 * errors in workers. */
void brenvix_failure_startup();
void brenvix_failure_shutdown();

void brenvix_failure_init(brenvix_failure *failure);
void brenvix_failure_clear(brenvix_failure *failure);

/* In the worker: before a job and as the thread ends, no fatal error noted
 * earlier counts */
void brenvix_fatal_forget();
void brenvix_failure_of_exception(brenvix_failure *failure, zend_object *exception);
/* After a bailout: the noted exception, else the last fatal error, else exit() */
void brenvix_failure_settle(brenvix_failure *failure);

/* In any thread: what is held for the caller (held bytes of its limit),
 * with the bytes of what would have been copied too (the job's copies, its
 * result), would pass the caller's memory_limit */
void brenvix_failure_of_holding(brenvix_failure *failure, const char *what, size_t bytes, size_t held, size_t limit);

/* In the caller: what failure says, as an exception to chain */
zend_object *brenvix_failure_previous(const brenvix_failure *failure);

#endif
