#include "worker/worker.h"

#include <cstdlib>
#include <cstring>

/* Class entries are shared by every thread, so a class is disabled in this
 * worker alone: its entry in the worker's class table is replaced by a
 * disabled copy, and the shared entry is put back before the worker's
 * context is freed. */
struct brenvix_disabled_class {
	zend_class_entry entry;
	zend_class_entry *original;
	zend_string *key;       /* persistent, lower case */
	brenvix_disabled_class *next;
};

static thread_local brenvix_disabled_class *brenvix_disabled_classes;

static const zend_function_entry brenvix_no_methods[] = {
	ZEND_FE_END
};

/* The engine's disabled class: an empty object and a warning. */
static zend_object *brenvix_disabled_class_create(zend_class_entry *ce)
{
	zend_object *object = zend_objects_new(ce);

	for (int i = 0; i < ce->default_properties_count; i++) {
		ZVAL_UNDEF(&object->properties_table[i]);
	}
	zend_error(E_WARNING, "%s() has been disabled for security reasons", ZSTR_VAL(ce->name));
	return object;
}

static void brenvix_disable_class(const char *name, size_t length)
{
	zend_string *key = zend_string_alloc(length, 1);
	zend_str_tolower_copy(ZSTR_VAL(key), name, length);
	zval *slot = zend_hash_find(CG(class_table), key);

	if (!slot || static_cast<zend_class_entry *>(Z_PTR_P(slot))->create_object == brenvix_disabled_class_create) {
		zend_string_release(key);
		return;
	}
	auto *disabled = static_cast<brenvix_disabled_class *>(pemalloc(sizeof(brenvix_disabled_class), 1));
	zend_class_entry *original = static_cast<zend_class_entry *>(Z_PTR_P(slot));

	memcpy(&disabled->entry, original, sizeof(zend_class_entry));
	BRENVIX_INIT_METHODS(disabled->entry, brenvix_no_methods);
	zend_hash_init(&disabled->entry.function_table, 0, nullptr, nullptr, 1);
	disabled->entry.create_object = brenvix_disabled_class_create;
	disabled->original = original;
	disabled->key = key;
	disabled->next = brenvix_disabled_classes;
	brenvix_disabled_classes = disabled;
	Z_PTR_P(slot) = &disabled->entry;
}

void brenvix_worker_unconfigure()
{
	while (brenvix_disabled_classes) {
		brenvix_disabled_class *disabled = brenvix_disabled_classes;
		brenvix_disabled_classes = disabled->next;
		zval *slot = zend_hash_find(CG(class_table), disabled->key);
		if (slot) {
			Z_PTR_P(slot) = disabled->original;
		}
		zend_string_release(disabled->key);
		zend_hash_destroy(&disabled->entry.function_table);
		pefree(disabled, 1);
	}
}

/* Internal functions are this thread's own copies, and so is what the
 * engine frees when it disables one. */
static void brenvix_disable_function(const char *name, size_t length)
{
	zend_disable_function(const_cast<char *>(name), length);
}

using brenvix_disable = void (*)(const char *name, size_t length);

static void brenvix_disable_list(zval *value, brenvix_disable disable)
{
	if (Z_TYPE_P(value) == IS_ARRAY) {
		zval *name;
		ZEND_HASH_FOREACH_VAL(Z_ARRVAL_P(value), name) {
			if (Z_TYPE_P(name) == IS_STRING) {
				disable(Z_STRVAL_P(name), Z_STRLEN_P(name));
			}
		} ZEND_HASH_FOREACH_END();
		return;
	}
	if (Z_TYPE_P(value) != IS_STRING) {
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

static void brenvix_set_ini(zend_string *key, zval *value)
{
	switch (Z_TYPE_P(value)) {
		case IS_FALSE:
		case IS_TRUE:
		case IS_LONG:
		case IS_DOUBLE:
		case IS_STRING:
			break;
		default:
			return;
	}
	zend_string *string = zval_get_string(value);
	zend_alter_ini_entry_chars(key, ZSTR_VAL(string), ZSTR_LEN(string), ZEND_INI_SYSTEM, ZEND_INI_STAGE_ACTIVATE);
	zend_string_release(string);
}

static bool brenvix_is(const zend_string *key, const char *literal, size_t length)
{
	return ZSTR_LEN(key) == length && zend_binary_strcasecmp(ZSTR_VAL(key), ZSTR_LEN(key), literal, length) == 0;
}

#define BRENVIX_IS(key, literal) brenvix_is(key, literal, sizeof(literal) - 1)

void brenvix_worker_configure(HashTable *configuration)
{
	zend_string *name;
	zval *value;

	ZEND_HASH_FOREACH_STR_KEY_VAL(configuration, name, value) {
		/* a list gives no names: integer keys are skipped */
		if (!name) {
			continue;
		}
		zend_string *key = ZSTR_IS_INTERNED(name) ? name : zend_string_dup(name, 1);
		if (BRENVIX_IS(key, "disable_functions")) {
			brenvix_disable_list(value, brenvix_disable_function);
		} else if (BRENVIX_IS(key, "disable_classes")) {
			brenvix_disable_list(value, brenvix_disable_class);
		} else if (!BRENVIX_IS(key, "extension") && !BRENVIX_IS(key, "zend_extension")) {
			brenvix_set_ini(key, value);
		}
		zend_string_release(key);
	} ZEND_HASH_FOREACH_END();
}
