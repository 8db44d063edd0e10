#include "runtime/runtime.h"
#include "module/module.h"
#include "submit/submit.h"

#include <cerrno>

/* A future: a job of run() and the runtime it was given to, which it
 * keeps alive. Nothing of it can be made, cloned or serialized by a script. */
struct brenvix_future {
	brenvix_job *job;
	zend_object *runtime;
	zend_object std;
};

zend_class_entry *brenvix_future_ce;
static zend_object_handlers brenvix_future_handlers;

static brenvix_future *brenvix_future_from(zend_object *object)
{
	return reinterpret_cast<brenvix_future *>(reinterpret_cast<char *>(object) - XtOffsetOf(brenvix_future, std));
}

static zend_object *brenvix_future_create(zend_class_entry *ce)
{
	auto *future = static_cast<brenvix_future *>(
		ecalloc(1, sizeof(brenvix_future) + zend_object_properties_size(ce)));

	zend_object_std_init(&future->std, ce);
	future->std.handlers = &brenvix_future_handlers;
	return &future->std;
}

/* Its runtime writes what the job wrote, and what the jobs before it did,
 * once the job is done; a job still to run is left to its runtime, which
 * writes its output in turn later. */
static void brenvix_future_free(zend_object *object)
{
	brenvix_future *future = brenvix_future_from(object);

	if (brenvix_job *job = future->job) {
		brenvix_runtime *runtime = brenvix_runtime_from(future->runtime);
		bool writable = (runtime->state == BRENVIX_RUNNING || runtime->state == BRENVIX_CLOSED)
			&& !runtime->writing && !brenvix_left_behind(runtime);
		future->job = nullptr;
		brenvix_job_collect(runtime, job);
		if (writable && brenvix_job_state(runtime, job) >= BRENVIX_JOB_DONE) {
			brenvix_jobs_write(runtime, job);
		}
		brenvix_job_release(job);
	}
	if (future->runtime) {
		zend_object *runtime = future->runtime;
		future->runtime = nullptr;
		OBJ_RELEASE(runtime);
	}
	zend_object_std_dtor(object);
}

static brenvix_future *brenvix_future_this(zend_execute_data *execute_data)
{
	return brenvix_future_from(Z_OBJ(EX(This)));
}

static PHP_METHOD(Future, __construct)
{
}

static bool brenvix_no_arguments(zend_execute_data *execute_data)
{
	if (ZEND_NUM_ARGS() != 0) {
		brenvix_throw("no arguments expected");
		return false;
	}
	return true;
}

bool brenvix_timeout_of(zval *given, double *seconds)
{
	*seconds = -1;
	if (!given) {
		return true;
	}
	ZVAL_DEREF(given);
	switch (Z_TYPE_P(given)) {
	case IS_NULL:
		return true;
	case IS_LONG:
		*seconds = static_cast<double>(Z_LVAL_P(given));
		break;
	case IS_DOUBLE:
		*seconds = Z_DVAL_P(given);
		break;
	default:
		brenvix_throw("optional timeout in seconds expected");
		return false;
	}
	if (!zend_finite(*seconds) || *seconds < 0) {
		brenvix_throw("timeout must be a finite number of seconds, 0 or more");
		return false;
	}
	return true;
}

/* value()'s one optional argument: false, with an exception thrown, when
 * it is not a time to wait; a negative seconds means no limit. */
static bool brenvix_timeout_argument(zend_execute_data *execute_data, double *seconds)
{
	*seconds = -1;
	if (ZEND_NUM_ARGS() > 1) {
		return brenvix_no_arguments(execute_data);
	}
	return brenvix_timeout_of(ZEND_NUM_ARGS() == 0 ? nullptr : ZEND_CALL_ARG(execute_data, 1), seconds);
}

/* A wait that times out leaves the job and its future as they were. */
static PHP_METHOD(Future, value)
{
	brenvix_future *future = brenvix_future_this(execute_data);
	double seconds;
	if (!brenvix_timeout_argument(execute_data, &seconds)) {
		return;
	}
	brenvix_job *job = future->job;
	if (!job) {
		brenvix_throw("brenvix unusable");
		return;
	}
	brenvix_runtime *runtime = brenvix_runtime_from(future->runtime);
	if (runtime->writing || brenvix_left_behind(runtime)) {
		brenvix_throw("brenvix unusable");
		return;
	}
	/* whatever the worker still does with it, it will not complete */
	if (brenvix_job_cancelled(runtime, job)) {
		brenvix_job_collect(runtime, job);
		brenvix_throw("brenvix job cancelled");
		return;
	}
	/* once closed, every job is done and its output written */
	if (runtime->state == BRENVIX_RUNNING) {
		struct timespec deadline = brenvix_gate_deadline(seconds >= 0 ? seconds : 0);
		if (!brenvix_job_await(runtime, job, seconds >= 0 ? &deadline : nullptr)) {
			brenvix_throw("brenvix timed out");
			return;
		}
		brenvix_jobs_write(runtime, job);
	}
	brenvix_job_collect(runtime, job);
	brenvix_job_value(runtime, job, return_value);
}

static PHP_METHOD(Future, done)
{
	brenvix_future *future = brenvix_future_this(execute_data);
	if (!brenvix_no_arguments(execute_data)) {
		return;
	}
	brenvix_job *job = future->job;
	if (!job) {
		RETURN_FALSE;
	}
	/* a forked child's future tells nothing of its job, whatever it was at the fork */
	brenvix_runtime *runtime = brenvix_runtime_from(future->runtime);
	RETURN_BOOL(!brenvix_left_behind(runtime)
		&& (brenvix_job_cancelled(runtime, job) || brenvix_job_state(runtime, job) >= BRENVIX_JOB_DONE));
}

static PHP_METHOD(Future, cancel)
{
	brenvix_future *future = brenvix_future_this(execute_data);
	if (!brenvix_no_arguments(execute_data)) {
		return;
	}
	brenvix_job *job = future->job;
	if (!job) {
		RETURN_FALSE;
	}
	brenvix_runtime *runtime = brenvix_runtime_from(future->runtime);
	if (brenvix_left_behind(runtime)) {
		RETURN_FALSE;
	}
	if (runtime->state != BRENVIX_RUNNING) {
		RETURN_BOOL(brenvix_job_cancelled(runtime, job));
	}
	RETURN_BOOL(brenvix_job_cancel(runtime, job));
}

/* Would value() return, or throw, at once? */
static bool brenvix_future_settled(brenvix_future *future)
{
	brenvix_job *job = future->job;
	if (!job) {
		return true;
	}
	brenvix_runtime *runtime = brenvix_runtime_from(future->runtime);
	return runtime->writing || brenvix_left_behind(runtime) || runtime->state != BRENVIX_RUNNING
		|| brenvix_job_cancelled(runtime, job) || brenvix_job_state(runtime, job) >= BRENVIX_JOB_DONE;
}

/* The key of the first settled future, in the array's order, or null */
static bool brenvix_select_found(HashTable *futures, zval *return_value)
{
	zend_ulong index;
	zend_string *key;
	zval *item;
	ZEND_HASH_FOREACH_KEY_VAL(futures, index, key, item) {
		ZVAL_DEREF(item);
		if (brenvix_future_settled(brenvix_future_from(Z_OBJ_P(item)))) {
			if (key) {
				RETVAL_STR_COPY(key);
			} else {
				RETVAL_LONG(static_cast<zend_long>(index));
			}
			return true;
		}
	} ZEND_HASH_FOREACH_END();
	return false;
}

/* Whatever the number of futures, the wait is on the thread's waiter
 * alone, which every worker tells as it ends a job of this thread's; the
 * futures are looked at once before and once after each time it is told. */
static void brenvix_select(HashTable *futures, double seconds, zval *return_value)
{
	brenvix_waiter *waiter = brenvix_waiter_own();
	if (!waiter) {
		brenvix_throw("cannot create brenvix gate");
		return;
	}
	struct timespec deadline = brenvix_gate_deadline(seconds >= 0 ? seconds : 0);
	waiter->waiting.store(true, std::memory_order_seq_cst);
	for (;;) {
		pthread_mutex_lock(&waiter->mutex);
		uint64_t ended = waiter->ended;
		pthread_mutex_unlock(&waiter->mutex);
		if (brenvix_select_found(futures, return_value)) {
			break;
		}
		bool timed_out = false;
		pthread_mutex_lock(&waiter->mutex);
		while (waiter->ended == ended && !timed_out) {
			int failed = seconds >= 0 ? pthread_cond_timedwait(&waiter->cond, &waiter->mutex, &deadline)
				: pthread_cond_wait(&waiter->cond, &waiter->mutex);
			timed_out = failed == ETIMEDOUT;
		}
		pthread_mutex_unlock(&waiter->mutex);
		if (timed_out) {
			/* one settled as the time ran out still counts */
			if (!brenvix_select_found(futures, return_value)) {
				RETVAL_NULL();
			}
			break;
		}
	}
	waiter->waiting.store(false, std::memory_order_relaxed);
}

static PHP_METHOD(Future, select)
{
	zval *given = nullptr;
	zval *timeout = nullptr;
	if (zend_parse_parameters_ex(ZEND_PARSE_PARAMS_QUIET, ZEND_NUM_ARGS(), "a|z", &given, &timeout) != SUCCESS) {
		brenvix_throw("array of futures, or futures and timeout expected");
		return;
	}
	double seconds = -1;
	if (timeout) {
		ZVAL_DEREF(timeout);
		if (Z_TYPE_P(timeout) == IS_LONG) {
			seconds = static_cast<double>(Z_LVAL_P(timeout));
		} else if (Z_TYPE_P(timeout) == IS_DOUBLE) {
			seconds = Z_DVAL_P(timeout);
		} else if (Z_TYPE_P(timeout) != IS_NULL) {
			brenvix_throw("optional timeout in seconds expected");
			return;
		}
		if (Z_TYPE_P(timeout) != IS_NULL && (!zend_finite(seconds) || seconds < 0)) {
			brenvix_throw("timeout must be a finite number of seconds, 0 or more");
			return;
		}
	}
	HashTable *futures = Z_ARRVAL_P(given);
	if (zend_hash_num_elements(futures) == 0) {
		brenvix_throw("no futures to select from");
		return;
	}
	zval *item;
	ZEND_HASH_FOREACH_VAL(futures, item) {
		ZVAL_DEREF(item);
		if (Z_TYPE_P(item) != IS_OBJECT || Z_OBJCE_P(item) != brenvix_future_ce) {
			brenvix_throw("only brenvix\\Future objects can be selected from");
			return;
		}
	} ZEND_HASH_FOREACH_END();
	/* nothing of the caller's runs while this waits: the array stays as it is */
	brenvix_select(futures, seconds, return_value);
}

/* The future comes first and holds the job from its making on: a bailout
 * of the caller's request (its memory limit, an output handler's exit())
 * never leaves a job that is neither queued nor held, nor a kept copy
 * whose code its job never brought. */
void brenvix_run(brenvix_runtime *runtime, zend_execute_data *execute_data, zval *return_value)
{
	object_init_ex(return_value, brenvix_future_ce);
	brenvix_job *job = brenvix_job_of_call(runtime, execute_data, false);

	if (!job) {
		zval_ptr_dtor(return_value);
		ZVAL_NULL(return_value);
		return;
	}
	brenvix_future *future = brenvix_future_from(Z_OBJ_P(return_value));
	future->job = job;
	future->runtime = &runtime->std;
	GC_ADDREF(&runtime->std);
	brenvix_job_submit(runtime, job);
	/* what the first jobs whose futures are gone wrote, once done, and their results */
	while (runtime->listed && runtime->listed->refs == 1
		&& brenvix_job_state(runtime, runtime->listed) >= BRENVIX_JOB_DONE) {
		brenvix_jobs_write(runtime, runtime->listed);
	}
}

BRENVIX_BEGIN_RETURNS(brenvix_future_bool, _IS_BOOL)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(brenvix_future_none, 0, 0, 0)
ZEND_END_ARG_INFO()

BRENVIX_BEGIN_RETURNS_ANY(brenvix_future_value, 0)
	BRENVIX_ARG_SECONDS(timeout)
ZEND_END_ARG_INFO()

BRENVIX_BEGIN_RETURNS_KEY(brenvix_future_select, 1)
	ZEND_ARG_TYPE_INFO(0, futures, IS_ARRAY, 0)
	BRENVIX_ARG_SECONDS(timeout)
ZEND_END_ARG_INFO()

static const zend_function_entry brenvix_future_methods[] = {
	PHP_ME(Future, __construct, brenvix_future_none, ZEND_ACC_PRIVATE)
	PHP_ME(Future, value, brenvix_future_value, ZEND_ACC_PUBLIC)
	PHP_ME(Future, done, brenvix_future_bool, ZEND_ACC_PUBLIC)
	PHP_ME(Future, cancel, brenvix_future_bool, ZEND_ACC_PUBLIC)
	PHP_ME(Future, select, brenvix_future_select, ZEND_ACC_PUBLIC | ZEND_ACC_STATIC)
	PHP_FE_END
};

void brenvix_future_startup()
{
	memcpy(&brenvix_future_handlers, zend_get_std_object_handlers(), sizeof(zend_object_handlers));
	brenvix_future_handlers.offset = XtOffsetOf(brenvix_future, std);
	brenvix_future_handlers.free_obj = brenvix_future_free;
	brenvix_future_handlers.clone_obj = nullptr;

	zend_class_entry ce;
	INIT_CLASS_ENTRY(ce, "brenvix\\Future", brenvix_future_methods);
	brenvix_future_ce = zend_register_internal_class(&ce);
	brenvix_future_ce->create_object = brenvix_future_create;
	brenvix_future_ce->ce_flags |= ZEND_ACC_FINAL;
	brenvix_class_not_serializable(brenvix_future_ce);
	brenvix_methods_check_own_arguments(brenvix_future_ce, true);
}
