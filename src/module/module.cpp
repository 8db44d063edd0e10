#include "module/module.h"
#include "submit/submit.h"
#include "worker/worker.h"
#include "worker/environ.h"
#include "copy/copy.h"
#include "output/output.h"
#include "held/held.h"
#include "channel/channel.h"
#include "pool/pool.h"

#include <cstdlib>
#include <cstring>

ZEND_TSRMLS_CACHE_DEFINE()

ts_rsrc_id brenvix_globals_id;
zend_class_entry *brenvix_runtime_ce;
zend_class_entry *brenvix_exception_ce;
zend_string *brenvix_entry_name;

static zend_object_handlers brenvix_runtime_handlers;
static int (*brenvix_sapi_deactivate)();

/* The SAPI's deactivate hook belongs to the requests the SAPI runs; a
 * worker's request is the module's own and skips it. The calling thread's
 * globals are read through its context, which any request thread has,
 * whether or not this module's request start-up ran in it. */
static int brenvix_sapi_deactivate_unless_worker()
{
	if (TSRMG_BULK(brenvix_globals_id, brenvix_globals_t *)->in_worker) {
		return SUCCESS;
	}
	return brenvix_sapi_deactivate ? brenvix_sapi_deactivate() : SUCCESS;
}

static void brenvix_globals_ctor(void *globals)
{
	static_cast<brenvix_globals_t *>(globals)->in_worker = 0;
	static_cast<brenvix_globals_t *>(globals)->running = nullptr;
}

static void brenvix_running_add(brenvix_runtime *runtime)
{
	runtime->earlier = nullptr;
	runtime->later = BRENVIX_G(running);
	if (runtime->later) {
		runtime->later->earlier = runtime;
	}
	BRENVIX_G(running) = runtime;
}

static void brenvix_running_remove(brenvix_runtime *runtime)
{
	if (runtime->earlier) {
		runtime->earlier->later = runtime->later;
	} else if (BRENVIX_G(running) == runtime) {
		BRENVIX_G(running) = runtime->later;
	}
	if (runtime->later) {
		runtime->later->earlier = runtime->earlier;
	}
	runtime->earlier = runtime->later = nullptr;
}

/* The name of every function copy. Workers share it, so it is made a
 * permanent, never-counted string; the module owns and frees it. */
static zend_string *brenvix_entry_name_create()
{
	static const char name[] = "\\brenvix\\Runtime::enter";
	zend_string *s = zend_string_init(name, sizeof(name) - 1, 1);
	zend_string_hash_val(s);
	GC_ADD_FLAGS(s, BRENVIX_STR_SHARED);
	return s;
}

static zend_object *brenvix_runtime_create(zend_class_entry *ce)
{
	auto *runtime = static_cast<brenvix_runtime *>(
		ecalloc(1, sizeof(brenvix_runtime) + zend_object_properties_size(ce)));

	zend_object_std_init(&runtime->std, ce);
	runtime->std.handlers = &brenvix_runtime_handlers;

	/* Until its constructor has a worker running, a runtime is never
	 * started: an object made without the constructor is unusable and is
	 * freed without a stop or a join. */
	runtime->gate = brenvix_gate_create();
	runtime->state = runtime->gate ? BRENVIX_NEVER_STARTED : BRENVIX_BROKEN;
	runtime->parent = ts_resource_ex(0, nullptr);
	runtime->generation = brenvix_process_generation();
	ZVAL_UNDEF(&runtime->retval);
	ZVAL_UNDEF(&runtime->configuration);
	return &runtime->std;
}

/* Raises the stop, which the worker obeys once it has run every queued
 * job, and joins it. */
static void brenvix_runtime_stop(brenvix_runtime *runtime)
{
	brenvix_gate *gate = runtime->gate;

	brenvix_gate_raise(gate, BRENVIX_STOP);
	brenvix_pool_wake(runtime);
	brenvix_gate_await(gate, BRENVIX_STOPPED);
	brenvix_gate_raise(gate, BRENVIX_JOINED);
	pthread_join(runtime->thread, nullptr);
	brenvix_process_delist(runtime->node);
	runtime->node = nullptr;
	brenvix_running_remove(runtime);
}

/* A running runtime closed: its jobs have run, their output is written,
 * and its futures give their values still. */
void brenvix_runtime_closing(brenvix_runtime *runtime)
{
	brenvix_runtime_stop(runtime);
	runtime->state = BRENVIX_CLOSED;
	brenvix_jobs_forget(runtime, true);
	brenvix_kept_release(runtime);
	brenvix_output_release(runtime);
}

/* The worker and the gate go first, and the record says so: anything the
 * rest of the destruction runs finds a runtime that refuses every call.
 * Its queued jobs run first, and what they wrote is written in turn. */
static void brenvix_runtime_free(zend_object *object)
{
	brenvix_runtime *runtime = brenvix_runtime_from(object);
	brenvix_gate *gate = runtime->gate;
	bool joined = false;

	if (gate && brenvix_left_behind(runtime)) {
		brenvix_running_remove(runtime);
		brenvix_gate_abandon(gate);
	} else if (gate) {
		if (runtime->state == BRENVIX_RUNNING) {
			brenvix_runtime_stop(runtime);
		}
		joined = true;
		brenvix_gate_free(gate);
	}
	runtime->gate = nullptr;
	runtime->state = BRENVIX_BROKEN;
	brenvix_jobs_forget(runtime, joined);
	brenvix_kept_release(runtime);
	brenvix_output_release(runtime);
	brenvix_events_release(runtime);
	brenvix_release_value(&runtime->configuration);
	zend_object_std_dtor(object);
}

/* A runtime has no properties, as the engine's Closure has none: every
 * access to one throws. The properties table is not the standard one, so
 * nothing that writes into such tables (ArrayObject) takes it either. */
static ZEND_COLD void brenvix_no_properties()
{
	zend_throw_error(nullptr, "brenvix\\Runtime object cannot have properties");
}

static zval *brenvix_runtime_read_property(brenvix_object_arg, brenvix_member_arg, int, void **, zval *)
{
	brenvix_no_properties();
	return &EG(uninitialized_zval);
}

static brenvix_written brenvix_runtime_write_property(brenvix_object_arg, brenvix_member_arg, zval *, void **)
{
	brenvix_no_properties();
	return brenvix_nothing_written();
}

static zval *brenvix_runtime_get_property_ptr_ptr(brenvix_object_arg, brenvix_member_arg, int, void **)
{
	brenvix_no_properties();
	return nullptr;
}

/* property_exists() asks quietly (the engine's ZEND_PROPERTY_EXISTS) */
static int brenvix_runtime_has_property(brenvix_object_arg, brenvix_member_arg, int has_set_exists, void **)
{
	constexpr int exists = 2;
	if (has_set_exists != exists) {
		brenvix_no_properties();
	}
	return 0;
}

static void brenvix_runtime_unset_property(brenvix_object_arg, brenvix_member_arg, void **)
{
	brenvix_no_properties();
}

static HashTable *brenvix_runtime_get_properties(brenvix_object_arg object)
{
	return zend_std_get_properties(object);
}

static brenvix_runtime *brenvix_this(zend_execute_data *execute_data)
{
	return brenvix_runtime_from(Z_OBJ(EX(This)));
}

static PHP_METHOD(Runtime, __construct)
{
	brenvix_runtime *runtime = brenvix_this(execute_data);
	zval *configuration = nullptr;

	if (brenvix_left_behind(runtime) || (runtime->state == BRENVIX_BROKEN && runtime->gate)) {
		brenvix_throw("brenvix unusable");
		return;
	}
	if (!runtime->gate) {
		brenvix_throw("cannot create brenvix gate");
		return;
	}
	/* A runtime is started once; its worker's output may be being written */
	if (runtime->writing || runtime->state != BRENVIX_NEVER_STARTED) {
		brenvix_throw("brenvix already constructed");
		return;
	}
	if (zend_parse_parameters_ex(ZEND_PARSE_PARAMS_QUIET, ZEND_NUM_ARGS(), "|a", &configuration) != SUCCESS) {
		brenvix_throw("optional configuration array expected");
		return;
	}
	if (BRENVIX_G(in_worker)) {
		brenvix_throw("brenvixes cannot create brenvixes");
		return;
	}
	/* The worker reads its configuration from a persistent copy made here,
	 * each value already the text it is applied as. */
	if (configuration && !brenvix_configuration_build(&runtime->configuration, Z_ARRVAL_P(configuration))) {
		return;
	}
	runtime->inherited = brenvix_environ_capture();
	if (brenvix_thread_create(&runtime->thread, brenvix_worker_main, runtime) != 0) {
		brenvix_release_value(&runtime->configuration);
		brenvix_environ_release(runtime->inherited);
		runtime->inherited = nullptr;
		brenvix_throw("cannot create brenvix thread");
		return;
	}
	brenvix_output_await(runtime, BRENVIX_STARTED);
	if (!brenvix_runtime_bootstrapped(runtime)) {
		return;
	}
	runtime->node = brenvix_process_enlist(runtime->child,
		Z_TYPE(runtime->configuration) == IS_ARRAY ? Z_ARR(runtime->configuration) : nullptr, runtime->inherited);
	/* the worker owns the copies now */
	ZVAL_UNDEF(&runtime->configuration);
	runtime->inherited = nullptr;
	runtime->state = BRENVIX_RUNNING;
	brenvix_running_add(runtime);
	brenvix_output_write(runtime);
}

static PHP_METHOD(Runtime, close)
{
	brenvix_runtime *runtime = brenvix_this(execute_data);

	if (!brenvix_runtime_usable(runtime)) {
		brenvix_throw("brenvix unusable");
		return;
	}
	brenvix_runtime_closing(runtime);
	RETURN_NULL();
}

static PHP_METHOD(Runtime, events)
{
	brenvix_runtime *runtime = brenvix_this(execute_data);

	if (!brenvix_runtime_usable(runtime)) {
		brenvix_throw("brenvix unusable");
		return;
	}
	brenvix_events_stream(runtime, return_value);
}

static PHP_METHOD(Runtime, enter)
{
	brenvix_enter(brenvix_this(execute_data), execute_data, return_value);
}

static PHP_METHOD(Runtime, run)
{
	brenvix_run(brenvix_this(execute_data), execute_data, return_value);
}

/* The methods check their arguments themselves, with messages of their
 * own, and throw whenever a call is not what they declare. */
ZEND_BEGIN_ARG_INFO_EX(brenvix_runtime_construct, 0, 0, 0)
	BRENVIX_ARG_ARRAY(ini)
ZEND_END_ARG_INFO()

BRENVIX_BEGIN_RETURNS_ANY(brenvix_runtime_enter, 1)
	BRENVIX_ARG_CLOSURE(job)
	BRENVIX_ARG_ARRAY(args)
ZEND_END_ARG_INFO()

BRENVIX_BEGIN_RETURNS_OBJECT(brenvix_runtime_run, 1, brenvix\\Future)
	BRENVIX_ARG_CLOSURE(job)
	BRENVIX_ARG_ARRAY(args)
ZEND_END_ARG_INFO()

BRENVIX_BEGIN_RETURNS_VOID(brenvix_runtime_close)
	BRENVIX_ARGS_IGNORED()
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(brenvix_runtime_events, 0, 0, 0)
	BRENVIX_ARGS_IGNORED()
ZEND_END_ARG_INFO()

static const zend_function_entry brenvix_runtime_methods[] = {
	PHP_ME(Runtime, __construct, brenvix_runtime_construct, ZEND_ACC_PUBLIC)
	PHP_ME(Runtime, enter, brenvix_runtime_enter, ZEND_ACC_PUBLIC)
	PHP_ME(Runtime, run, brenvix_runtime_run, ZEND_ACC_PUBLIC)
	PHP_ME(Runtime, close, brenvix_runtime_close, ZEND_ACC_PUBLIC)
	PHP_ME(Runtime, events, brenvix_runtime_events, ZEND_ACC_PUBLIC)
	PHP_FE_END
};

static PHP_MINIT_FUNCTION(brenvix)
{
	ZEND_TSRMLS_CACHE_UPDATE();
	ts_allocate_id(&brenvix_globals_id, sizeof(brenvix_globals_t), brenvix_globals_ctor, nullptr);

	memcpy(&brenvix_runtime_handlers, zend_get_std_object_handlers(), sizeof(zend_object_handlers));
	brenvix_runtime_handlers.offset = XtOffsetOf(brenvix_runtime, std);
	brenvix_runtime_handlers.free_obj = brenvix_runtime_free;
	/* A copy would be an object without a record; refuse it as the engine
	 * refuses any object that cannot be cloned. */
	brenvix_runtime_handlers.clone_obj = nullptr;
	brenvix_runtime_handlers.read_property = brenvix_runtime_read_property;
	brenvix_runtime_handlers.write_property = brenvix_runtime_write_property;
	brenvix_runtime_handlers.get_property_ptr_ptr = brenvix_runtime_get_property_ptr_ptr;
	brenvix_runtime_handlers.has_property = brenvix_runtime_has_property;
	brenvix_runtime_handlers.unset_property = brenvix_runtime_unset_property;
	brenvix_runtime_handlers.get_properties = brenvix_runtime_get_properties;

	zend_class_entry ce;
	INIT_CLASS_ENTRY(ce, "brenvix\\Runtime", brenvix_runtime_methods);
	brenvix_runtime_ce = zend_register_internal_class(&ce);
	brenvix_runtime_ce->create_object = brenvix_runtime_create;
	brenvix_runtime_ce->ce_flags |= ZEND_ACC_FINAL;
	brenvix_class_not_serializable(brenvix_runtime_ce);
	brenvix_methods_check_own_arguments(brenvix_runtime_ce, true);
	brenvix_future_startup();
	brenvix_channel_startup();
	brenvix_pool_startup();

	INIT_CLASS_ENTRY(ce, "brenvix\\Exception", nullptr);
	brenvix_exception_ce = zend_register_internal_class_ex(&ce, zend_ce_error_exception);
	brenvix_names_shared(&brenvix_runtime_ce->function_table, brenvix_runtime_ce->name, true);
	brenvix_names_shared(&brenvix_exception_ce->function_table, brenvix_exception_ce->name, true);
	brenvix_names_shared(&brenvix_future_ce->function_table, brenvix_future_ce->name, true);
	brenvix_names_shared(&brenvix_channel_ce->function_table, brenvix_channel_ce->name, true);
	brenvix_names_shared(&brenvix_pool_ce->function_table, brenvix_pool_ce->name, true);

	brenvix_sapi_deactivate = sapi_module.deactivate;
	sapi_module.deactivate = brenvix_sapi_deactivate_unless_worker;
	brenvix_worker_module_startup();
	brenvix_output_module_startup();
	brenvix_process_startup();

	brenvix_entry_name = brenvix_entry_name_create();
	brenvix_failure_startup();
	brenvix_in_place_startup();
	return SUCCESS;
}

static PHP_MSHUTDOWN_FUNCTION(brenvix)
{
	brenvix_methods_check_own_arguments(brenvix_runtime_ce, false);
	brenvix_methods_check_own_arguments(brenvix_future_ce, false);
	brenvix_methods_check_own_arguments(brenvix_pool_ce, false);
	brenvix_names_shared(&brenvix_runtime_ce->function_table, brenvix_runtime_ce->name, false);
	brenvix_names_shared(&brenvix_exception_ce->function_table, brenvix_exception_ce->name, false);
	brenvix_names_shared(&brenvix_future_ce->function_table, brenvix_future_ce->name, false);
	brenvix_names_shared(&brenvix_channel_ce->function_table, brenvix_channel_ce->name, false);
	brenvix_channel_shutdown();
	brenvix_names_shared(&brenvix_pool_ce->function_table, brenvix_pool_ce->name, false);
	brenvix_output_module_shutdown();
	brenvix_worker_module_shutdown();
	brenvix_failure_shutdown();
	sapi_module.deactivate = brenvix_sapi_deactivate;
	free(brenvix_entry_name);
	brenvix_entry_name = nullptr;
	return SUCCESS;
}

static PHP_RINIT_FUNCTION(brenvix)
{
	ZEND_TSRMLS_CACHE_UPDATE();
	return SUCCESS;
}

/* Runtimes still running as their owner's request ends (held by statics,
 * or by objects only the engine's last clean-up frees) are closed while the
 * owner's output layer is open still: what their jobs and workers write
 * as they stop is written there, where the SAPI takes it, rather than by
 * the engine once the CLI has closed its standard output. */
static PHP_RSHUTDOWN_FUNCTION(brenvix)
{
	if (BRENVIX_G(in_worker)) {
		brenvix_channels_request_shutdown(ts_resource_ex(0, nullptr));
		brenvix_environ_request_shutdown();
		brenvix_holder_request_shutdown();
		return SUCCESS;
	}
	/* what waits on this request's channels, or its workers', fails first */
	brenvix_channels_request_shutdown(ts_resource_ex(0, nullptr));
	for (brenvix_runtime *runtime = BRENVIX_G(running); runtime; runtime = runtime->later) {
		if (!brenvix_left_behind(runtime)) {
			brenvix_channels_request_shutdown(runtime->child);
		}
	}
	/* a pool's members run what is left of its queue, its record writes their output */
	brenvix_pools_request_shutdown();
	while (brenvix_runtime *runtime = BRENVIX_G(running)) {
		if (brenvix_left_behind(runtime)) {
			brenvix_running_remove(runtime);
			continue;
		}
		/* no output handler of the script runs any more: one left by a
		 * bailout while it wrote is over */
		runtime->writing = false;
		zend_try {
			brenvix_runtime_closing(runtime);
		} zend_end_try();
	}
	brenvix_waiter_request_shutdown();
	brenvix_holder_request_shutdown();
	return SUCCESS;
}

static PHP_MINFO_FUNCTION(brenvix)
{
	php_info_print_table_start();
	php_info_print_table_header(2, "brenvix support", "enabled");
	php_info_print_table_row(2, "brenvix version", BRENVIX_VERSION);
	php_info_print_table_end();
}

zend_module_entry brenvix_module_entry = {
	STANDARD_MODULE_HEADER,
	"brenvix",
	nullptr,
	PHP_MINIT(brenvix),
	PHP_MSHUTDOWN(brenvix),
	PHP_RINIT(brenvix),
	PHP_RSHUTDOWN(brenvix),
	PHP_MINFO(brenvix),
	BRENVIX_VERSION,
	STANDARD_MODULE_PROPERTIES
};

ZEND_GET_MODULE(brenvix)
