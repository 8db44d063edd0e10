#include "submit/submit.h"
#include "copy/copy.h"
#include "output/output.h"
#include "held/held.h"

#include <cstring>

static bool brenvix_check_signature(const zend_function *function)
{
	const zend_arg_info *info = function->common.arg_info;

	if (!info) {
		return true;
	}
	if (function->common.fn_flags & ZEND_ACC_HAS_RETURN_TYPE) {
		const zend_arg_info *returned = info - 1;
		if (brenvix_arg_is_class(returned)) {
			zend_throw_error(nullptr, "illegal type (object) returned by brenvix");
			return false;
		}
		if (brenvix_returns_reference(function)) {
			zend_throw_error(nullptr, "illegal variable (reference) returned by brenvix");
			return false;
		}
	}
	uint32_t count = function->common.num_args + (function->common.fn_flags & ZEND_ACC_VARIADIC ? 1 : 0);
	for (uint32_t i = 0; i < count; i++) {
		if (brenvix_arg_is_class(&info[i])) {
			zend_throw_error(nullptr, "illegal type (object) accepted by brenvix at argument %u", i + 1);
			return false;
		}
		if (brenvix_arg_by_reference(&info[i])) {
			zend_throw_error(nullptr, "illegal variable (reference) accepted by to brenvix at argument %u", i + 1);
			return false;
		}
	}
	return true;
}

/* Numbers every accepted value once, an array after all values inside it,
 * and names the first refused one; an array met again inside itself is
 * refused, since no copy could end. */
static bool brenvix_check_argv(zval *argv)
{
	uint32_t counter;
	zval refused;

	if (brenvix_check_arguments(argv, &counter, &refused)) {
		return true;
	}
	zend_throw_error(nullptr, "illegal variable (%s) passed to brenvix at argument %u",
		Z_TYPE(refused) == IS_ARRAY ? "recursion" : zend_get_type_by_const(Z_TYPE(refused)), counter);
	return false;
}

static bool brenvix_same_name(const zend_string *a, const zend_string *b)
{
	return a == b || (ZSTR_LEN(a) == ZSTR_LEN(b) && memcmp(ZSTR_VAL(a), ZSTR_VAL(b), ZSTR_LEN(a)) == 0);
}

/* Does the caller bind, with use, a variable of the name that this
 * ZEND_BIND_STATIC of the entry binds? */
static bool brenvix_caller_binds(const zend_execute_data *caller, const zend_op_array *entry, const zend_op *bind)
{
	if (!caller || !caller->func || caller->func->type != ZEND_USER_FUNCTION) {
		return false;
	}
	const zend_op_array *code = &caller->func->op_array;
	const zend_string *name = zend_get_compiled_variable_name(entry, bind->op1.var);

	for (uint32_t i = 0; i < code->last; i++) {
		const zend_op *op = &code->opcodes[i];
		if (op->opcode == ZEND_BIND_LEXICAL
			&& brenvix_same_name(zend_get_compiled_variable_name(code, op->op2.var), name)) {
			return true;
		}
	}
	return false;
}

/* What a job may not contain: declarations, which would outlive the job in
 * the worker's tables, and generators. ZEND_BIND_STATIC is refused only
 * where it binds a variable the caller captured with use. */
enum brenvix_refusal : uint8_t { BRENVIX_LEGAL, BRENVIX_CLASS, BRENVIX_FUNCTION, BRENVIX_YIELD, BRENVIX_NEW_CLASS, BRENVIX_LEXICAL };

struct brenvix_refusals {
	brenvix_refusal of[256];

	template <size_t N>
	constexpr void mark(const zend_uchar (&opcodes)[N], brenvix_refusal refusal)
	{
		for (zend_uchar opcode : opcodes) {
			of[opcode] = refusal;
		}
	}

	constexpr brenvix_refusals() : of()
	{
		mark(BRENVIX_OPCODES_CLASS, BRENVIX_CLASS);
		mark(BRENVIX_OPCODES_FUNCTION, BRENVIX_FUNCTION);
		mark(BRENVIX_OPCODES_YIELD, BRENVIX_YIELD);
		mark(BRENVIX_OPCODES_NEW_CLASS, BRENVIX_NEW_CLASS);
		of[ZEND_BIND_STATIC] = BRENVIX_LEXICAL;
	}
};

static constexpr brenvix_refusals brenvix_refusal_table;

static bool brenvix_check_code(const zend_execute_data *caller, const zend_op_array *entry)
{
	static const char *const what[] = { nullptr, "class", "function", "yield", "new class" };

	for (uint32_t i = 0; i < entry->last; i++) {
		const zend_op *op = &entry->opcodes[i];
		brenvix_refusal refusal = brenvix_refusal_table.of[op->opcode];

		if (refusal == BRENVIX_LEGAL) {
			continue;
		}
		if (refusal == BRENVIX_LEXICAL) {
			if (brenvix_caller_binds(caller, entry, op)) {
				zend_throw_error(nullptr, "illegal instruction (lexical) in entry point");
				return false;
			}
			continue;
		}
		zend_throw_error(nullptr, "illegal instruction (%s) on line %u of entry point",
			what[refusal], static_cast<uint32_t>(op->lineno - entry->line_start));
		return false;
	}
	return true;
}

/* --- the code the worker keeps -------------------------------------------------
 * The owner's hold is a reference on the function's code, as a closure
 * takes one, in the owner's own thread: the code cannot be freed, so no
 * other function's code can come to the same address while it is kept.
 * Opcache's code is never freed while the request runs and has no count. */

void brenvix_code_hold(zend_op_array *held, const zend_op_array *function)
{
	memcpy(held, function, sizeof(zend_op_array));
	if (held->refcount) {
		(*held->refcount)++;
	}
	brenvix_hold_function_name(held);
	/* what destroy_op_array would release besides the code and the name:
	 * nothing */
	held->static_variables = nullptr;
	brenvix_forget_caches(held);
}

void brenvix_code_let_go(zend_op_array *held)
{
	if (held->opcodes) {
		destroy_op_array(held);
		held->opcodes = nullptr;
	}
}

/* The slot whose copy runs function: the one that holds its code, or the
 * one least recently run, given the function's code */
static void brenvix_keep_code(brenvix_runtime *runtime, brenvix_job *job, const zend_op_array *function)
{
	brenvix_kept_code *oldest = &runtime->kept[0];

	runtime->jobs++;
	for (brenvix_kept_code &kept : runtime->kept) {
		if (kept.held.opcodes == function->opcodes && kept.flags == function->fn_flags) {
			kept.used = runtime->jobs;
			job->kept_slot = static_cast<uint32_t>(&kept - runtime->kept);
			job->kept_made = kept.made;
			return;
		}
		if (kept.used < oldest->used) {
			oldest = &kept;
		}
	}
	brenvix_code_let_go(&oldest->held);
	brenvix_code_hold(&oldest->held, function);
	oldest->flags = function->fn_flags;
	oldest->used = runtime->jobs;
	oldest->made = runtime->jobs;
	job->kept_slot = static_cast<uint32_t>(oldest - runtime->kept);
	job->kept_made = oldest->made;
}

void brenvix_kept_release(brenvix_runtime *runtime)
{
	for (brenvix_kept_code &kept : runtime->kept) {
		brenvix_code_let_go(&kept.held);
		kept.used = 0;
	}
}

static bool brenvix_check_entry(zend_execute_data *caller, zend_function *function, zval *argv)
{
	/* only compiled user code can be validated and copied */
	if (function->type != ZEND_USER_FUNCTION) {
		zend_throw_error(nullptr, "illegal entry point (internal function) passed to brenvix");
		return false;
	}
	/* a job has no object */
	if (brenvix_needs_object(function)) {
		zend_throw_error(nullptr, "illegal entry point (method using $this) passed to brenvix");
		return false;
	}
	if (!brenvix_check_signature(function)) {
		return false;
	}
	if (argv && !brenvix_check_argv(argv)) {
		return false;
	}
	return brenvix_check_code(caller, &function->op_array) && brenvix_entry_deprecation(function);
}

/* A result up to this size lands in the pages the request's chunks have
 * free; a larger one may need contiguous pages, a fresh chunk or a mapping
 * of its own, for which the limit must leave room. */
constexpr size_t BRENVIX_FITS_FREED = 256 * 1024;

/* Would a copy of the worker's result, of size bytes, fit this request's
 * memory limit? A result too large fails the job rather than the caller's
 * request. Like the allocator, this gives back the pages it caches before
 * it refuses. */
static bool brenvix_fits(size_t size)
{
	zend_long setting = PG(memory_limit);

	if (setting <= 0 || size == 0) {
		return true;
	}
	size_t limit = static_cast<size_t>(setting);
	size_t used = zend_memory_usage(0);
	size_t real = zend_memory_usage(1);
	if (size <= BRENVIX_FITS_FREED && real > used && size <= real - used) {
		return true;
	}
	if (real >= limit || size > limit - real) {
		zend_mm_gc(zend_mm_get_heap());
		real = zend_memory_usage(1);
	}
	return real < limit && size <= limit - real;
}

/* "brenvix bailed out", with why as its previous */
static void brenvix_throw_failed(const brenvix_failure *failure)
{
	zend_object *previous = brenvix_failure_previous(failure);
	zend_object *failed = brenvix_throw("brenvix bailed out");
	zend_exception_set_previous(failed, previous);
}

/* About the bytes the persistent copy of a closure's static and bound
 * variables takes */
static size_t brenvix_statics_size(const HashTable *statics)
{
	if (!statics) {
		return 0;
	}
	size_t size = sizeof(HashTable) + zend_hash_num_elements(statics) * (sizeof(Bucket) + sizeof(uint32_t) * 2);
	zend_string *key;
	zval *value;
	ZEND_HASH_FOREACH_STR_KEY_VAL(const_cast<HashTable *>(statics), key, value) {
		bool objects;
		if (key) {
			size += ZEND_MM_ALIGNED_SIZE(_ZSTR_STRUCT_SIZE(ZSTR_LEN(key)));
		}
		if (Z_TYPE_P(value) == IS_INDIRECT) {
			value = Z_INDIRECT_P(value);
		}
		ZVAL_DEREF(value);
		size += brenvix_copy_size(value, &objects);
	} ZEND_HASH_FOREACH_END();
	return size;
}

/* What a job of run() keeps for its caller, its copies, is counted in the
 * caller's holder before they are made: one that would pass the caller's
 * memory_limit is refused, and the caller goes on. The job's own record is
 * not counted: its future, in the caller's heap, bounds their number. */
static bool brenvix_job_hold(const zend_function *function, zval *argv, brenvix_holder **holder, size_t *bytes)
{
	bool objects;

	*bytes = brenvix_statics_size(brenvix_static_variables(&function->op_array))
		+ (argv ? brenvix_copy_size(argv, &objects) : 0);
	*holder = brenvix_holder_current();
	if (brenvix_hold(*holder, *bytes)) {
		return true;
	}
	brenvix_failure failure;
	brenvix_failure_init(&failure);
	brenvix_failure_of_holding(&failure, "the job's copies", *bytes, brenvix_held(),
		static_cast<size_t>(PG(memory_limit)));
	brenvix_throw_failed(&failure);
	brenvix_failure_clear(&failure);
	return false;
}

brenvix_job *brenvix_job_of_call(brenvix_runtime *runtime, zend_execute_data *execute_data, bool waited)
{
	zval *closure = nullptr;
	zval *argv = nullptr;

	if (zend_parse_parameters_ex(ZEND_PARSE_PARAMS_QUIET, ZEND_NUM_ARGS(), "O|a", &closure, zend_ce_closure, &argv) != SUCCESS) {
		brenvix_throw("Closure, or Closure and args expected");
		return nullptr;
	}
	/* an inherited gate may be held for good by a worker that stayed behind */
	if (!brenvix_runtime_usable(runtime)) {
		brenvix_throw("brenvix unusable");
		return nullptr;
	}
	zend_function *function = brenvix_closure_function(closure);
	if (!brenvix_check_entry(EG(current_execute_data)->prev_execute_data, function, argv)) {
		return nullptr;
	}
	brenvix_holder *holder = nullptr;
	size_t held = 0;
	if (!waited && !brenvix_job_hold(function, argv, &holder, &held)) {
		return nullptr;
	}
	/* The persistent copies come first: a bailout in one leaves no job,
	 * and nothing held. */
	HashTable *volatile statics = nullptr;
	zval copy;
	ZVAL_UNDEF(&copy);
	if (!waited) {
		volatile bool bailed = false;
		zend_try {
			statics = brenvix_statics_persistent(brenvix_static_variables(&function->op_array));
			/* the arguments hold no object: nothing of the caller's runs as they are copied */
			if (argv) {
				brenvix_copy_value(&copy, argv, 1);
			}
		} zend_catch {
			bailed = true;
		} zend_end_try();
		if (bailed) {
			brenvix_statics_release(statics);
			brenvix_unhold(holder, held);
			zend_bailout();
		}
	}
	brenvix_job *job = brenvix_job_create(waited);
	job->statics = statics;
	job->holder = holder;
	job->held_bytes = held;
	if (waited) {
		/* read by the worker while the caller waits */
		job->entry = function;
		if (argv) {
			ZVAL_COPY_VALUE(&job->argv, argv);
		}
	} else {
		ZVAL_COPY_VALUE(&job->argv, &copy);
		brenvix_code_hold(&job->held, &function->op_array);
	}
	brenvix_keep_code(runtime, job, &function->op_array);
	return job;
}

void brenvix_job_value(brenvix_runtime *runtime, brenvix_job *job, zval *return_value)
{
	if (job->state.load(std::memory_order_acquire) == BRENVIX_JOB_CANCELLED) {
		brenvix_throw("brenvix job cancelled");
		return;
	}
	if (job->failed) {
		brenvix_throw_failed(&job->failure);
		return;
	}
	/* enter()'s result is the worker's until its next job; it holds no
	 * object, so copying it runs nothing of the worker's */
	zval *result = job->waited ? &runtime->retval : &job->result;
	size_t size = job->waited ? runtime->retval_size : job->result_size;
	if (Z_TYPE_P(result) != IS_UNDEF) {
		if (!brenvix_fits(size)) {
			brenvix_throw("brenvix bailed out");
			return;
		}
		brenvix_copy_value(return_value, result, 0);
	}
}

void brenvix_enter(brenvix_runtime *runtime, zend_execute_data *execute_data, zval *return_value)
{
	brenvix_job *job = brenvix_job_of_call(runtime, execute_data, true);

	if (!job) {
		return;
	}
	brenvix_job_submit(runtime, job);
	/* a bailout while its output is written leaves it to the runtime */
	runtime->entered = job;
	brenvix_job_await(runtime, job);
	brenvix_jobs_write(runtime, job);
	brenvix_job_value(runtime, job, return_value);
	ZVAL_UNDEF(&job->argv);
	runtime->entered = nullptr;
	brenvix_job_release(job);
}
