#include "worker/worker.h"
#include "copy/copy.h"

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
 * made once the job's function is gone, so that a reference the result
 * shared with a static or bound variable is the result's alone, whichever
 * way the result crosses. */
static void brenvix_job_result(zval *retval)
{
	if (brenvix_holds_object(retval)) {
		zval held;
		ZVAL_COPY_VALUE(&held, retval);
		brenvix_copy_value(retval, &held, 0);
		zval_ptr_dtor(&held);
	}
}

void brenvix_job_run(brenvix_gate *gate, zend_function *entry, zval *argv, zval *retval)
{
	volatile int result = FAILURE;   /* set across the guard's longjmp */
	zend_fcall_info fci = empty_fcall_info;
	zend_fcall_info_cache fcc;
	zval value;
	volatile bool bailed = false;

	/* the caller has copied the last result */
	brenvix_release_value(retval);

	fci.size = sizeof(zend_fcall_info);
	fci.retval = &value;
	zend_op_array *function = brenvix_copy_function(&entry->op_array);
	brenvix_fcc_init(&fcc, reinterpret_cast<zend_function *>(function));
	if (Z_TYPE_P(argv) != IS_UNDEF) {
		brenvix_job_args(&fci, argv);
	}
	ZVAL_UNDEF(&value);

	zend_try {
		result = zend_call_function(&fci, &fcc);
	} zend_catch {
		bailed = true;
	} zend_end_try();

	/* releasing what the job made runs destructors, which may bail out too */
	if (!bailed) {
		zend_try {
			if (result == SUCCESS && Z_TYPE(value) != IS_UNDEF) {
				/* a function returning by reference hands back its value */
				ZVAL_COPY(retval, Z_ISREF(value) ? Z_REFVAL(value) : &value);
			}
			zval_ptr_dtor(&value);
			zend_fcall_info_args_clear(&fci, 1);
			brenvix_free_function(function);
			brenvix_job_result(retval);
		} zend_catch {
			bailed = true;
		} zend_end_try();
		if (!bailed) {
			return;
		}
	}
	/* the request goes, and with it everything of this job */
	ZVAL_UNDEF(retval);
	brenvix_gate_raise(gate, BRENVIX_FAILED);
	brenvix_worker_restart();
}
