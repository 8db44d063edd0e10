/* The caller's side of enter(): validation of a job and its hand-over. */
#ifndef BRENVIX_SUBMIT_H
#define BRENVIX_SUBMIT_H

#include "module/module.h"

/* Body of brenvix\Runtime::enter(Closure $entry [, array $argv]). */
void brenvix_enter(brenvix_runtime *runtime, zend_execute_data *execute_data, zval *return_value);

/* In the owner, once the worker is gone: lets go of the kept code. */
void brenvix_kept_release(brenvix_runtime *runtime);

#endif
