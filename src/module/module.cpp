#include "module/module.h"
#include "submit/submit.h"
#include "worker/worker.h"

#include <cstdlib>
#include <cstring>

ZEND_TSRMLS_CACHE_DEFINE()

ts_rsrc_id brenvix_globals_id;
zend_class_entry *brenvix_runtime_ce;
zend_class_entry *brenvix_exception_ce;
zend_string *brenvix_entry_name;

static zend_object_handlers brenvix_runtime_handlers;
static int (*brenvix_sapi_deactivate)();

static void brenvix_globals_ctor(void *globals)
{
	static_cast<brenvix_globals_t *>(globals)->in_worker = 0;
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

static void brenvix_stop(brenvix_runtime *runtime)
{
	brenvix_gate_raise(runtime->gate, BRENVIX_STOP);
	brenvix_gate_await(runtime->gate, BRENVIX_STOPPED);
}

static void brenvix_join(brenvix_runtime *runtime)
{
	pthread_join(runtime->thread, nullptr);
}

static zend_object *brenvix_runtime_create(zend_class_entry *ce)
{
	auto *runtime = static_cast<brenvix_runtime *>(
		ecalloc(1, sizeof(brenvix_runtime) + zend_object_properties_size(ce)));

	zend_object_std_init(&runtime->std, ce);
	runtime->std.handlers = &brenvix_runtime_handlers;

	/* Until its constructor has a worker running, a runtime is failed:
	 * an object made without the constructor is unusable and is freed
	 * without a stop or a join. */
	runtime->gate = brenvix_gate_create();
	if (runtime->gate) {
		brenvix_gate_raise(runtime->gate, BRENVIX_FAILED);
	}
	runtime->parent = ts_resource_ex(0, nullptr);
	ZVAL_UNDEF(&runtime->retval);
	ZVAL_UNDEF(&runtime->configuration);
	return &runtime->std;
}

static void brenvix_runtime_free(zend_object *object)
{
	brenvix_runtime *runtime = brenvix_runtime_from(object);

	if (runtime->gate) {
		if (!brenvix_gate_test(runtime->gate, BRENVIX_DEAD)) {
			brenvix_stop(runtime);
			brenvix_join(runtime);
		}
		brenvix_gate_free(runtime->gate);
	}
	zend_object_std_dtor(object);
}

static brenvix_runtime *brenvix_this(zend_execute_data *execute_data)
{
	return brenvix_runtime_from(Z_OBJ(EX(This)));
}

static PHP_METHOD(Runtime, __construct)
{
	brenvix_runtime *runtime = brenvix_this(execute_data);
	zval *configuration = nullptr;

	if (!runtime->gate) {
		brenvix_throw("cannot create brenvix gate");
		return;
	}
	/* A runtime whose worker was started is not failed; it is never started twice. */
	if (!brenvix_gate_test(runtime->gate, BRENVIX_FAILED)) {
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
	if (configuration) {
		ZVAL_COPY_VALUE(&runtime->configuration, configuration);
	}
	if (pthread_create(&runtime->thread, nullptr, brenvix_worker_main, runtime) != 0) {
		ZVAL_UNDEF(&runtime->configuration);
		brenvix_throw("cannot create brenvix thread");
		return;
	}
	brenvix_gate_await(runtime->gate, BRENVIX_STARTED);
	/* The array is the caller's; nothing reads it after start-up. */
	ZVAL_UNDEF(&runtime->configuration);
	brenvix_gate_clear(runtime->gate, BRENVIX_FAILED);
}

static PHP_METHOD(Runtime, close)
{
	brenvix_runtime *runtime = brenvix_this(execute_data);

	if (!runtime->gate || brenvix_gate_test(runtime->gate, BRENVIX_DEAD)) {
		brenvix_throw("brenvix unusable");
		return;
	}
	brenvix_stop(runtime);
	brenvix_gate_raise(runtime->gate, BRENVIX_JOINED);
	brenvix_join(runtime);
	RETURN_NULL();
}

static PHP_METHOD(Runtime, enter)
{
	brenvix_enter(brenvix_this(execute_data), execute_data, return_value);
}

static const zend_function_entry brenvix_runtime_methods[] = {
	PHP_ME(Runtime, __construct, nullptr, ZEND_ACC_PUBLIC)
	PHP_ME(Runtime, enter, nullptr, ZEND_ACC_PUBLIC)
	PHP_ME(Runtime, close, nullptr, ZEND_ACC_PUBLIC)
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

	zend_class_entry ce;
	INIT_CLASS_ENTRY(ce, "brenvix\\Runtime", brenvix_runtime_methods);
	brenvix_runtime_ce = zend_register_internal_class(&ce);
	brenvix_runtime_ce->create_object = brenvix_runtime_create;
	brenvix_runtime_ce->ce_flags |= ZEND_ACC_FINAL;
	brenvix_runtime_ce->serialize = zend_class_serialize_deny;
	brenvix_runtime_ce->unserialize = zend_class_unserialize_deny;

	INIT_CLASS_ENTRY(ce, "brenvix\\Exception", nullptr);
	brenvix_exception_ce = zend_register_internal_class_ex(&ce, zend_ce_error_exception);

	brenvix_sapi_deactivate = sapi_module.deactivate;
	sapi_module.deactivate = nullptr;

	brenvix_entry_name = brenvix_entry_name_create();
	return SUCCESS;
}

static PHP_MSHUTDOWN_FUNCTION(brenvix)
{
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
	nullptr,
	PHP_MINFO(brenvix),
	BRENVIX_VERSION,
	STANDARD_MODULE_PROPERTIES
};

ZEND_GET_MODULE(brenvix)
