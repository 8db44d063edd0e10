#include "worker/worker.h"
#include "copy/copy.h"
#include "module/module.h"

/* The job's arguments are copies in this request, made from the caller's
 * array while the caller waits: nothing the job keeps points into the
 * caller's request. */
static void brenvix_job_args(zend_fcall_info *fci, zval *argv)
{
	zval copy;
	zval *arg;

	brenvix_copy_value(&copy, argv, 0);
	fci->param_count = zend_hash_num_elements(Z_ARRVAL(copy));
	if (fci->param_count > 0) {
		fci->params = static_cast<zval *>(safe_emalloc(fci->param_count, sizeof(zval), 0));
		zval *param = fci->params;
		ZEND_HASH_FOREACH_VAL(Z_ARRVAL(copy), arg) {
			ZVAL_COPY(param++, arg);
		} ZEND_HASH_FOREACH_END();
	}
	zval_ptr_dtor(&copy);
}

/* What the caller copies the result from: the job's value itself, held by
 * this request until the next job, or where it holds an object, a copy in
 * which each object is the truth value that this thread gives it. It is
 * made once the job's static and bound variables are gone, so that a
 * reference the result shared with one is the result's alone, whichever
 * way the result crosses. */
static size_t brenvix_job_result(zval *retval)
{
	bool objects;
	size_t size = brenvix_copy_size(retval, &objects);

	if (objects) {
		zval held;
		ZVAL_COPY_VALUE(&held, retval);
		brenvix_copy_value(retval, &held, 0);
		zval_ptr_dtor(&held);
		size = brenvix_copy_size(retval, &objects);
	}
	return size;
}

/* The copies of the functions this worker ran last, in the owner's slots
 * (brenvix_runtime.kept): a job of the code a slot holds runs its copy
 * again, with its run-time cache as the last job left it. They live in
 * the request, and go with it. */
static thread_local zend_op_array *brenvix_kept_copies[BRENVIX_KEPT];
/* the job numbers of the code each copy was made of (brenvix_kept_code.made):
 * a job whose slot was given other code since, or whose copy a cancelled
 * job was to make, copies afresh */
static thread_local uint64_t brenvix_kept_made[BRENVIX_KEPT];

static zend_op_array *brenvix_kept_function(const zend_op_array *entry, const HashTable *statics,
	uint32_t slot, uint64_t made)
{
	zend_op_array *&kept = brenvix_kept_copies[slot];

	if (kept && brenvix_kept_made[slot] == made) {
		brenvix_copy_statics_from(kept, statics);
		return kept;
	}
	if (kept) {
		brenvix_free_function(kept);
		kept = nullptr;
	}
	kept = brenvix_copy_function(entry, statics);
	brenvix_kept_made[slot] = made;
	return kept;
}

/* The worker's closures over opcache's code that run in place, by slot
 * likewise: made for the first job of a slot's code, where that code may
 * run in place, and kept for its next jobs, with their run-time cache */
static thread_local zend_object *brenvix_kept_closures[BRENVIX_KEPT];
static thread_local bool brenvix_kept_judged[BRENVIX_KEPT];
static thread_local uint64_t brenvix_kept_judged_made[BRENVIX_KEPT];

static void brenvix_kept_closure_drop(uint32_t slot, bool free)
{
	zend_object *&closure = brenvix_kept_closures[slot];

	if (closure && free) {
		OBJ_RELEASE(closure);
	}
	closure = nullptr;
	brenvix_kept_judged[slot] = false;
}

static zend_object *brenvix_kept_closure(const zend_op_array *entry, uint32_t slot, uint64_t made)
{
	if (brenvix_kept_judged[slot] && brenvix_kept_judged_made[slot] != made) {
		brenvix_kept_closure_drop(slot, true);
	}
	if (!brenvix_kept_judged[slot]) {
		brenvix_kept_closures[slot] = brenvix_in_place(entry);
		brenvix_kept_judged[slot] = true;
		brenvix_kept_judged_made[slot] = made;
	}
	return brenvix_kept_closures[slot];
}

static void brenvix_kept_drop(uint32_t slot)
{
	zend_op_array *&kept = brenvix_kept_copies[slot];

	if (kept) {
		brenvix_free_function(kept);
		kept = nullptr;
	}
}

void brenvix_job_forget(bool free)
{
	for (zend_op_array *&kept : brenvix_kept_copies) {
		if (kept && free) {
			brenvix_free_function(kept);
		}
		kept = nullptr;
	}
	for (uint32_t slot = 0; slot < BRENVIX_KEPT; slot++) {
		brenvix_kept_closure_drop(slot, free);
	}
}

/* The function of the frame under each job, this thread's own */
static thread_local zend_internal_function brenvix_top_function;

/* A job of run() leaves a persistent copy of its result, since nobody
 * waits to copy it from this request, and the output it wrote. The copy is
 * counted in the caller's holder: one that would pass the caller's
 * memory_limit is not made, and the job fails. */
static void brenvix_job_leave(brenvix_runtime *runtime, brenvix_job *job)
{
	zval *retval = &runtime->retval;
	size_t size = runtime->retval_size;

	job->result_size = size;
	if (Z_TYPE_P(retval) == IS_UNDEF) {
		return;
	}
	if (brenvix_hold_more(job->holder, size)) {
		job->held_bytes += size;
		brenvix_copy_value(&job->result, retval, 1);
	} else {
		brenvix_holder *holder = job->holder;
		brenvix_failure_of_holding(&job->failure, "the job's result", size,
			holder->bytes.load(std::memory_order_relaxed), holder->limit.load(std::memory_order_relaxed));
		job->failed = true;
	}
	brenvix_release_value(retval);
}

void brenvix_job_run(brenvix_runtime *runtime, brenvix_job *job)
{
	zval *argv = &job->argv;
	zval *retval = &runtime->retval;
	volatile int result = FAILURE;   /* set across the guard's longjmp */
	zend_fcall_info fci = empty_fcall_info;
	zend_fcall_info_cache fcc;
	zval value;
	volatile bool bailed = false;

	/* the caller has copied the last result */
	brenvix_release_value(retval);
	brenvix_fatal_forget();
	/* a job ends at memory_limit, never the process at the hard limit */
	brenvix_memory_hard_limit_off();
	/* exit() with a text keeps the status it finds */
	EG(exit_status) = 0;

	fci.size = sizeof(zend_fcall_info);
	fci.retval = &value;
	/* enter()'s caller waits: its closure is read as it is; run()'s job
	 * holds the code and a copy of the variables */
	const zend_op_array *code = job->waited ? &job->entry->op_array : &job->held;
	const HashTable *statics = job->waited ? brenvix_static_variables(code) : job->statics;
	/* opcache's code where the worker may run it as it is, else a copy */
	zend_object *in_place = brenvix_kept_closure(code, job->kept_slot, job->kept_made);
	zend_function *place = in_place ? brenvix_in_place_enter(in_place, statics) : nullptr;
	zend_op_array *function = nullptr;
	if (place) {
		brenvix_fcc_init(&fcc, place);
		/* the slot's copy, if any, is another function's */
		if (brenvix_kept_made[job->kept_slot] != job->kept_made) {
			brenvix_kept_drop(job->kept_slot);
		}
	} else {
		function = brenvix_kept_function(code, statics, job->kept_slot, job->kept_made);
		brenvix_fcc_init(&fcc, reinterpret_cast<zend_function *>(function));
	}
	if (Z_TYPE_P(argv) != IS_UNDEF) {
		brenvix_job_args(&fci, argv);
	}
	/* run()'s copies are read once: what they hold (a channel) goes now */
	if (!job->waited) {
		brenvix_release_persistent(argv);
		brenvix_statics_release(job->statics);
		job->statics = nullptr;
	}
	/* the function's copy, its blocks past the limit too, fails here */
	brenvix_memory_settle();
	ZVAL_UNDEF(&value);

	/* A frame under the job's, as the engine makes when there is none, but
	 * kept after the call: an exception no code of the job caught is still
	 * there to be read, before the engine ends the job with it. */
	zend_execute_data top;
	memset(&top, 0, sizeof(top));
	brenvix_top_frame(&top, &brenvix_top_function, brenvix_entry_name);
	EG(current_execute_data) = &top;
	zend_try {
		result = zend_call_function(&fci, &fcc);
		EG(current_execute_data) = nullptr;
		if (EG(exception)) {
			if (!brenvix_is_exit(EG(exception))) {
				brenvix_failure_of_exception(&job->failure, EG(exception));
			}
			zend_throw_exception_internal(nullptr);
		}
	} zend_catch {
		bailed = true;
	} zend_end_try();
	EG(current_execute_data) = nullptr;

	/* releasing what the job made runs destructors, which may bail out too */
	if (!bailed) {
		zend_try {
			if (result == SUCCESS && Z_TYPE(value) != IS_UNDEF) {
				/* a function returning by reference hands back its value */
				ZVAL_COPY(retval, Z_ISREF(value) ? Z_REFVAL(value) : &value);
			}
			zval_ptr_dtor(&value);
			zend_fcall_info_args_clear(&fci, 1);
			if (place) {
				brenvix_in_place_leave(in_place);
			} else {
				brenvix_release_function_statics(function);
			}
			runtime->retval_size = brenvix_job_result(retval);
			/* a memory error of the job's, raised or not, ends its request:
			 * the next job must not find it */
			brenvix_memory_settle();
			if (brenvix_memory_spent()) {
				zend_bailout();
			}
			if (!job->waited) {
				brenvix_job_leave(runtime, job);
			}
		} zend_catch {
			bailed = true;
		} zend_end_try();
		if (!bailed) {
			return;
		}
	}
	/* the request goes, and with it everything of this job */
	ZVAL_UNDEF(retval);
	brenvix_failure_settle(&job->failure);
	job->failed = true;
	brenvix_worker_restart();
}
