#include "worker/worker.h"
#include "copy/copy.h"

/* The job's arguments are copies in this request: nothing the job keeps
 * points into the owner's persistent copy. */
static void brenvix_job_args(zend_fcall_info *fci, zval *argv)
{
	HashTable *args = Z_ARRVAL_P(argv);
	zval *arg;

	fci->param_count = zend_hash_num_elements(args);
	if (fci->param_count == 0) {
		return;
	}
	fci->params = static_cast<zval *>(safe_emalloc(fci->param_count, sizeof(zval), 0));
	zval *param = fci->params;
	ZEND_HASH_FOREACH_VAL(args, arg) {
		brenvix_copy_value(param++, arg, 0);
	} ZEND_HASH_FOREACH_END();
}

void brenvix_job_run(brenvix_gate *gate, zend_function *entry, zval *argv, zval *retval)
{
	volatile int result = FAILURE;   /* set across the guard's longjmp */
	zend_fcall_info fci = empty_fcall_info;
	zend_fcall_info_cache fcc;
	zval value;
	volatile bool bailed = false;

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
		brenvix_gate_raise(gate, BRENVIX_FAILED);
		result = FAILURE;
		bailed = true;
	} zend_end_try();

	if (result == SUCCESS && Z_TYPE(value) != IS_UNDEF) {
		/* a function returning by reference hands back its value */
		brenvix_copy_value(retval, Z_ISREF(value) ? Z_REFVAL(value) : &value, 1);
		zval_ptr_dtor(&value);
	}
	zend_fcall_info_args_clear(&fci, 1);
	brenvix_free_function(function);
	if (bailed) {
		brenvix_worker_restart();
	}
}
