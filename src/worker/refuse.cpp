#include "worker/worker.h"

/* Functions that change what the whole process shares (its signals, its
 * children, its modules, ...): a job cannot call them. Internal functions
 * are each thread's own copies, so the worker's are changed alone; a call
 * warns and gives null, as a disabled function does. */

static const char *const brenvix_refused_names[] = {
	/* The process's signals: their dispositions, masks, waits and alarm are
	 * the owner's; a worker blocks every signal the process can be sent.
	 * pcntl_signal_dispatch(), pcntl_async_signals() and
	 * pcntl_signal_get_handler() touch the worker's request alone. Its
	 * children, its image and its identity: a fork copies one thread, exec
	 * and the set* calls change every thread, wait reaps the owner's
	 * children. A module loaded by dl() would be unloaded at the worker's
	 * request end while the thread still holds its globals. */
	"pcntl_signal",
	"pcntl_sigprocmask",
	"pcntl_sigwaitinfo",
	"pcntl_sigtimedwait",
	"pcntl_alarm",
	"pcntl_fork",
	"pcntl_exec",
	"pcntl_wait",
	"pcntl_waitpid",
	"pcntl_unshare",
	"pcntl_setpriority",
	"posix_setsid",
	"posix_setpgid",
	"posix_setuid",
	"posix_seteuid",
	"posix_setgid",
	"posix_setegid",
	"posix_initgroups",
	"posix_setrlimit",
	"dl",
	/* the environment: the owner's request's, which its server keeps and
	 * the owner's getenv() reads (putenv() and umask() have a worker's own
	 * handling, in environ.cpp) */
	"apache_setenv",
	nullptr
};

static ZEND_NAMED_FUNCTION(brenvix_refused)
{
	if (!brenvix_arguments_admitted(execute_data)) {
		return;
	}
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
			brenvix_return_admits_null(&function->internal_function);
		}
	}
}
