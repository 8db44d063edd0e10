#include "worker/worker.h"
#include "copy/copy.h"

/* What a bailout out of a job's call leaves behind and must be put back. */
struct brenvix_job_state {
	zend_execute_data *frame;
	zend_vm_stack stack;
	zval *stack_top;
	zval *stack_end;
	int error_reporting;
};

static void brenvix_job_save(brenvix_job_state *state)
{
	state->frame = EG(current_execute_data);
	state->stack = EG(vm_stack);
	state->stack_top = EG(vm_stack_top);
	state->stack_end = EG(vm_stack_end);
	state->error_reporting = EG(error_reporting);
}

/* The frames of the call are dead: drop the stack pages they took, the
 * exception they left pending and the output buffers they opened, so that
 * the next job starts as on a fresh call. */
static void brenvix_job_recover(const brenvix_job_state *state)
{
	EG(current_execute_data) = state->frame;
	while (EG(vm_stack) != state->stack) {
		zend_vm_stack page = EG(vm_stack);
		EG(vm_stack) = page->prev;
		efree(page);
	}
	EG(vm_stack_top) = state->stack_top;
	EG(vm_stack_end) = state->stack_end;
	EG(error_reporting) = state->error_reporting;
	if (EG(exception)) {
		zend_clear_exception();
	}
	php_output_end_all();
	brenvix_collector_resume();
}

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
	int result = FAILURE;
	zend_fcall_info fci = empty_fcall_info;
	zend_fcall_info_cache fcc;
	zval value;
	brenvix_job_state state;

	fci.size = sizeof(zend_fcall_info);
	fci.retval = &value;
	zend_op_array *function = brenvix_copy_function(&entry->op_array);
	brenvix_fcc_init(&fcc, reinterpret_cast<zend_function *>(function));
	if (Z_TYPE_P(argv) != IS_UNDEF) {
		brenvix_job_args(&fci, argv);
	}
	ZVAL_UNDEF(&value);
	brenvix_job_save(&state);

	zend_try {
		result = zend_call_function(&fci, &fcc);
	} zend_catch {
		brenvix_job_recover(&state);
		brenvix_gate_raise(gate, BRENVIX_FAILED);
		result = FAILURE;
	} zend_end_try();

	if (result == SUCCESS && Z_TYPE(value) != IS_UNDEF) {
		/* a function returning by reference hands back its value */
		brenvix_copy_value(retval, Z_ISREF(value) ? Z_REFVAL(value) : &value, 1);
		zval_ptr_dtor(&value);
	}
	zend_fcall_info_args_clear(&fci, 1);
	brenvix_free_function(function);
}
