#include "worker/worker.h"
#include "module/module.h"
#include "copy/copy.h"

#include <cstdlib>
#include <cstring>

static bool brenvix_is(const zend_string *key, const char *literal, size_t length)
{
	return ZSTR_LEN(key) == length && zend_binary_strcasecmp(ZSTR_VAL(key), ZSTR_LEN(key), literal, length) == 0;
}

#define BRENVIX_IS(key, literal) brenvix_is(key, literal, sizeof(literal) - 1)

static bool brenvix_is_list(const zend_string *key)
{
	return BRENVIX_IS(key, "disable_functions") || BRENVIX_IS(key, "disable_classes");
}

/* --- the configuration as the worker applies it ---------------------------- */

/* The text of an ini value, or nullptr where the value is ignored. */
static zend_string *brenvix_ini_text(zval *value)
{
	switch (Z_TYPE_P(value)) {
		case IS_FALSE:
		case IS_TRUE:
		case IS_LONG:
		case IS_DOUBLE:
		case IS_STRING:
			return zval_get_string(value);
		default:
			return nullptr;
	}
}

/* A disable list: a string as it is, an array by its strings alone. */
static bool brenvix_list_value(zval *dest, zval *value)
{
	if (Z_TYPE_P(value) == IS_STRING) {
		ZVAL_COPY(dest, value);
		return true;
	}
	if (Z_TYPE_P(value) != IS_ARRAY) {
		return false;
	}
	zval *name;
	array_init(dest);
	ZEND_HASH_FOREACH_VAL(Z_ARRVAL_P(value), name) {
		if (Z_TYPE_P(name) == IS_STRING) {
			Z_TRY_ADDREF_P(name);
			zend_hash_next_index_insert_new(Z_ARRVAL_P(dest), name);
		}
	} ZEND_HASH_FOREACH_END();
	return true;
}

/* Does a disable list name anything? Blanks and empty pieces name nothing. */
static bool brenvix_list_names(zval *list)
{
	if (Z_TYPE_P(list) == IS_ARRAY) {
		zval *name;
		ZEND_HASH_FOREACH_VAL(Z_ARRVAL_P(list), name) {
			if (Z_STRLEN_P(name) > 0) {
				return true;
			}
		} ZEND_HASH_FOREACH_END();
		return false;
	}
	for (size_t i = 0; i < Z_STRLEN_P(list); i++) {
		if (Z_STRVAL_P(list)[i] != ',') {
			return true;
		}
	}
	return false;
}

/* In the owner: the constructor's array as the worker applies it, at start-up
 * and again after every bailout. Only what is applied is kept: each ini
 * setting by its text, made here, as the owner prints the value, so no
 * setting the worker applies changes how another reads; each disable list
 * by its names. The table is built in this request and copied whole into
 * one persistent block, so a bailout leaves nothing behind. */
bool brenvix_configuration_build(zval *dest, HashTable *source)
{
	zend_string *name;
	zval *value, normal, entry;

	array_init(&normal);
	ZEND_HASH_FOREACH_STR_KEY_VAL(source, name, value) {
		/* a list gives no names: integer keys are skipped */
		if (!name || BRENVIX_IS(name, "extension") || BRENVIX_IS(name, "zend_extension")) {
			continue;
		}
		if (brenvix_is_list(name)) {
			if (brenvix_list_value(&entry, value)) {
				zend_hash_add_new(Z_ARRVAL(normal), name, &entry);
			}
			continue;
		}
		zend_string *text = brenvix_ini_text(value);
		if (!text) {
			continue;
		}
		if (zend_string_equals_literal(name, "max_execution_time") && ZEND_STRTOL(ZSTR_VAL(text), nullptr, 10) > 0
			&& !brenvix_worker_can_time()) {
			zend_string_release(text);
			zval_ptr_dtor(&normal);
			brenvix_throw("brenvix cannot limit the execution time of a worker here");
			return false;
		}
		ZVAL_STR(&entry, text);
		zend_hash_add_new(Z_ARRVAL(normal), name, &entry);
	} ZEND_HASH_FOREACH_END();

	brenvix_copy_value(dest, &normal, 1);
	zval_ptr_dtor(&normal);
	return true;
}

/* --- disabled classes ------------------------------------------------------ */

/* Class entries are shared by every thread, and their counts change under
 * the engine's own lock as threads come and go: the worker neither writes
 * nor copies one. Its class table keeps the shared entry, so the class keeps
 * its identity for instanceof, catch and its subclasses, as a class the
 * engine disables does. What the engine's disabled class changes, making an
 * object, the worker changes in the code that makes one: every `new` of the
 * worker's code (copies, and what it compiles itself) first calls a
 * function of the worker's, which gives a class disabled in this thread an
 * empty class of the worker's own in its place, named as the disabled one,
 * extending it and with no methods, properties, interfaces or handlers, as
 * the engine empties a disabled class (the shared class's own methods and
 * handlers expect objects of its own making); its objects are made with
 * the engine's warning. */
struct brenvix_disabled_class {
	zend_class_entry *entry;
	zend_class_entry empty;
	brenvix_disabled_class *next;
};

static thread_local brenvix_disabled_class *brenvix_disabled_classes;
/* the empty classes of the request's user classes that extend a disabled
 * one, made as they are first made with `new`; freed as the next request
 * opens, once the request's objects are gone */
static thread_local brenvix_disabled_class *brenvix_disabled_subclasses;

static zend_class_entry *brenvix_disabled_as(const zend_class_entry *ce)
{
	for (brenvix_disabled_class *disabled = brenvix_disabled_classes; disabled; disabled = disabled->next) {
		if (disabled->entry == ce) {
			return &disabled->empty;
		}
	}
	return nullptr;
}

static brenvix_disabled_class *brenvix_empty_class(zend_class_entry *ce);

/* A user class that extends a disabled one is disabled as the engine's
 * subclass of a disabled class is: `new` warns with its name and gives an
 * empty object of it. */
static zend_class_entry *brenvix_disabled_subclass(zend_class_entry *ce)
{
	if (ce->type != ZEND_USER_CLASS) {
		return nullptr;
	}
	for (brenvix_disabled_class *disabled = brenvix_disabled_subclasses; disabled; disabled = disabled->next) {
		if (disabled->entry == ce) {
			return &disabled->empty;
		}
	}
	const zend_class_entry *parent = ce->parent;
	while (parent && !brenvix_disabled_as(parent)) {
		parent = parent->parent;
	}
	if (!parent) {
		return nullptr;
	}
	brenvix_disabled_class *disabled = brenvix_empty_class(ce);
	disabled->next = brenvix_disabled_subclasses;
	brenvix_disabled_subclasses = disabled;
	return &disabled->empty;
}

/* The object `new` makes of an empty class: the engine's warning, as for a
 * class disabled in a plain request, and an object with nothing of the
 * disabled class's own. */
static zend_object *brenvix_disabled_object(zend_class_entry *ce)
{
	zend_object *object = zend_objects_new(ce);
	zend_error(E_WARNING, "%s() has been disabled for security reasons", ZSTR_VAL(ce->name));
	return object;
}

static constexpr uint32_t BRENVIX_NOT_INSTANTIABLE = ZEND_ACC_INTERFACE | ZEND_ACC_TRAIT
	| ZEND_ACC_IMPLICIT_ABSTRACT_CLASS | ZEND_ACC_EXPLICIT_ABSTRACT_CLASS | BRENVIX_ACC_ENUM;

/* The empty class of ce where it has one; else ce */
static zend_class_entry *brenvix_class_to_make(zend_class_entry *ce)
{
	if (ce->ce_flags & BRENVIX_NOT_INSTANTIABLE) {
		return ce;
	}
	zend_class_entry *empty = brenvix_disabled_as(ce);
	if (!empty) {
		empty = brenvix_disabled_subclass(ce);
	}
	return empty ? empty : ce;
}

/* What every `new` of such a worker calls first (copy/code.cpp): the class
 * that the `new` right after the call takes, already fetched, becomes the
 * empty class of a disabled one or of a user class that extends one. A
 * class that cannot be made at all stays, for the engine to refuse. Called
 * from anywhere else, it does nothing. */
static ZEND_NAMED_FUNCTION(brenvix_new_look)
{
	(void) return_value;
	zend_execute_data *caller = EX(prev_execute_data);
	if (!caller || !caller->func || !ZEND_USER_CODE(caller->func->type)) {
		return;
	}
	const zend_op_array *code = &caller->func->op_array;
	const zend_op *call = caller->opline;
	if (call < code->opcodes || call + 1 >= code->opcodes + code->last
		|| call[1].opcode != ZEND_NEW || call[1].op1_type != IS_VAR) {
		return;
	}
	zval *slot = ZEND_CALL_VAR(caller, call[1].op1.var);
	if (Z_CE_P(slot)) {
		Z_CE_P(slot) = brenvix_class_to_make(Z_CE_P(slot));
	}
}

#if BRENVIX_CONST_NEW
/* A constant expression's `new` names its class with the prefix there
 * (copy/code.cpp): what the engine asks the autoloader for is the class
 * named after it, or its empty class. Any other name, and any other
 * thread's, is the autoloader's that was there. */
static decltype(zend_autoload) brenvix_autoload_previous;

static zend_class_entry *brenvix_autoload(zend_string *name, zend_string *lc_name)
{
	constexpr size_t prefix = sizeof(BRENVIX_CONST_NEW_PREFIX) - 1;
	if (!brenvix_disabled_classes || ZSTR_LEN(name) <= prefix
		|| zend_binary_strcasecmp(ZSTR_VAL(name), prefix, BRENVIX_CONST_NEW_PREFIX, prefix) != 0) {
		return brenvix_autoload_previous ? brenvix_autoload_previous(name, lc_name) : nullptr;
	}
	zend_string *named = zend_string_init(ZSTR_VAL(name) + prefix, ZSTR_LEN(name) - prefix, 0);
	zend_class_entry *ce = zend_lookup_class(named);
	if (!ce && !EG(exception)) {
		zend_throw_error(nullptr, "Class \"%s\" not found", ZSTR_VAL(named));
	}
	zend_string_release(named);
	return ce ? brenvix_class_to_make(ce) : nullptr;
}
#endif

/* The record of brenvix_new_look, in this thread's function table alone
 * from the first disabled class until the thread's end. It goes in before
 * the request opens, so that the request's end keeps it. */
static thread_local zend_internal_function brenvix_new_record;
static thread_local void *brenvix_new_record_cache;
ZEND_BEGIN_ARG_INFO_EX(brenvix_new_look_arginfo, 0, 0, 0)
ZEND_END_ARG_INFO()

static void brenvix_new_look_add()
{
	if (brenvix_new_record.function_name) {
		return;
	}
	zend_internal_function *record = &brenvix_new_record;
	memset(record, 0, sizeof(*record));
	record->type = ZEND_INTERNAL_FUNCTION;
	record->fn_flags = ZEND_ACC_PUBLIC;
	record->function_name = zend_string_init(BRENVIX_NEW_LOOK, sizeof(BRENVIX_NEW_LOOK) - 1, 1);
	record->arg_info = reinterpret_cast<zend_internal_arg_info *>(
		const_cast<zend_internal_arg_info *>(brenvix_new_look_arginfo)) + 1;
	record->handler = brenvix_new_look;
	brenvix_new_record_cache = brenvix_internal_cache_make(record);
	zend_hash_add_new_ptr(CG(function_table), record->function_name, record);
	brenvix_adapt_news_set(true);
}

static void brenvix_new_look_remove()
{
	if (!brenvix_new_record.function_name) {
		return;
	}
	/* the record is not the table's to destroy */
	dtor_func_t destructor = CG(function_table)->pDestructor;
	CG(function_table)->pDestructor = nullptr;
	zend_hash_del(CG(function_table), brenvix_new_record.function_name);
	CG(function_table)->pDestructor = destructor;
	zend_string_release(brenvix_new_record.function_name);
	brenvix_new_record.function_name = nullptr;
	if (brenvix_new_record_cache) {
		pefree(brenvix_new_record_cache, 1);
		brenvix_new_record_cache = nullptr;
	}
	brenvix_adapt_news_set(false);
}

/* What the worker compiles itself, files and eval()'d strings, gets the
 * same look at its classes where it disables classes. The compilers are
 * the whole process's: any other thread's compile goes straight through. */
struct brenvix_compiled_news {
	static void after(zend_op_array *code, uint32_t functions, uint32_t classes)
	{
		if (brenvix_disabled_classes) {
			brenvix_adapt_compiled(code, functions, classes);
		}
	}
};
using brenvix_file_hook = brenvix_compile_hook<decltype(zend_compile_file), brenvix_compiled_news>;
using brenvix_string_hook = brenvix_compile_hook<decltype(zend_compile_string), brenvix_compiled_news>;

void brenvix_disabled_classes_startup()
{
	brenvix_file_hook::install(&zend_compile_file);
	brenvix_string_hook::install(&zend_compile_string);
#if BRENVIX_CONST_NEW
	brenvix_autoload_previous = zend_autoload;
	zend_autoload = brenvix_autoload;
#endif
}

void brenvix_disabled_classes_shutdown()
{
#if BRENVIX_CONST_NEW
	if (zend_autoload == brenvix_autoload) {
		zend_autoload = brenvix_autoload_previous;
	}
#endif
	brenvix_string_hook::remove(&zend_compile_string);
	brenvix_file_hook::remove(&zend_compile_file);
}

/* --- unserialize() ------------------------------------------------------------
 * unserialize() makes objects by the class's own handlers, past `new`: in a
 * worker that disables classes it is the engine's unserialize() with
 * allowed_classes narrowed to the classes that are not disabled, nor user
 * classes descended from one, so that such an object is an incomplete
 * one, without methods. */

static thread_local brenvix_handler brenvix_unserialize_engine;

/* Disabled, or a user class that inherits from one */
static bool brenvix_class_dead(const zend_class_entry *ce)
{
	if (brenvix_disabled_as(ce)) {
		return true;
	}
	for (const zend_class_entry *parent = ce->parent; ce->type == ZEND_USER_CLASS && parent; parent = parent->parent) {
		if (brenvix_disabled_as(parent)) {
			return true;
		}
	}
	return false;
}

/* A class named that the worker does not have yet is not allowed either:
 * the autoloader unserialize() asks could declare one that extends a
 * disabled class. */
static bool brenvix_class_allowed(zend_string *name)
{
	zend_string *key = zend_string_tolower(name);
	auto *ce = static_cast<zend_class_entry *>(zend_hash_find_ptr(EG(class_table), key));
	zend_string_release(key);
	return ce && !brenvix_class_dead(ce);
}

/* The allowed classes of the options given (every one where none are
 * named), references followed; false where a name's conversion threw. A
 * name given as an object is its string, converted once; any other value
 * that is not a string names no class and is the engine's to judge. */
static bool brenvix_allowed_classes(zval *dest, zval *given)
{
	if (given) {
		ZVAL_DEREF(given);
	}
	if (given && Z_TYPE_P(given) != IS_ARRAY && Z_TYPE_P(given) != IS_TRUE) {
		/* false, or what the engine refuses */
		ZVAL_COPY(dest, given);
		return true;
	}
	array_init(dest);
	zval *name;
	if (given && Z_TYPE_P(given) == IS_ARRAY) {
		ZEND_HASH_FOREACH_VAL(Z_ARRVAL_P(given), name) {
			ZVAL_DEREF(name);
			zval text;
			if (Z_TYPE_P(name) == IS_OBJECT) {
				zend_string *converted = brenvix_try_get_string(name);
				if (!converted) {
					zval_ptr_dtor(dest);
					return false;
				}
				ZVAL_STR(&text, converted);
			} else {
				ZVAL_COPY(&text, name);
			}
			if (Z_TYPE(text) != IS_STRING || brenvix_class_allowed(Z_STR(text))) {
				zend_hash_next_index_insert(Z_ARRVAL_P(dest), &text);
			} else {
				zval_ptr_dtor(&text);
			}
		} ZEND_HASH_FOREACH_END();
		return true;
	}
	/* by the table's keys, which name aliases too */
	zend_string *key;
	zval *entry;
	ZEND_HASH_FOREACH_STR_KEY_VAL(EG(class_table), key, entry) {
		if (key && !brenvix_class_dead(static_cast<zend_class_entry *>(Z_PTR_P(entry)))) {
			add_next_index_str(dest, zend_string_copy(key));
		}
	} ZEND_HASH_FOREACH_END();
	return true;
}

static ZEND_NAMED_FUNCTION(brenvix_unserialize)
{
	uint32_t count = ZEND_NUM_ARGS();
	zval frame[ZEND_CALL_FRAME_SLOT + 2];
	auto *call = reinterpret_cast<zend_execute_data *>(frame);
	zval *options = ZEND_CALL_ARG(call, 2);

	memcpy(call, execute_data, sizeof(zend_execute_data));
	ZVAL_COPY(ZEND_CALL_ARG(call, 1), count > 0 ? ZEND_CALL_ARG(execute_data, 1) : &EG(uninitialized_zval));
	zval *given = count > 1 ? ZEND_CALL_ARG(execute_data, 2) : nullptr;
	if (given && Z_TYPE_P(given) != IS_ARRAY) {
		/* the engine's own refusal of it */
		ZVAL_COPY(options, given);
	} else {
		zval allowed;
		if (!brenvix_allowed_classes(&allowed, given ? zend_hash_str_find(Z_ARRVAL_P(given), "allowed_classes", sizeof("allowed_classes") - 1) : nullptr)) {
			zval_ptr_dtor(ZEND_CALL_ARG(call, 1));
			RETURN_FALSE;
		}
		if (given) {
			ZVAL_ARR(options, zend_array_dup(Z_ARRVAL_P(given)));
		} else {
			array_init(options);
		}
		zend_hash_str_update(Z_ARRVAL_P(options), "allowed_classes", sizeof("allowed_classes") - 1, &allowed);
	}
	ZEND_CALL_NUM_ARGS(call) = count > 0 ? 2 : 0;

	EG(current_execute_data) = call;
	brenvix_unserialize_engine(call, return_value);
	EG(current_execute_data) = execute_data;
	zval_ptr_dtor(ZEND_CALL_ARG(call, 1));
	zval_ptr_dtor(options);
}

static void brenvix_unserialize_narrow()
{
	auto *function = static_cast<zend_function *>(zend_hash_str_find_ptr(CG(function_table), "unserialize", sizeof("unserialize") - 1));
	if (brenvix_unserialize_engine || !function || function->type != ZEND_INTERNAL_FUNCTION || brenvix_function_disabled(function)) {
		return;
	}
	brenvix_unserialize_engine = function->internal_function.handler;
	brenvix_function_stand_in("unserialize", brenvix_unserialize);
}

/* The empty class of ce, a class of the worker's own. It borrows the
 * module of ce's internal ancestor, which outlives every worker, and has a
 * name of its own that nothing counts (a thread-safe 7.1 interns nothing,
 * and the shared entry's name is counted by every thread); nothing of ce is
 * counted. */
static brenvix_disabled_class *brenvix_empty_class(zend_class_entry *ce)
{
	auto *disabled = static_cast<brenvix_disabled_class *>(pecalloc(1, sizeof(brenvix_disabled_class), 1));
	zend_class_entry *empty = &disabled->empty;
	const zend_class_entry *internal = ce;
	while (internal->type != ZEND_INTERNAL_CLASS) {
		internal = internal->parent;
	}
	empty->type = ZEND_INTERNAL_CLASS;
	empty->name = zend_string_init(ZSTR_VAL(ce->name), ZSTR_LEN(ce->name), 1);
	zend_string_hash_val(empty->name);
	GC_ADD_FLAGS(empty->name, BRENVIX_STR_SHARED);
	zend_initialize_class_data(empty, 1);
	empty->ce_flags |= ZEND_ACC_FINAL | ZEND_ACC_CONSTANTS_UPDATED | BRENVIX_CLASS_LINKED;
	empty->create_object = brenvix_disabled_object;
	empty->parent = ce;
	empty->info.internal.module = internal->info.internal.module;
	disabled->entry = ce;
	return disabled;
}

/* Disabled for the worker's life: a request opened again finds it so. */
static void brenvix_disable_class(const char *name, size_t length)
{
	zend_string *key = zend_string_alloc(length, 0);
	zend_str_tolower_copy(ZSTR_VAL(key), name, length);
	auto *ce = static_cast<zend_class_entry *>(zend_hash_find_ptr(CG(class_table), key));
	zend_string_release(key);

	if (!ce || brenvix_disabled_as(ce)) {
		return;
	}
	brenvix_disabled_class *disabled = brenvix_empty_class(ce);
	disabled->next = brenvix_disabled_classes;
	brenvix_disabled_classes = disabled;
	brenvix_unserialize_narrow();
	brenvix_new_look_add();
}

static void brenvix_empty_classes_free(brenvix_disabled_class **list)
{
	while (*list) {
		brenvix_disabled_class *disabled = *list;
		*list = disabled->next;
		zend_hash_destroy(&disabled->empty.properties_info);
		zend_hash_destroy(&disabled->empty.constants_table);
		zend_hash_destroy(&disabled->empty.function_table);
		pefree(disabled->empty.name, 1);
		pefree(disabled, 1);
	}
}

void brenvix_worker_unconfigure()
{
	brenvix_empty_classes_free(&brenvix_disabled_subclasses);
	brenvix_empty_classes_free(&brenvix_disabled_classes);
	brenvix_new_look_remove();
}

/* --- applying it ----------------------------------------------------------- */

/* Internal functions are this thread's own copies, and so is what the
 * engine frees when it disables one. */
static void brenvix_disable_function(const char *name, size_t length)
{
	brenvix_disable_one_function(name, length);
}

using brenvix_disable = void (*)(const char *name, size_t length);

static void brenvix_disable_list(zval *value, brenvix_disable disable)
{
	if (Z_TYPE_P(value) == IS_ARRAY) {
		zval *name;
		ZEND_HASH_FOREACH_VAL(Z_ARRVAL_P(value), name) {
			disable(Z_STRVAL_P(name), Z_STRLEN_P(name));
		} ZEND_HASH_FOREACH_END();
		return;
	}
	const char *piece = Z_STRVAL_P(value);
	const char *end = piece + Z_STRLEN_P(value);
	for (;;) {
		const char *comma = static_cast<const char *>(memchr(piece, ',', end - piece));
		if (!comma) {
			disable(piece, end - piece);
			return;
		}
		disable(piece, comma - piece);
		piece = comma + 1;
	}
}

/* The table brenvix_configuration_build made: names as given, values as text. */
void brenvix_worker_configure(HashTable *configuration)
{
	zend_string *name;
	zval *value;
	bool disables = false;

	/* the last request's classes and objects are gone */
	brenvix_empty_classes_free(&brenvix_disabled_subclasses);

	ZEND_HASH_FOREACH_STR_KEY_VAL(configuration, name, value) {
		if (BRENVIX_IS(name, "disable_functions")) {
			brenvix_disable_list(value, brenvix_disable_function);
			disables = disables || brenvix_list_names(value);
		} else if (BRENVIX_IS(name, "disable_classes")) {
			brenvix_disable_list(value, brenvix_disable_class);
			disables = disables || brenvix_list_names(value);
		} else {
			zend_alter_ini_entry_chars(name, Z_STRVAL_P(value), Z_STRLEN_P(value), ZEND_INI_SYSTEM, ZEND_INI_STAGE_ACTIVATE);
		}
	} ZEND_HASH_FOREACH_END();
	/* Opcache's code was compiled wherever a file was first included, the
	 * owner's thread too, and binds the functions that thread had (calls,
	 * 8.4's frameless calls, the instructions builtins become), and its
	 * `new`s make what they name: a worker that disables functions or
	 * classes compiles every file itself, with its own table, and gives
	 * its `new`s their look at the class. */
	if (disables) {
		brenvix_cache_off();
		brenvix_function_table_close_holes();
	}
}
