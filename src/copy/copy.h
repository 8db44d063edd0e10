/* Deep copies of values between request and persistent memory, and the
 * copy of a compiled closure that a worker runs. */
#ifndef BRENVIX_COPY_H
#define BRENVIX_COPY_H

#include "compat.h"

/* The value a slot crosses as: through an indirect slot, and through a
 * reference nothing else holds (as `foreach ($a as &$v)` leaves one), which
 * the engine itself treats as a plain value when it copies an array. The
 * argument check judges what the copies copy by the same rule. */
static inline zval *brenvix_crossing_value(zval *value)
{
	if (Z_TYPE_P(value) == IS_INDIRECT) {
		value = Z_INDIRECT_P(value);
	}
	if (Z_ISREF_P(value) && Z_REFCOUNT_P(value) == 1) {
		value = Z_REFVAL_P(value);
	}
	return value;
}

/* The argument check: true when every value in the array can cross. Else
 * refused is the first value that cannot (an object, a resource, or an
 * array inside itself) and position its number: values are numbered from 1
 * in order, an array after the values inside it. */
bool brenvix_check_arguments(zval *argv, uint32_t *position, zval *refused);

/* The check of a value sent through a channel: objects, resources and
 * channels at any depth are refused, refused being the first met. */
bool brenvix_check_sendable(zval *value, zval *refused);

/* About the bytes that a request copy of a value takes, and whether it
 * holds an object: only objects must be judged in the thread that owns
 * them before their value crosses. */
size_t brenvix_copy_size(zval *value, bool *objects);

/* Copies keep the source's sharing: a table that the source holds twice is
 * copied once and held twice. A persistent copy of an array is one block,
 * released by brenvix_release_value alone. */
void brenvix_copy_value(zval *dest, zval *source, zend_bool persistent);
zend_string *brenvix_copy_string(const zend_string *source, zend_bool persistent);
HashTable *brenvix_copy_array(const HashTable *source, zend_bool persistent);

/* Request copy of a closure's static variables, bucket positions kept. */
HashTable *brenvix_copy_statics(const HashTable *source);

/* A constant expression of the owner's, copied with every value in it. */
void brenvix_copy_constant(zval *dest, zval *source);
void brenvix_copy_constant_persistent(zval *dest, zval *source);
/* Releases a persistent copy of a scalar, a string, an array or a constant
 * expression, in any thread; leaves the slot undefined. */
void brenvix_release_persistent(zval *slot);

/* Persistent copy of a closure's static and bound variables as they are
 * now, references resolved, for a worker to copy from later; null for none. */
HashTable *brenvix_statics_persistent(const HashTable *source);
void brenvix_statics_release(HashTable *statics);

/* Element destructor of persistent table copies (request copies carry the
 * engine's own). */
void brenvix_array_dtor(zval *slot);

/* Releases what a slot holds, a persistent copy whole, a request value by
 * its count; leaves the slot undefined. */
void brenvix_release_value(zval *slot);

/* A runnable copy of a user function in the calling thread's request memory,
 * sharing no counted value with the source, with copies of statics as its
 * static and bound variables. Destroy with brenvix_free_function. */
zend_op_array *brenvix_copy_function(const zend_op_array *function, const HashTable *statics);
void brenvix_free_function(zend_op_array *copy);
/* A copy's static and bound variables: copied from statics now (the
 * closure's own, or their persistent copy), for a job of a kept copy; let
 * go of after each job. */
void brenvix_copy_statics_from(zend_op_array *copy, const HashTable *statics);
void brenvix_release_function_statics(zend_op_array *copy);

/* Rewrites the instructions of a copy, in the worker that runs it, where
 * they hold what the owner's compiler resolved against the owner's tables. */
void brenvix_adapt_code(zend_op_array *copy);

/* Can this worker run code as opcache keeps it, in place, rather than a
 * copy? Only where nothing in it depends on the owner's tables or on a
 * function this worker has otherwise. */
bool brenvix_runs_in_place(const zend_op_array *code);

/* The name, in a worker's own function table, of the function a `new`
 * calls first where the worker disables classes: hidden from
 * get_defined_functions() and from any name a script can declare. */
constexpr char BRENVIX_NEW_LOOK[] = "\0brenvix new";
/* In the worker, as it disables its first class: from here on copies, and
 * what it compiles itself, call it before every `new`. */
void brenvix_adapt_news_set(bool on);
/* After a compile in such a worker: code, and the functions and classes
 * the compile added to the tables past those positions. */
void brenvix_adapt_compiled(zend_op_array *code, uint32_t functions, uint32_t classes);
/* A closure of this worker's over the code of function, run in place with
 * a run-time cache of its own and no statics; null where function must be
 * copied. Released with OBJ_RELEASE. */
zend_object *brenvix_in_place(const zend_op_array *function);
/* The closure's function for a job, with copies of statics (the job's
 * closure's variables, or their persistent copy) as its static and bound
 * variables; null where those must be copied with the code. Let go of them
 * after the job with brenvix_in_place_leave. */
zend_function *brenvix_in_place_enter(zend_object *closure, const HashTable *statics);
void brenvix_in_place_leave(zend_object *closure);
/* At the module's start-up: where it is loaded, and in debug builds
 * brenvix\debug\in_place_runs(), the jobs run in place, for the tests;
 * brenvix_in_place_counted counts one */
void brenvix_in_place_startup();
void brenvix_in_place_counted();

#endif
