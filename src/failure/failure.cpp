/*
 * Carries the reason a job failed from the worker's thread to the caller's. In a worker, an error
 * callback chained in front of the previous one notes the latest fatal error per thread; a failure
 * record is then filled from an uncaught exception or, after a bailout, from that note or the exit
 * status. Note and record own persistent copies, since another thread reads them. In the caller,
 * the record is rebuilt as a throwable from request-memory copies, so the worker can empty it for
 * its next job.
 */
#include "failure/failure.h"
#include "module/module.h"
#include "copy/copy.h"

#include <cstring>

#include "zend_exceptions.h"

/* --- in the worker -------------------------------------------------------- */

/* The last fatal error of this thread's job, in persistent memory: what
 * the engine reports as it bails out. */
struct brenvix_fatal {
	int type;
	zend_string *message;
	zend_string *file;
	uint32_t line;
};

// One per thread, so workers failing at once do not overwrite each other. A null message means
// that nothing is noted.
static thread_local brenvix_fatal brenvix_last_fatal;

static void (*brenvix_error_previous)(BRENVIX_ERROR_PARAMS);

constexpr int BRENVIX_FATAL_TYPES = E_ERROR | E_CORE_ERROR | E_COMPILE_ERROR | E_USER_ERROR
	| E_RECOVERABLE_ERROR | E_PARSE;

void brenvix_fatal_forget()
{
	brenvix_fatal &fatal = brenvix_last_fatal;
	if (fatal.message) {
		zend_string_free(fatal.message);
	}
	if (fatal.file) {
		zend_string_free(fatal.file);
	}
	// Nulls the pointers just freed, so a second call frees nothing.
	fatal = brenvix_fatal{};
}

/* An error the job did not handle: noted in a worker where it ends the job */
static void brenvix_error(BRENVIX_ERROR_PARAMS)
{
	if ((type & BRENVIX_FATAL_TYPES) && BRENVIX_G(in_worker)) {
		zend_string *text = BRENVIX_ERROR_MESSAGE();
		brenvix_fatal_forget();
		// The engine may add flag bits such as E_DONT_BAIL to the type; masked, an E_ERROR is
		// noted as plain 1.
		brenvix_last_fatal.type = type & BRENVIX_FATAL_TYPES;
		brenvix_last_fatal.message = brenvix_copy_string(text, 1);
		brenvix_last_fatal.file = brenvix_error_file(file);
		brenvix_last_fatal.line = line;
		zend_string_release(text);
	}
	// Called last: the previous callback may bail out and not return, and the note must be
	// complete by then.
	brenvix_error_previous(BRENVIX_ERROR_ARGS);
}

void brenvix_failure_startup()
{
	brenvix_error_previous = zend_error_cb;
	zend_error_cb = brenvix_error;
}

void brenvix_failure_shutdown()
{
	zend_error_cb = brenvix_error_previous;
}

// Must run before the first brenvix_failure_clear, which frees whatever the pointers hold.
void brenvix_failure_init(brenvix_failure *failure)
{
	memset(failure, 0, sizeof(*failure));
	ZVAL_UNDEF(&failure->trace);
}

static void brenvix_string_free(zend_string *s)
{
	if (s) {
		zend_string_free(s);
	}
}

void brenvix_failure_clear(brenvix_failure *failure)
{
	brenvix_string_free(failure->class_name);
	brenvix_string_free(failure->message);
	brenvix_string_free(failure->file);
	brenvix_release_value(&failure->trace);
	brenvix_failure_init(failure);
}

static zend_string *brenvix_property_string(zend_class_entry *base, zval *object, const char *name, size_t length)
{
	zval rv;
	zval *value = zend_read_property(base, BRENVIX_PROPERTY_HOLDER(object), name, length, 1, &rv);
	// zval_get_string returns a reference of its own, in request memory if converted; it is
	// dropped once the persistent copy exists.
	zend_string *text = zval_get_string(value);
	zend_string *copy = brenvix_copy_string(text, 1);
	zend_string_release(text);
	return copy;
}

static zend_long brenvix_property_long(zend_class_entry *base, zval *object, const char *name, size_t length)
{
	zval rv;
	return zval_get_long(zend_read_property(base, BRENVIX_PROPERTY_HOLDER(object), name, length, 1, &rv));
}

/* What the exception says, read in its own thread before the engine ends
 * the job with it */
void brenvix_failure_of_exception(brenvix_failure *failure, zend_object *exception)
{
	zval object;
	ZVAL_OBJ(&object, exception);
	// Exception and Error each declare these properties, trace as a private one, so they are read
	// in the scope of that base and not of the object's own class.
	zend_class_entry *base = zend_get_exception_base(BRENVIX_PROPERTY_HOLDER(&object));

	failure->kind = BRENVIX_FAILED_EXCEPTION;
	// The fields are overwritten without being freed, so the record must be clear on entry.
	failure->class_name = brenvix_copy_string(exception->ce->name, 1);
	failure->message = brenvix_property_string(base, &object, "message", sizeof("message") - 1);
	failure->file = brenvix_property_string(base, &object, "file", sizeof("file") - 1);
	failure->line = brenvix_property_long(base, &object, "line", sizeof("line") - 1);
	failure->code = brenvix_property_long(base, &object, "code", sizeof("code") - 1);
	zval rv;
	zval *trace = zend_read_property(base, BRENVIX_PROPERTY_HOLDER(&object), "trace", sizeof("trace") - 1, 1, &rv);
	if (Z_TYPE_P(trace) == IS_ARRAY) {
		brenvix_copy_value(&failure->trace, trace, 1);
	}
}

void brenvix_failure_settle(brenvix_failure *failure)
{
	brenvix_fatal &fatal = brenvix_last_fatal;

	if (failure->kind == BRENVIX_FAILED_EXCEPTION) {
		return;
	}
	if (fatal.message) {
		failure->kind = BRENVIX_FAILED_FATAL;
		// The strings move to the record uncopied. Emptying the note below leaves them one owner;
		// otherwise brenvix_fatal_forget and brenvix_failure_clear would both free them.
		failure->message = fatal.message;
		failure->file = fatal.file;
		failure->line = fatal.line;
		failure->code = fatal.type;
		fatal = brenvix_fatal{};
		return;
	}
	// Message and file stay null here, which brenvix_failure_previous relies on for exit().
	failure->kind = BRENVIX_FAILED_EXIT;
	failure->code = EG(exit_status);
}

/* --- in the caller ---------------------------------------------------------- */

static zend_string *brenvix_request_string(const zend_string *s)
{
	return s ? brenvix_copy_string(s, 0) : ZSTR_EMPTY_ALLOC();
}

/* The job's own class where this request has it and can make one without
 * running code: a throwable class, not abstract, whose defaults need no
 * evaluation. */
static zend_class_entry *brenvix_own_class(const zend_string *name)
{
	// Class table keys are lower case: App\Oops is found as app\oops. The direct lookup starts no
	// autoloader.
	zend_string *key = zend_string_tolower(const_cast<zend_string *>(name));
	auto *ce = static_cast<zend_class_entry *>(zend_hash_find_ptr(EG(class_table), key));
	zend_string_release(key);
	if (!ce || !instanceof_function(ce, zend_ce_throwable)
		|| (ce->ce_flags & (ZEND_ACC_INTERFACE | ZEND_ACC_TRAIT | ZEND_ACC_EXPLICIT_ABSTRACT_CLASS | ZEND_ACC_IMPLICIT_ABSTRACT_CLASS))
		|| (ce->type == ZEND_USER_CLASS && !(ce->ce_flags & ZEND_ACC_CONSTANTS_UPDATED))) {
		return nullptr;
	}
	return ce;
}

// Takes over the caller's reference to value, which must not be used afterwards.
static void brenvix_set_string(zend_class_entry *base, zval *object, const char *name, size_t length, zend_string *value)
{
	zval slot;
	ZVAL_STR(&slot, value);
	zend_update_property(base, BRENVIX_PROPERTY_HOLDER(object), name, length, &slot);
	zval_ptr_dtor(&slot);
}

// Returns an object whose one reference passes to the caller, or null. Properties are set
// directly; no constructor runs.
zend_object *brenvix_failure_previous(const brenvix_failure *failure)
{
	zval object;
	zend_class_entry *ce = nullptr;

	if (failure->kind == BRENVIX_FAILED_EXCEPTION) {
		ce = brenvix_own_class(failure->class_name);
	}
	if (object_init_ex(&object, ce ? ce : brenvix_exception_ce) != SUCCESS) {
		return nullptr;
	}
	zend_class_entry *base = zend_get_exception_base(BRENVIX_PROPERTY_HOLDER(&object));
	zend_string *message;
	switch (failure->kind) {
		case BRENVIX_FAILED_EXCEPTION:
			// Without the job's class its name goes into the message: App\Oops with "no" becomes
			// "App\Oops: no".
			message = ce ? brenvix_request_string(failure->message)
				: strpprintf(0, "%s: %s", ZSTR_VAL(failure->class_name), ZSTR_VAL(failure->message));
			break;
		case BRENVIX_FAILED_FATAL:
			message = brenvix_request_string(failure->message);
			break;
		default:
			message = strpprintf(0, "exit(" ZEND_LONG_FMT ")", failure->code);
			break;
	}
	brenvix_set_string(base, &object, "message", sizeof("message") - 1, message);
	zend_update_property_long(base, BRENVIX_PROPERTY_HOLDER(&object), "code", sizeof("code") - 1, failure->code);
	// An exit() has no file, so the object keeps the place the engine gave it when it was created
	// here.
	if (failure->file) {
		brenvix_set_string(base, &object, "file", sizeof("file") - 1, brenvix_request_string(failure->file));
		zend_update_property_long(base, BRENVIX_PROPERTY_HOLDER(&object), "line", sizeof("line") - 1, failure->line);
	}
	zval trace;
	if (Z_TYPE(failure->trace) == IS_ARRAY) {
		brenvix_copy_value(&trace, const_cast<zval *>(&failure->trace), 0);
	} else {
		// Replaces the caller's own trace, which the engine filled in at creation.
		array_init(&trace);
	}
	zend_update_property(base, BRENVIX_PROPERTY_HOLDER(&object), "trace", sizeof("trace") - 1, &trace);
	zval_ptr_dtor(&trace);
	// A refused write shows only as a pending exception, so one test after the writes covers them;
	// an exception pending on entry also yields null.
	if (EG(exception)) {
		/* a class of the caller's that would not take these */
		zval_ptr_dtor(&object);
		return nullptr;
	}
	return Z_OBJ(object);
}
