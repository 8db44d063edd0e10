#include "worker/worker.h"

/* Functions that change what the whole process shares (its signals, its
 * children, its modules, ...): a job cannot call them. The worker's table
 * holds stand-ins of its own (brenvix_function_stand_in); a call warns and
 * gives null, as a disabled function does. */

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
	/* opcache's shared memory: a restart would free the code the owner
	 * runs, and an invalidated script is the owner's to recompile */
	"opcache_reset",
	"opcache_invalidate",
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

/* --- the worker's own function records -------------------------------------- */

/* A record of the worker's own, in its table in place of the process's
 * shared one, with its own argument information where that is changed. */
struct brenvix_own_record {
	zend_function function;
	zend_internal_arg_info *arg_info;   /* the block, return type first, or nullptr */
	brenvix_own_record *next;
};

static thread_local brenvix_own_record *brenvix_own_records;

/* The worker's own copy of a shared record's argument information: its
 * return type first, then each argument's and the variadic one's. Names
 * and types are the shared record's, as long-lived. */
static zend_internal_arg_info *brenvix_arg_info_copy(zend_internal_function *function)
{
	uint32_t count = function->num_args + 1 + ((function->fn_flags & ZEND_ACC_VARIADIC) ? 1 : 0);
	auto *block = static_cast<zend_internal_arg_info *>(pemalloc(count * sizeof(zend_internal_arg_info), 1));
	memcpy(block, function->arg_info - 1, count * sizeof(zend_internal_arg_info));
	function->arg_info = block + 1;
	return block;
}

/* The record of name in this thread's table that the worker may change:
 * before 8.3 the table's own copy; since, a copy of the shared record put
 * in the table's bucket (its run-time cache, a slot of each thread's map,
 * is this thread's still), kept until the thread has gone. */
static zend_internal_function *brenvix_function_own(const char *name)
{
	zval *found = zend_hash_str_find(CG(function_table), name, strlen(name));
	auto *function = found ? static_cast<zend_function *>(Z_PTR_P(found)) : nullptr;
	if (!function || function->type != ZEND_INTERNAL_FUNCTION) {
		return nullptr;
	}
	if (!BRENVIX_FUNCTIONS_SHARED) {
		return &function->internal_function;
	}
	for (brenvix_own_record *record = brenvix_own_records; record; record = record->next) {
		if (&record->function == function) {
			return &record->function.internal_function;
		}
	}
	auto *record = static_cast<brenvix_own_record *>(pecalloc(1, sizeof(brenvix_own_record), 1));
	memcpy(&record->function, function, sizeof(zend_internal_function));
	if ((function->common.fn_flags & ZEND_ACC_HAS_RETURN_TYPE) && function->common.arg_info) {
		record->arg_info = brenvix_arg_info_copy(&record->function.internal_function);
	}
	record->next = brenvix_own_records;
	brenvix_own_records = record;
	Z_PTR_P(found) = &record->function;
	return &record->function.internal_function;
}

/* After the engine's teardown of the thread, which destroys none of them */
void brenvix_own_functions_free()
{
	while (brenvix_own_records) {
		brenvix_own_record *record = brenvix_own_records;
		brenvix_own_records = record->next;
		if (record->arg_info) {
			pefree(record->arg_info, 1);
		}
		pefree(record, 1);
	}
}

/* Gives the worker's function name the handler, and a result that admits
 * null; false where the thread has no internal function of that name. */
bool brenvix_function_stand_in(const char *name, brenvix_handler handler)
{
	zend_internal_function *function = brenvix_function_own(name);
	if (!function) {
		return false;
	}
	function->handler = handler;
	brenvix_return_admits_null(function);
	return true;
}

/* --- opcache's restarts ------------------------------------------------------
 * Opcache carries out a pending restart of its shared memory as a request
 * opens, once no other process holds it: its check cannot see the other
 * requests of its own process, so it would free the code the owner runs.
 * A worker's request opens without the cache while a restart is pending
 * or under way, as asked of opcache_get_status() just before it opens. */

/* the thread's copy of its record, as at the thread's start */
static thread_local zend_internal_function brenvix_cache_status;

/* opcache_get_status(false), called as from a script under opcache's
 * restricted path: false where opcache gives no status */
static bool brenvix_cache_status_get(zval *status)
{
	zval frame[ZEND_CALL_FRAME_SLOT + 1];
	auto *call = reinterpret_cast<zend_execute_data *>(frame);
	memset(call, 0, sizeof(zend_execute_data));
	call->func = reinterpret_cast<zend_function *>(&brenvix_cache_status);
	ZEND_CALL_NUM_ARGS(call) = 1;
	ZVAL_FALSE(ZEND_CALL_ARG(call, 1));

	const char *restricted = zend_ini_string_ex(const_cast<char *>("opcache.restrict_api"),
		sizeof("opcache.restrict_api") - 1, 0, nullptr);
	char *path = SG(request_info).path_translated;
	zend_execute_data *current = EG(current_execute_data);
	if (restricted && *restricted) {
		SG(request_info).path_translated = const_cast<char *>(restricted);
	}
	EG(current_execute_data) = call;
	ZVAL_NULL(status);
	brenvix_cache_status.handler(call, status);
	EG(current_execute_data) = current;
	SG(request_info).path_translated = path;
	return Z_TYPE_P(status) == IS_ARRAY;
}

static bool brenvix_status_true(zval *status, const char *key, size_t length)
{
	zval *value = zend_hash_str_find(Z_ARRVAL_P(status), key, length);
	return value && Z_TYPE_P(value) == IS_TRUE;
}

/* The request about to open opens without the cache, and its end puts the
 * setting back: opcache's start-up then does nothing in it, and its files
 * are compiled for it alone. */
void brenvix_cache_off()
{
	zend_string *name = zend_string_init("opcache.enable", sizeof("opcache.enable") - 1, 0);
	zend_alter_ini_entry_chars(name, "0", 1, ZEND_INI_SYSTEM, ZEND_INI_STAGE_ACTIVATE);
	zend_string_release(name);
}

/* Before the worker's request opens, its settings applied */
void brenvix_cache_guard()
{
	zval status;
	if (!brenvix_cache_status.handler || !BRENVIX_INI_BOOL("opcache.enable") || !brenvix_cache_status_get(&status)) {
		return;
	}
	bool restarting = brenvix_status_true(&status, "restart_pending", sizeof("restart_pending") - 1)
		|| brenvix_status_true(&status, "restart_in_progress", sizeof("restart_in_progress") - 1);
	zval_ptr_dtor(&status);
	if (restarting) {
		brenvix_cache_off();
	}
}

/* At the worker thread's start: its function table lives as long as it.
 * Opcache's status is found before any setting can disable it. */
void brenvix_refuse_functions()
{
	zval *status = zend_hash_str_find(CG(function_table), "opcache_get_status", sizeof("opcache_get_status") - 1);
	if (status && static_cast<zend_function *>(Z_PTR_P(status))->type == ZEND_INTERNAL_FUNCTION) {
		memcpy(&brenvix_cache_status, Z_PTR_P(status), sizeof(zend_internal_function));
	}
	for (const char *const *name = brenvix_refused_names; *name; name++) {
		brenvix_function_stand_in(*name, brenvix_refused);
	}
}
