#include "worker/worker.h"
#include "worker/environ.h"
#include "module/module.h"
#include "copy/copy.h"
#include "output/output.h"
#include "worker/process.h"
#include "runtime/runtime.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

/* What the worker needs to open its request again after a bailout, and its
 * own execution timer. */
struct brenvix_worker_state {
	void *server_context;
	zval configuration;   /* persistent copy, or undefined */
	bool own_ticks;       /* the tick list was set up here */
	bool timer_made;
	bool timer_armed;     /* set running since it was last disarmed */
	timer_t timer;
	zend_long timeout;    /* the worker's max_execution_time, seconds */
	volatile sig_atomic_t in_job;
	brenvix_gate *gate;
	brenvix_job *job;      /* the running job, for the interrupt function */
	char request_method[32];   /* the owner's, where the server needs one */
};

static thread_local brenvix_worker_state brenvix_worker;

/* --- max_execution_time ------------------------------------------------------
 * The thread-safe engine times a request with one timer of the whole process
 * (ITIMER_PROF), which is the owner's; since 8.3 it is built by default with
 * a timer of each thread's own instead (ZEND_MAX_EXECUTION_TIMERS, signal
 * SIGRTMIN, wall-clock time). A worker's request starts and ends with no
 * timeout of the engine's; its max_execution_time counts for each job from
 * the job's start. Where the engine has timers of each thread's own, the
 * job arms the worker thread's, as a plain request does (BRENVIX_ENGINE_TIMER),
 * and the engine's handler ends it; elsewhere, with the engine timer's
 * signal blocked, it arms a CPU timer of the worker thread's own whose signal
 * goes to that thread alone and does there what the engine's handler does. */

static int brenvix_timeout_signo;
static struct sigaction brenvix_timeout_previous;

/* The timer's signal, or the owner's (brenvix_worker_interrupt): a job
 * that was cancelled is then stopped by the interrupt function, in this
 * thread, at the job's next instruction boundary. */
static void brenvix_timeout_signal(int, siginfo_t *info, void *)
{
	if (!brenvix_worker.in_job) {
		return;
	}
	if (info->si_code != SI_TIMER) {
		brenvix_interrupt_raise();
		return;
	}
	EG(timeout_seconds) = brenvix_worker.timeout;
	brenvix_timed_out_set(true);
}

void brenvix_worker_interrupt(pthread_t thread)
{
	if (brenvix_timeout_signo) {
		pthread_kill(thread, brenvix_timeout_signo);
	}
}

/* --- cancelling a running job ------------------------------------------------
 * The owner marks the job under the gate's mutex and signals the worker
 * thread, whose handler raises the executor's interrupt; the engine then
 * calls the interrupt function, in the worker, which bails the job out
 * with no message when its mark is set. Every other call, in any thread,
 * is the previous function's alone. */

static void (*brenvix_interrupt_previous)(zend_execute_data *);

static void brenvix_interrupt(zend_execute_data *execute_data)
{
	if (brenvix_interrupt_previous) {
		brenvix_interrupt_previous(execute_data);
	}
	if (brenvix_worker.job && brenvix_job_stopping(brenvix_worker.job)) {
		zend_bailout();
	}
}

static void brenvix_interrupt_startup()
{
	brenvix_interrupt_previous = zend_interrupt_function;
	zend_interrupt_function = brenvix_interrupt;
}

static void brenvix_interrupt_shutdown()
{
	if (zend_interrupt_function == brenvix_interrupt) {
		zend_interrupt_function = brenvix_interrupt_previous;
	}
}

/* A signal the owner sent for a job that ended first goes with it,
 * before the next job starts: none of its calls (sleep(), poll()) is cut
 * short by it. The owner sent it before the job was done. */
static void brenvix_interrupt_drain()
{
	sigset_t set, previous;
	sigemptyset(&set);
	sigaddset(&set, brenvix_timeout_signo);
	pthread_sigmask(SIG_BLOCK, &set, &previous);
	struct timespec now = {0, 0};
	while (sigtimedwait(&set, nullptr, &now) > 0) {
	}
	pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool brenvix_worker_can_time()
{
	return BRENVIX_ENGINE_TIMER || brenvix_timeout_signo != 0;
}

/* A real-time signal nothing else in the process handles. */
static void brenvix_timeout_startup()
{
	for (int signo = SIGRTMIN + BRENVIX_ENGINE_TIMER_SIGNALS; signo <= SIGRTMAX; signo++) {
		struct sigaction current;
		if (sigaction(signo, nullptr, &current) != 0
			|| (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) {
			continue;
		}
		struct sigaction action;
		memset(&action, 0, sizeof(action));
		action.sa_sigaction = brenvix_timeout_signal;
		action.sa_flags = SA_RESTART | SA_SIGINFO;
		sigemptyset(&action.sa_mask);
		if (sigaction(signo, &action, &brenvix_timeout_previous) == 0) {
			brenvix_timeout_signo = signo;
		}
		return;
	}
}

static void brenvix_timeout_shutdown()
{
	if (brenvix_timeout_signo) {
		sigaction(brenvix_timeout_signo, &brenvix_timeout_previous, nullptr);
		brenvix_timeout_signo = 0;
	}
}

static void brenvix_timer_arm(zend_long seconds)
{
	if (BRENVIX_ENGINE_TIMER) {
		/* the engine's counts from here, and sets EG(timeout_seconds) for its message */
		if (seconds > 0) {
			zend_set_timeout(seconds, false);
			brenvix_worker.timer_armed = true;
		} else if (brenvix_worker.timer_armed) {
			zend_unset_timeout();
			brenvix_worker.timer_armed = false;
		}
		return;
	}
	/* no system call for the jobs of a worker without a limit */
	if (!brenvix_worker.timer_made || (seconds <= 0 && !brenvix_worker.timer_armed)) {
		return;
	}
	struct itimerspec spec;
	memset(&spec, 0, sizeof(spec));
	spec.it_value.tv_sec = seconds > 0 ? static_cast<time_t>(seconds) : 0;
	timer_settime(brenvix_worker.timer, 0, &spec, nullptr);
	brenvix_worker.timer_armed = seconds > 0;
}

/* The worker's max_execution_time, set by its configuration, set_time_limit()
 * or ini_set() and put back as its request ends; a job running restarts its
 * count, as the engine's request does. */
static ZEND_INI_MH(brenvix_worker_on_timeout)
{
	(void) entry;
	(void) mh_arg1;
	(void) mh_arg2;
	(void) mh_arg3;
	(void) stage;
	brenvix_worker.timeout = ZEND_STRTOL(ZSTR_VAL(new_value), nullptr, 10);
	if (brenvix_worker.in_job) {
		brenvix_timer_arm(brenvix_worker.timeout);
	}
	return SUCCESS;
}

static void brenvix_timer_create()
{
	brenvix_worker.timeout = EG(timeout_seconds);
	EG(timeout_seconds) = 0;
	brenvix_worker.in_job = 0;
	brenvix_worker.timer_made = false;
	brenvix_worker.timer_armed = false;

	/* the ini entries are this thread's own copies */
	auto *entry = static_cast<zend_ini_entry *>(
		zend_hash_str_find_ptr(EG(ini_directives), "max_execution_time", sizeof("max_execution_time") - 1));
	if (entry) {
		entry->on_modify = brenvix_worker_on_timeout;
	}
	if (BRENVIX_ENGINE_TIMER || !brenvix_timeout_signo) {
		return;
	}
	struct sigevent event;
	memset(&event, 0, sizeof(event));
	event.sigev_notify = SIGEV_THREAD_ID;
	event.sigev_signo = brenvix_timeout_signo;
	event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
	brenvix_worker.timer_made = timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &brenvix_worker.timer) == 0;
}

static void brenvix_timer_delete()
{
	if (brenvix_worker.timer_made) {
		timer_delete(brenvix_worker.timer);
		brenvix_worker.timer_made = false;
	}
}

/* The process's signals are the owner's, the process timer's too, which
 * every request start-up of the engine unblocks in the calling thread; the
 * module's signal alone reaches the worker, and the engine's timer's where
 * that is the thread's own (its handler tells its timer's from others). */
static void brenvix_signals_mask()
{
	sigset_t set;
	brenvix_worker_signals(&set);
	if (brenvix_timeout_signo) {
		sigdelset(&set, brenvix_timeout_signo);
	}
	if (BRENVIX_ENGINE_TIMER) {
		sigdelset(&set, SIGRTMIN);
	}
	pthread_sigmask(SIG_SETMASK, &set, nullptr);
}

/* false when the owner cancelled the job before it began: the owner's
 * signal came before in_job, or comes after this look */
static bool brenvix_job_begin(brenvix_job *job)
{
	brenvix_worker.job = job;
	brenvix_worker.in_job = 1;
	if (brenvix_job_stopping(job)) {
		return false;
	}
	brenvix_timer_arm(brenvix_worker.timeout);
	return true;
}

/* Also after a timeout the job did not reach: nothing of it is left for the next. */
static void brenvix_job_end()
{
	brenvix_worker.in_job = 0;
	brenvix_worker.job = nullptr;
	brenvix_timer_arm(0);
	EG(timeout_seconds) = 0;
	if (brenvix_timed_out()) {
		brenvix_timed_out_set(false);
	}
}

/* --- headers ------------------------------------------------------------------
 * A worker's request has no response: the SAPI's header hooks work on the
 * owner's. What a job or a module does with headers in a worker stays in
 * it: added headers are dropped, as the CLI drops them, and sending them
 * sends nothing, also while the request starts, before it is marked as one
 * without headers. */

static int (*brenvix_header_handler_previous)(sapi_header_struct *, sapi_header_op_enum, sapi_headers_struct *);
static int (*brenvix_send_headers_previous)(sapi_headers_struct *);
static void (*brenvix_send_header_previous)(sapi_header_struct *, void *);

/* Any thread's globals, read through its context. */
static bool brenvix_in_worker()
{
	return TSRMG_BULK(brenvix_globals_id, brenvix_globals_t *)->in_worker;
}

static int brenvix_header_handler(sapi_header_struct *header, sapi_header_op_enum op, sapi_headers_struct *headers)
{
	if (brenvix_in_worker()) {
		return 0;
	}
	return brenvix_header_handler_previous ? brenvix_header_handler_previous(header, op, headers) : SAPI_HEADER_ADD;
}

static int brenvix_send_headers(sapi_headers_struct *headers)
{
	if (brenvix_in_worker()) {
		return SAPI_HEADER_SENT_SUCCESSFULLY;
	}
	return brenvix_send_headers_previous(headers);
}

static void brenvix_send_header(sapi_header_struct *header, void *server_context)
{
	if (!brenvix_in_worker()) {
		brenvix_send_header_previous(header, server_context);
	}
}

/* Hooks the SAPI has none of stay unset: what the engine does without them is unchanged. */
static void brenvix_headers_startup()
{
	brenvix_header_handler_previous = sapi_module.header_handler;
	brenvix_send_headers_previous = sapi_module.send_headers;
	brenvix_send_header_previous = sapi_module.send_header;
	sapi_module.header_handler = brenvix_header_handler;
	if (brenvix_send_headers_previous) {
		sapi_module.send_headers = brenvix_send_headers;
	}
	if (brenvix_send_header_previous) {
		sapi_module.send_header = brenvix_send_header;
	}
}

static void brenvix_headers_shutdown()
{
	sapi_module.header_handler = brenvix_header_handler_previous;
	sapi_module.send_headers = brenvix_send_headers_previous;
	sapi_module.send_header = brenvix_send_header_previous;
}

void brenvix_worker_module_startup()
{
	brenvix_timeout_startup();
	brenvix_interrupt_startup();
	brenvix_environ_module_startup();
	brenvix_disabled_classes_startup();
	brenvix_headers_startup();
}

void brenvix_worker_module_shutdown()
{
	brenvix_headers_shutdown();
	brenvix_disabled_classes_shutdown();
	brenvix_interrupt_shutdown();
	brenvix_timeout_shutdown();
}

/* --- the worker's life -------------------------------------------------------- */

/* The creating thread's SAPI globals, read through its context. */
static sapi_globals_struct *brenvix_parent_sapi(void *parent)
{
	return static_cast<sapi_globals_struct *>((*static_cast<void ***>(parent))[TSRM_UNSHUFFLE_RSRC_ID(sapi_globals_id)]);
}

/* What the worker's request never does, whatever its configuration: it has
 * no response of its own, its output joins the owner's as it is, and the
 * process timer is the owner's. */
static void brenvix_request_contain()
{
	PG(expose_php) = 0;
	PG(auto_globals_jit) = 0;
	/* the start-up would arm the process timer with it */
	PG(max_input_time) = -1;
	/* a compressed stream, and a Content-Encoding for it, are the owner's to make */
	zend_string *name = zend_string_init("zlib.output_compression", sizeof("zlib.output_compression") - 1, 0);
	zend_alter_ini_entry_chars(name, "0", 1, ZEND_INI_SYSTEM, ZEND_INI_STAGE_ACTIVATE);
	zend_string_release(name);
}

/* The configuration is in force before the request starts, as a server's
 * per-directory settings are: what a module works out from its settings
 * as the request starts sees them. */
static void brenvix_request_start(zval *configuration)
{
	SG(server_context) = brenvix_worker.server_context;
	SG(request_info).no_headers = 1;
	/* What applying it reports is written as the request's output is, as
	 * it was when the configuration followed the start-up. The output layer
	 * asks what compiles or runs, which a thread's first start-up sets. */
	CG(in_compilation) = 0;
	EG(current_execute_data) = nullptr;
	php_output_activate();
	if (Z_TYPE_P(configuration) != IS_UNDEF) {
		brenvix_worker_configure(Z_ARRVAL_P(configuration));
	}
	brenvix_stack_limit_apply();
	brenvix_request_contain();
	brenvix_cache_guard();
	php_output_deactivate();

	php_request_startup();
	/* The caller's request body is the caller's: a job's php://input is
	 * empty, and the request's end drains nothing from the connection. */
	SG(post_read) = 1;
	brenvix_signals_mask();
	brenvix_environ_request_opened();

	PG(during_request_startup) = 0;
	SG(sapi_started) = 0;
	/* Headers are the worker's own and go nowhere: the session module and
	 * headers_sent() find none sent, as a request of the CLI before its
	 * first output, and sapi_send_headers() never sends them. */
	SG(request_info).no_headers = 1;

	/* Jobs are compiled elsewhere, so nothing here would ever arm the
	 * engine's just-in-time globals ($GLOBALS, $_SERVER, ...): make them all. */
	zend_string *name;
	ZEND_HASH_FOREACH_STR_KEY(CG(auto_globals), name) {
		zend_is_auto_global(name);
	} ZEND_HASH_FOREACH_END();
}


/* --- the bootstrap -------------------------------------------------------------
 * The runtime's own auto_prepend_file, named in its settings array (the
 * process's is never run in a worker), is included as the worker's request
 * opens, at start and after every bailout, as a plain request's prepend is
 * before its script: what it loads is there for every job. It goes through
 * the compiler the engine has, opcache's where it is loaded. */

static const char *brenvix_bootstrap_path()
{
	if (Z_TYPE(brenvix_worker.configuration) != IS_ARRAY) {
		return nullptr;
	}
	zval *path = zend_hash_str_find(Z_ARRVAL(brenvix_worker.configuration),
		"auto_prepend_file", sizeof("auto_prepend_file") - 1);
	return path && Z_TYPE_P(path) == IS_STRING && Z_STRLEN_P(path) > 0 ? Z_STRVAL_P(path) : nullptr;
}

/* false, with the failure noted as a job's is, when it failed: a parse
 * error, an uncaught exception, exit(), a fatal error */
static bool brenvix_bootstrap_run(const char *path, brenvix_failure *failure)
{
	zend_file_handle handle;
	volatile bool bailed = false;

	brenvix_fatal_forget();
	brenvix_file_handle_init(&handle, path);
	zend_try {
		zend_op_array *code = zend_compile_file(&handle, ZEND_REQUIRE);
		if (handle.opened_path) {
			zend_hash_add_empty_element(&EG(included_files), handle.opened_path);
		}
		brenvix_file_handle_compiled(&handle);
		if (code) {
			zend_execute(code, nullptr);
		}
		if (EG(exception) && !brenvix_is_exit(EG(exception))) {
			brenvix_failure_of_exception(failure, EG(exception));
		}
		if (code) {
			brenvix_file_code_free(code);
		} else if (EG(exception)) {
			/* a parse or compile error, thrown with no frame: reported as
			 * the engine reports it, which does not end the request */
			zend_exception_error(EG(exception), E_ERROR);
			zend_clear_exception();
		}
		/* with no frame left, the exception ends the request as a job's does */
		if (EG(exception)) {
			zend_throw_exception_internal(nullptr);
		}
		if (!code) {
			zend_bailout();
		}
	} zend_catch {
		bailed = true;
	} zend_end_try();
	brenvix_file_handle_done(&handle);
	if (bailed) {
		brenvix_failure_settle(failure);
	}
	return !bailed;
}

/* The request, opened with its bootstrap: false when that failed, the
 * request then being one that bailed out. */
static bool brenvix_request_open(zval *configuration, brenvix_failure *failure)
{
	brenvix_request_start(configuration);
	const char *path = brenvix_bootstrap_path();
	return !path || brenvix_bootstrap_run(path, failure);
}

/* The owner's request method, copied while the owner waits, where the
 * server asks for one as it registers the request's variables */
static void brenvix_request_method(const char *owner)
{
	if (BRENVIX_REQUEST_METHOD_NEEDED && owner && strlen(owner) < sizeof(brenvix_worker.request_method)) {
		strcpy(brenvix_worker.request_method, owner);
		SG(request_info).request_method = brenvix_worker.request_method;
	}
}

/* false when the bootstrap failed, its failure noted for the constructor */
static bool brenvix_worker_start(brenvix_runtime *runtime)
{
	runtime->child = ts_resource_ex(0, nullptr);
	ZEND_TSRMLS_CACHE_UPDATE();
	brenvix_worker.own_ticks = brenvix_thread_ticks_start();
	brenvix_signals_mask();
	brenvix_timer_create();
	brenvix_refuse_functions();
	brenvix_environ_start(runtime);

	brenvix_worker.gate = runtime->gate;
	brenvix_worker.job = nullptr;
	brenvix_worker.server_context = brenvix_parent_sapi(runtime->parent)->server_context;
	brenvix_request_method(brenvix_parent_sapi(runtime->parent)->request_info.request_method);
	BRENVIX_G(in_worker) = 1;
	/* the owner's persistent copy, the worker's from here on */
	ZVAL_COPY_VALUE(&brenvix_worker.configuration, &runtime->configuration);
	brenvix_failure_init(&runtime->bootstrap);
	return brenvix_request_open(&brenvix_worker.configuration, &runtime->bootstrap);
}

/* A bailout leaves the request's memory held by frames that will never
 * return, so the request is shut down and opened again, configured and
 * bootstrapped as at start-up. A bootstrap that fails now leaves the
 * runtime unusable: its request is opened once more, bare, and every
 * later job fails unrun. */
void brenvix_worker_restart()
{
	brenvix_job_end();
	brenvix_job_forget(false);
	php_request_shutdown(nullptr);
	brenvix_failure failure;
	brenvix_failure_init(&failure);
	if (!brenvix_request_open(&brenvix_worker.configuration, &failure)) {
		brenvix_gate_raise(brenvix_worker.gate, BRENVIX_UNLOADED);
		brenvix_job_forget(false);
		php_request_shutdown(nullptr);
		brenvix_request_start(&brenvix_worker.configuration);
	}
	brenvix_failure_clear(&failure);
}

/* A job that bails out fails alone: the request is opened again for the next.
 * One cancelled before it began never runs. */
static void brenvix_worker_job(brenvix_runtime *runtime, brenvix_job *job)
{
	EG(bailout) = nullptr;
	if (brenvix_gate_test(brenvix_worker.gate, BRENVIX_UNLOADED) || !brenvix_job_begin(job)) {
		job->failed = true;
		brenvix_job_end();
		return;
	}
	zend_try {
		brenvix_job_run(runtime, job);
	} zend_catch {
		/* out of memory while copying the job in or out: a failure too */
		brenvix_failure_settle(&job->failure);
		job->failed = true;
		brenvix_worker_restart();
	} zend_end_try();
	brenvix_job_end();
}

/* Jobs run one at a time, oldest first. A stop is obeyed once no job is left. */
static void brenvix_worker_serve(brenvix_runtime *runtime, brenvix_gate *gate)
{
	bool stopping = false;

	for (;;) {
		brenvix_job *job = brenvix_job_take(runtime, gate, &stopping);
		/* the owner joins a worker that stops, and takes its output then */
		brenvix_output_resume(job && job->waited, job && !job->waited ? job->holder : nullptr);
		if (!job) {
			brenvix_release_value(&runtime->retval);   /* the last job's result */
			return;
		}
		brenvix_worker_job(runtime, job);
		brenvix_output_pause();
		if (!job->waited) {
			brenvix_output_leave(job);
		}
		if (brenvix_job_finish(job) && brenvix_timeout_signo) {
			brenvix_interrupt_drain();
		}
	}
}

void *brenvix_worker_main(void *record)
{
	auto *runtime = static_cast<brenvix_runtime *>(record);
	/* the record's gate field is the owner's to change; the gate itself lives until the join */
	brenvix_gate *gate = runtime->gate;

	brenvix_output_start(runtime, gate);
	bool started = brenvix_worker_start(runtime);
	ZVAL_UNDEF(&runtime->retval);
	brenvix_output_pause();
	brenvix_gate_raise(gate, BRENVIX_STARTED);

	/* a worker whose bootstrap failed stops at once, and is joined */
	if (started) {
		brenvix_worker_serve(runtime, gate);
	}

	brenvix_gate_raise(gate, BRENVIX_STOPPED);
	brenvix_job_forget(true);
	php_request_shutdown(nullptr);
	brenvix_fatal_forget();
	brenvix_environ_stop();
	brenvix_worker_unconfigure();
	brenvix_release_value(&brenvix_worker.configuration);
	brenvix_timer_delete();
	if (brenvix_worker.own_ticks) {
		brenvix_thread_ticks_stop();
	}
	brenvix_strtod_thread_end();
	ts_free_thread();
	brenvix_own_functions_free();
	pthread_exit(nullptr);
}
