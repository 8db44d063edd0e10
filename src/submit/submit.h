/* The caller's side of enter(): validation of a job and its hand-over. */
#ifndef BRENVIX_SUBMIT_H
#define BRENVIX_SUBMIT_H

#include "module/module.h"

/* Body of brenvix\Runtime::enter(Closure $entry [, array $argv]). */
void brenvix_enter(brenvix_runtime *runtime, zend_execute_data *execute_data, zval *return_value);

/* Body of brenvix\Runtime::run(): a job of the call's arguments, checked
 * as enter() checks them, or null with an exception thrown. */
brenvix_job *brenvix_job_of_call(brenvix_runtime *runtime, zend_execute_data *execute_data, bool waited);
/* A done or cancelled job's result, copied, or its failure thrown */
void brenvix_job_value(brenvix_runtime *runtime, brenvix_job *job, zval *return_value);

/* In the owner, once the worker is gone: lets go of the kept code. */
void brenvix_kept_release(brenvix_runtime *runtime);
/* A hold on a function's code, in the owner, and its end */
void brenvix_code_hold(zend_op_array *held, const zend_op_array *function);
void brenvix_code_let_go(zend_op_array *held);

#endif
