#include "worker/worker.h"
#include "module/module.h"

/* The creating thread's SAPI globals, read through its context. */
static sapi_globals_struct *brenvix_parent_sapi(void *parent)
{
	return static_cast<sapi_globals_struct *>((*static_cast<void ***>(parent))[TSRM_UNSHUFFLE_RSRC_ID(sapi_globals_id)]);
}

static void brenvix_worker_start(brenvix_runtime *runtime)
{
	runtime->child = ts_resource_ex(0, nullptr);
	ZEND_TSRMLS_CACHE_UPDATE();

	SG(server_context) = brenvix_parent_sapi(runtime->parent)->server_context;
	BRENVIX_G(in_worker) = 1;
	PG(expose_php) = 0;
	PG(auto_globals_jit) = 0;

	php_request_startup();

	PG(during_request_startup) = 0;
	SG(sapi_started) = 0;
	SG(headers_sent) = 1;
	SG(request_info).no_headers = 1;

	if (Z_TYPE(runtime->configuration) != IS_UNDEF) {
		brenvix_worker_configure(Z_ARRVAL(runtime->configuration));
	}
}

static void brenvix_worker_serve(brenvix_runtime *runtime)
{
	brenvix_gate *gate = runtime->gate;

	for (;;) {
		int32_t found = brenvix_gate_await(gate, BRENVIX_WORK);
		if (found & BRENVIX_STOP) {
			brenvix_gate_raise(gate, BRENVIX_RETURNED);
			return;
		}
		EG(bailout) = nullptr;
		zend_try {
			brenvix_job_run(gate, runtime->entry, &runtime->argv, &runtime->retval);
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
	ts_free_thread();
	pthread_exit(nullptr);
}
