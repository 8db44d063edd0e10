/* The engine's headers, and every difference between the 7.1 and 7.4
 * engines that this module cares about, gathered in one place. */
#ifndef BRENVIX_COMPAT_H
#define BRENVIX_COMPAT_H

#ifdef HAVE_CONFIG_H
# include "config.h"
#endif

extern "C" {
#include "php.h"
#include "php_ini.h"
#include "php_main.h"
#include "SAPI.h"
#include "ext/standard/info.h"
#include "zend_closures.h"
#include "zend_exceptions.h"
#include "zend_interfaces.h"
}

#ifndef ZTS
# error "brenvix needs a thread-safe engine (built with --enable-maintainer-zts)"
#endif
#if SIZEOF_SIZE_T != 8
# error "brenvix supports 64-bit engines only"
#endif
#if PHP_VERSION_ID < 70100 || PHP_VERSION_ID >= 80000
# error "brenvix supports the PHP 7.1 to 7.4 engines"
#endif

#define BRENVIX_PHP74 (PHP_VERSION_ID >= 70400)

/* Strings */
#if BRENVIX_PHP74
constexpr uint32_t BRENVIX_STR_SHARED = IS_STR_INTERNED | IS_STR_PERMANENT;
#else
constexpr uint32_t BRENVIX_STR_SHARED = IS_STR_INTERNED;
#endif

/* Type word of an array copy. A persistent table must never become a root
 * of the cycle collector: on 7.1 that is decided by the zval's type word,
 * on 7.4 by GC_COLLECTABLE in the table's own header. */
static inline uint32_t brenvix_array_type_info(zend_bool persistent)
{
#if BRENVIX_PHP74
	(void) persistent;
	return IS_ARRAY_EX;
#else
	return persistent ? (IS_ARRAY | ((IS_TYPE_REFCOUNTED | IS_TYPE_COPYABLE) << Z_TYPE_FLAGS_SHIFT)) : IS_ARRAY_EX;
#endif
}

static inline uint32_t brenvix_string_gc_info(zend_bool persistent)
{
#if BRENVIX_PHP74
	return IS_STRING | ((persistent ? IS_STR_PERSISTENT : 0) << GC_FLAGS_SHIFT);
#else
	return IS_STRING | ((persistent ? IS_STR_PERSISTENT : 0) << 8);
#endif
}

/* Header of a table copy: count 1, type, flags. */
static inline void brenvix_array_header(HashTable *ht, zend_bool persistent, bool initialized, bool packed)
{
	GC_SET_REFCOUNT(ht, 1);
#if BRENVIX_PHP74
	GC_TYPE_INFO(ht) = IS_ARRAY | ((persistent ? GC_PERSISTENT : GC_COLLECTABLE) << GC_FLAGS_SHIFT);
	HT_FLAGS(ht) = HASH_FLAG_STATIC_KEYS | (initialized ? 0 : HASH_FLAG_UNINITIALIZED) | (packed ? HASH_FLAG_PACKED : 0);
#else
	GC_TYPE_INFO(ht) = IS_ARRAY;
	ht->u.flags = HASH_FLAG_APPLY_PROTECTION | HASH_FLAG_STATIC_KEYS
		| (persistent ? HASH_FLAG_PERSISTENT : 0)
		| (initialized ? HASH_FLAG_INITIALIZED : 0) | (packed ? HASH_FLAG_PACKED : 0);
#endif
}

static inline bool brenvix_array_is_persistent(const HashTable *ht)
{
#if BRENVIX_PHP74
	return GC_FLAGS(ht) & IS_ARRAY_PERSISTENT;
#else
	return ht->u.flags & HASH_FLAG_PERSISTENT;
#endif
}

static inline void brenvix_array_drop_static_keys(HashTable *ht)
{
#if BRENVIX_PHP74
	HT_FLAGS(ht) &= ~HASH_FLAG_STATIC_KEYS;
#else
	ht->u.flags &= ~HASH_FLAG_STATIC_KEYS;
#endif
}

static inline bool brenvix_array_is_packed(const HashTable *ht)
{
#if BRENVIX_PHP74
	return HT_FLAGS(ht) & HASH_FLAG_PACKED;
#else
	return ht->u.flags & HASH_FLAG_PACKED;
#endif
}

/* Declarations */
static inline bool brenvix_arg_is_class(const zend_arg_info *info)
{
#if BRENVIX_PHP74
	return ZEND_TYPE_IS_CLASS(info->type) || ZEND_TYPE_CODE(info->type) == IS_OBJECT;
#else
	return info->type_hint == IS_OBJECT || info->class_name;
#endif
}

/* The engine's call cache */
static inline void brenvix_fcc_init(zend_fcall_info_cache *fcc, zend_function *function)
{
	*fcc = empty_fcall_info_cache;
#if !BRENVIX_PHP74
	fcc->initialized = 1;
#endif
	fcc->function_handler = function;
}

/* Declaring and binding instructions that a job may not contain */
enum brenvix_refusal { BRENVIX_LEGAL, BRENVIX_CLASS, BRENVIX_FUNCTION, BRENVIX_YIELD, BRENVIX_NEW_CLASS, BRENVIX_LEXICAL };

static inline brenvix_refusal brenvix_opcode_refusal(zend_uchar opcode)
{
	switch (opcode) {
		case ZEND_DECLARE_CLASS:
#if BRENVIX_PHP74
		case ZEND_DECLARE_CLASS_DELAYED:
#else
		case ZEND_DECLARE_INHERITED_CLASS:
		case ZEND_DECLARE_INHERITED_CLASS_DELAYED:
#endif
			return BRENVIX_CLASS;
		case ZEND_DECLARE_FUNCTION:
		case ZEND_DECLARE_LAMBDA_FUNCTION:
			return BRENVIX_FUNCTION;
		case ZEND_YIELD:
		case ZEND_YIELD_FROM:
			return BRENVIX_YIELD;
		case ZEND_DECLARE_ANON_CLASS:
#if !BRENVIX_PHP74
		case ZEND_DECLARE_ANON_INHERITED_CLASS:
#endif
			return BRENVIX_NEW_CLASS;
		case ZEND_BIND_STATIC:
			return BRENVIX_LEXICAL;
		default:
			return BRENVIX_LEGAL;
	}
}

#endif
