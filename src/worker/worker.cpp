#include "worker/worker.h"
#include "module/module.h"
#include "copy/copy.h"

/* What the worker needs to open its request again after a bailout. */
struct brenvix_worker_state {
	void *server_context;
	zval configuration;   /* persistent copy, or undefined */
	bool own_ticks;       /* the tick list was set up here */
};

static thread_local brenvix_worker_state brenvix_worker;

/* The creating thread's SAPI globals, read through its context. */
static sapi_globals_struct *brenvix_parent_sapi(void *parent)
{
	return static_cast<sapi_globals_struct *>((*static_cast<void ***>(parent))[TSRM_UNSHUFFLE_RSRC_ID(sapi_globals_id)]);
}

static void brenvix_request_open(zval *configuration)
{
	SG(server_context) = brenvix_worker.server_context;
	PG(expose_php) = 0;
	PG(auto_globals_jit) = 0;

	php_request_startup();

	PG(during_request_startup) = 0;
	SG(sapi_started) = 0;
	SG(headers_sent) = 1;
	SG(request_info).no_headers = 1;

	/* Jobs are compiled elsewhere, so nothing here would ever arm the
	 * engine's just-in-time globals ($GLOBALS, $_SERVER, ...): make them all. */
	zend_string *name;
	ZEND_HASH_FOREACH_STR_KEY(CG(auto_globals), name) {
		zend_is_auto_global(name);
	} ZEND_HASH_FOREACH_END();

	if (Z_TYPE_P(configuration) != IS_UNDEF) {
		brenvix_worker_configure(Z_ARRVAL_P(configuration));
	}
}

static void brenvix_worker_start(brenvix_runtime *runtime)
{
	runtime->child = ts_resource_ex(0, nullptr);
	ZEND_TSRMLS_CACHE_UPDATE();
	brenvix_worker.own_ticks = brenvix_thread_ticks_start();

	brenvix_worker.server_context = brenvix_parent_sapi(runtime->parent)->server_context;
	BRENVIX_G(in_worker) = 1;
	/* kept for a request opened again; the owner's array is read in place */
	ZVAL_UNDEF(&brenvix_worker.configuration);
	if (Z_TYPE(runtime->configuration) != IS_UNDEF) {
		brenvix_copy_value(&brenvix_worker.configuration, &runtime->configuration, 1);
	}
	brenvix_request_open(&runtime->configuration);
}

/* A bailout leaves the request's memory held by frames that will never
 * return, so the request is shut down and opened again, configured as
 * at start-up. */
void brenvix_worker_restart()
{
	php_request_shutdown(nullptr);
	brenvix_request_open(&brenvix_worker.configuration);
}

static void brenvix_worker_serve(brenvix_runtime *runtime)
{
	brenvix_gate *gate = runtime->gate;

	for (;;) {
		int32_t found = brenvix_gate_await(gate, BRENVIX_WORK);
		if (found & BRENVIX_STOP) {
			brenvix_release_value(&runtime->retval);   /* the last job's result */
			brenvix_gate_raise(gate, BRENVIX_RETURNED);
			return;
		}
		EG(bailout) = nullptr;
		zend_try {
			brenvix_job_run(gate, runtime->entry, &runtime->argv, &runtime->retval);
		} zend_catch {
			/* out of memory while copying the job in or out: a failure too */
			brenvix_gate_raise(gate, BRENVIX_FAILED);
			brenvix_worker_restart();
		} zend_end_try();
		brenvix_gate_raise(gate, BRENVIX_RETURNED);
	}
}

void *brenvix_worker_main(void *record)
{
	auto *runtime = static_cast<brenvix_runtime *>(record);

	brenvix_worker_start(runtime);
	brenvix_gate_raise(runtime->gate, BRENVIX_STARTED);
	ZVAL_UNDEF(&runtime->retval);

	brenvix_worker_serve(runtime);

	brenvix_gate_raise(runtime->gate, BRENVIX_STOPPED);
	php_request_shutdown(nullptr);
	brenvix_worker_unconfigure();
	brenvix_release_value(&brenvix_worker.configuration);
	if (brenvix_worker.own_ticks) {
		brenvix_thread_ticks_stop();
	}
	ts_free_thread();
	pthread_exit(nullptr);
}
