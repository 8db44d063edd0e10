#include "worker/worker.h"

/* Functions that change what the whole process shares (its signals, its
 * children, its modules, ...): a job cannot call them. Internal functions
 * are each thread's own copies, so the worker's are changed alone; a call
 * warns and gives null, as a disabled function does. */

static const char *const brenvix_refused_names[] = {
	/* the environment: the owner's request's, which its server keeps and
	 * the owner's getenv() reads (putenv() and umask() have a worker's own
	 * handling, in environ.cpp) */
	"apache_setenv",
	nullptr
};

static ZEND_NAMED_FUNCTION(brenvix_refused)
{
	zend_error(E_WARNING, "%s() cannot be used in a brenvix job", get_active_function_name());
	RETURN_NULL();
}

/* At the worker thread's start: its function table lives as long as it. */
void brenvix_refuse_functions()
{
	for (const char *const *name = brenvix_refused_names; *name; name++) {
		auto *function = static_cast<zend_function *>(zend_hash_str_find_ptr(CG(function_table), *name, strlen(*name)));
		if (function && function->type == ZEND_INTERNAL_FUNCTION) {
			function->internal_function.handler = brenvix_refused;
		}
	}
}
