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

void brenvix_failure_init(brenvix_failure *failure)
{
	memset(failure, 0, sizeof(*failure));
	ZVAL_UNDEF(&failure->trace);
	ZVAL_UNDEF(&failure->properties);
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
	brenvix_release_value(&failure->properties);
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

/* The names every exception has, which the caller's exception gets from
 * the failure's own fields or sets itself */
static bool brenvix_standard_property(const char *name, size_t length)
{
	static const char *const names[] = { "message", "string", "code", "file", "line", "trace", "previous" };
	for (const char *standard : names) {
		if (length == strlen(standard) && memcmp(name, standard, length) == 0) {
			return true;
		}
	}
	return false;
}

/* A value that can cross as it is: a scalar, a string, or an array of those */
static bool brenvix_property_crosses(zval *value)
{
	if (Z_TYPE_P(value) == IS_ARRAY) {
		uint32_t position;
		zval refused;
		return brenvix_check_arguments(value, &position, &refused);
	}
	return Z_TYPE_P(value) <= IS_STRING;
}

/* The exception's own properties beside the standard ones, those whose
 * values can cross, by their mangled names */
static void brenvix_failure_properties(brenvix_failure *failure, zval *object)
{
	HashTable *table = zend_std_get_properties(BRENVIX_PROPERTY_HOLDER(object));
	zend_string *key;
	zval *value;
	zval own;

	array_init(&own);
	ZEND_HASH_FOREACH_STR_KEY_VAL(table, key, value) {
		const char *class_name, *name;
		size_t length;
		if (!key || zend_unmangle_property_name_ex(key, &class_name, &name, &length) != SUCCESS) {
			continue;
		}
		if (Z_TYPE_P(value) == IS_INDIRECT) {
			value = Z_INDIRECT_P(value);
		}
		ZVAL_DEREF(value);
		if (Z_TYPE_P(value) == IS_UNDEF || brenvix_standard_property(name, length)
			|| !brenvix_property_crosses(value)) {
			continue;
		}
		Z_TRY_ADDREF_P(value);
		zend_hash_add_new(Z_ARRVAL(own), key, value);
	} ZEND_HASH_FOREACH_END();
	if (zend_hash_num_elements(Z_ARRVAL(own)) > 0) {
		brenvix_copy_value(&failure->properties, &own, 1);
	}
	zval_ptr_dtor(&own);
}

/* What the exception says, read in its own thread before the engine ends
 * the job with it */
void brenvix_failure_of_exception(brenvix_failure *failure, zend_object *exception)
{
	zval object;
	ZVAL_OBJ(&object, exception);
	zend_class_entry *base = zend_get_exception_base(BRENVIX_PROPERTY_HOLDER(&object));

	failure->kind = BRENVIX_FAILED_EXCEPTION;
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
	brenvix_failure_properties(failure, &object);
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

void brenvix_failure_of_holding(brenvix_failure *failure, const char *what, size_t bytes, size_t held, size_t limit)
{
	char text[256];
	int length = snprintf(text, sizeof(text),
		"Allowed memory size of %zu bytes exhausted by what brenvix holds for the caller (%zu bytes held, %s of %zu bytes refused)",
		limit, held, what, bytes);

	failure->kind = BRENVIX_FAILED_HELD;
	failure->message = zend_string_init(text, static_cast<size_t>(length), 1);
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

/* The class of this request that declares the property of that mangled
 * name for an object of class ce, where it is set from outside with no
 * code of the class run: null for a property ce has not or has with
 * another visibility, a static one, or (8.4) one with hooks */
static zend_class_entry *brenvix_property_scope(zend_class_entry *ce, zend_string *key, zend_string **name)
{
	const char *class_name, *property;
	size_t length;

	if (zend_unmangle_property_name_ex(key, &class_name, &property, &length) != SUCCESS) {
		return nullptr;
	}
	bool is_private = class_name && class_name[0] != '*';
	zend_class_entry *scope = ce;
	if (is_private) {
		/* the declaring class, ce or one it extends, known to this request */
		size_t class_length = strlen(class_name);
		zend_string *lower = zend_string_alloc(class_length, 0);
		zend_str_tolower_copy(ZSTR_VAL(lower), class_name, class_length);
		scope = static_cast<zend_class_entry *>(zend_hash_find_ptr(EG(class_table), lower));
		zend_string_release(lower);
		if (!scope || !instanceof_function(ce, scope)) {
			return nullptr;
		}
	}
	*name = zend_string_init(property, length, 0);
	auto *info = static_cast<zend_property_info *>(zend_hash_find_ptr(&scope->properties_info, *name));
	uint32_t visibility = !class_name ? ZEND_ACC_PUBLIC : is_private ? ZEND_ACC_PRIVATE : ZEND_ACC_PROTECTED;
	if (!info || (info->flags & ZEND_ACC_STATIC) || (info->flags & ZEND_ACC_PPP_MASK) != visibility
		|| (is_private && info->ce != scope) || brenvix_property_hooked(info)) {
		zend_string_release(*name);
		return nullptr;
	}
	return info->ce;
}

/* The job's own properties, set as the exception's class declares them; a
 * value its type refuses leaves the default */
static void brenvix_previous_properties(zval *object, const zval *properties)
{
	zend_class_entry *ce = Z_OBJCE_P(object);
	zend_string *key;
	zval *value;

	ZEND_HASH_FOREACH_STR_KEY_VAL(Z_ARRVAL_P(properties), key, value) {
		zend_string *name;
		zend_class_entry *scope = key ? brenvix_property_scope(ce, key, &name) : nullptr;
		if (!scope) {
			continue;
		}
		zval copy;
		brenvix_copy_value(&copy, value, 0);
		zend_update_property_ex(scope, BRENVIX_PROPERTY_HOLDER(object), name, &copy);
		zval_ptr_dtor(&copy);
		zend_string_release(name);
		if (EG(exception)) {
			zend_clear_exception();
		}
	} ZEND_HASH_FOREACH_END();
}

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
			message = ce ? brenvix_request_string(failure->message)
				: strpprintf(0, "%s: %s", ZSTR_VAL(failure->class_name), ZSTR_VAL(failure->message));
			break;
		case BRENVIX_FAILED_FATAL:
		case BRENVIX_FAILED_HELD:
			message = brenvix_request_string(failure->message);
			break;
		default:
			message = strpprintf(0, "exit(" ZEND_LONG_FMT ")", failure->code);
			break;
	}
	brenvix_set_string(base, &object, "message", sizeof("message") - 1, message);
	zend_update_property_long(base, BRENVIX_PROPERTY_HOLDER(&object), "code", sizeof("code") - 1, failure->code);
	if (failure->file) {
		brenvix_set_string(base, &object, "file", sizeof("file") - 1, brenvix_request_string(failure->file));
		zend_update_property_long(base, BRENVIX_PROPERTY_HOLDER(&object), "line", sizeof("line") - 1, failure->line);
	}
	zval trace;
	if (Z_TYPE(failure->trace) == IS_ARRAY) {
		brenvix_copy_value(&trace, const_cast<zval *>(&failure->trace), 0);
	} else {
		array_init(&trace);
	}
	zend_update_property(base, BRENVIX_PROPERTY_HOLDER(&object), "trace", sizeof("trace") - 1, &trace);
	zval_ptr_dtor(&trace);
	if (ce && Z_TYPE(failure->properties) == IS_ARRAY && !EG(exception)) {
		brenvix_previous_properties(&object, &failure->properties);
	}
	if (EG(exception)) {
		/* a class of the caller's that would not take these */
		zval_ptr_dtor(&object);
		return nullptr;
	}
	return Z_OBJ(object);
}
