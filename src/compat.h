/* The engine's headers, and every difference between the 7.1 and 7.4
 * engines that this module cares about, gathered in one place. */
#ifndef BRENVIX_COMPAT_H
#define BRENVIX_COMPAT_H

#include "engine.h"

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

/* Reference counts and flags, named as 7.3 and later name them */
#ifndef GC_DELREF
# define GC_ADDREF(p) (++GC_REFCOUNT(p))
# define GC_DELREF(p) (--GC_REFCOUNT(p))
# define GC_SET_REFCOUNT(p, rc) (GC_REFCOUNT(p) = (rc))
# define GC_ADD_FLAGS(p, flags) (GC_FLAGS(p) |= (flags))
#endif

/* A class entry's methods and hooks reset, as for a disabled class */
#if BRENVIX_PHP74
# define BRENVIX_INIT_METHODS(ce, functions) INIT_CLASS_ENTRY_INIT_METHODS(ce, functions)
#else
# define BRENVIX_INIT_METHODS(ce, functions) INIT_CLASS_ENTRY_INIT_METHODS(ce, functions, NULL, NULL, NULL, NULL, NULL)
#endif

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

static inline uint32_t brenvix_string_type_info(zend_bool persistent)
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

/* Marks a table as being walked; false when it already is, that is when
 * the table holds itself. Immutable tables cannot, and are not marked. */
static inline bool brenvix_table_enter(HashTable *ht)
{
#if BRENVIX_PHP74
	if (GC_FLAGS(ht) & GC_IMMUTABLE) {
		return true;
	}
	if (GC_IS_RECURSIVE(ht)) {
		return false;
	}
	GC_PROTECT_RECURSION(ht);
#else
	if (!ZEND_HASH_APPLY_PROTECTION(ht)) {
		return true;
	}
	if (ZEND_HASH_GET_APPLY_COUNT(ht) > 0) {
		return false;
	}
	ZEND_HASH_INC_APPLY_COUNT(ht);
#endif
	return true;
}

static inline void brenvix_table_leave(HashTable *ht)
{
#if BRENVIX_PHP74
	if (!(GC_FLAGS(ht) & GC_IMMUTABLE)) {
		GC_UNPROTECT_RECURSION(ht);
	}
#else
	if (ZEND_HASH_APPLY_PROTECTION(ht)) {
		ZEND_HASH_DEC_APPLY_COUNT(ht);
	}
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

/* Internal pointer of a table whose used buckets are all holes: 7.4 skips
 * holes on reading, so elements appended later are found. */
static inline uint32_t brenvix_no_position(const HashTable *ht)
{
#if BRENVIX_PHP74
	return ht->nNumUsed;
#else
	(void) ht;
	return HT_INVALID_IDX;
#endif
}

/* Function copies */

/* fn_flags a copy drops; it then becomes a plain public function. On 7.4 the
 * literals sit behind the instructions in one block, which the engine frees
 * with them only while ZEND_ACC_DONE_PASS_TWO is set, so that flag stays. */
#if BRENVIX_PHP74
constexpr uint32_t BRENVIX_COPY_DROP_FLAGS = ZEND_ACC_CLOSURE | ZEND_ACC_FAKE_CLOSURE | ZEND_ACC_IMMUTABLE
	| ZEND_ACC_HEAP_RT_CACHE | ZEND_ACC_PPP_MASK;
#else
constexpr uint32_t BRENVIX_COPY_DROP_FLAGS = ZEND_ACC_CLOSURE | ZEND_ACC_DONE_PASS_TWO | ZEND_ACC_PPP_MASK;
#endif

/* Copies the instructions and the literals as raw bytes; operands name
 * literals and jump targets by offsets, so nothing needs adjusting. */
static inline void brenvix_copy_code(zend_op_array *copy, const zend_op_array *source)
{
#if BRENVIX_PHP74
	size_t code = ZEND_MM_ALIGNED_SIZE_EX(sizeof(zend_op) * source->last, 16);
	size_t literals = sizeof(zval) * (source->last_literal > 0 ? source->last_literal : 0);
	ZEND_ASSERT(!source->literals || reinterpret_cast<char *>(source->literals) == reinterpret_cast<char *>(source->opcodes) + code);
	char *block = static_cast<char *>(emalloc(code + literals));
	memcpy(block, source->opcodes, code + literals);
	copy->opcodes = reinterpret_cast<zend_op *>(block);
	copy->literals = source->literals ? reinterpret_cast<zval *>(block + code) : nullptr;
#else
	copy->opcodes = static_cast<zend_op *>(safe_emalloc(source->last, sizeof(zend_op), 0));
	memcpy(copy->opcodes, source->opcodes, sizeof(zend_op) * source->last);
	if (source->literals) {
		copy->literals = static_cast<zval *>(safe_emalloc(source->last_literal, sizeof(zval), 0));
		memcpy(copy->literals, source->literals, sizeof(zval) * source->last_literal);
	}
#endif
}

/* The static variables a closure holds now (7.4 keeps them behind a map pointer). */
static inline HashTable *brenvix_static_variables(const zend_op_array *function)
{
#if BRENVIX_PHP74
	HashTable *ht = function->static_variables
		? static_cast<HashTable *>(ZEND_MAP_PTR_GET(function->static_variables_ptr)) : nullptr;
	return ht ? ht : function->static_variables;
#else
	return function->static_variables;
#endif
}

/* A run-time cache of the copy's own, freed with it, and (7.4) the map
 * pointer through which the engine finds the copy's static variables. */
static inline void brenvix_init_caches(zend_op_array *copy)
{
#if BRENVIX_PHP74
	copy->fn_flags |= ZEND_ACC_HEAP_RT_CACHE;
	void *block = emalloc(sizeof(void *) + copy->cache_size);
	ZEND_MAP_PTR_INIT(copy->run_time_cache, static_cast<void ***>(block));
	void *cache = static_cast<char *>(block) + sizeof(void *);
	ZEND_MAP_PTR_SET(copy->run_time_cache, static_cast<void **>(cache));
	memset(cache, 0, copy->cache_size);
	ZEND_MAP_PTR_INIT(copy->static_variables_ptr, &copy->static_variables);
#else
	copy->run_time_cache = nullptr;
#endif
}

/* Literals holding a string: 7.1 also names constants by string. */
static inline bool brenvix_is_string_literal(const zval *literal)
{
#if BRENVIX_PHP74
	return Z_TYPE_P(literal) == IS_STRING;
#else
	return Z_TYPE_P(literal) == IS_STRING || Z_TYPE_P(literal) == IS_CONSTANT;
#endif
}

/* Values only the engine can evaluate: shared by a copy with a count. */
static inline bool brenvix_is_constant(const zval *value)
{
#if BRENVIX_PHP74
	return Z_TYPE_P(value) == IS_CONSTANT_AST;
#else
	return Z_TYPE_P(value) == IS_CONSTANT_AST || Z_TYPE_P(value) == IS_CONSTANT;
#endif
}

/* A copy, in this request, of a constant expression's tree; the values in
 * it are still shared, each with a count taken. */
static inline void brenvix_ast_copy(zval *dest, zval *source)
{
#if BRENVIX_PHP74
	ZVAL_AST(dest, zend_ast_copy(GC_AST(Z_AST_P(source))));
#else
	ZVAL_NEW_AST(dest, zend_ast_copy(Z_ASTVAL_P(source)));
#endif
}

static inline zend_ast *brenvix_ast_root(zval *constant)
{
#if BRENVIX_PHP74
	return GC_AST(Z_AST_P(constant));
#else
	return Z_ASTVAL_P(constant);
#endif
}

/* Nodes that hold a value (a literal, or on 7.4 a constant's name) */
static inline bool brenvix_ast_holds_value(const zend_ast *ast)
{
#if BRENVIX_PHP74
	return ast->kind == ZEND_AST_ZVAL || ast->kind == ZEND_AST_CONSTANT;
#else
	return ast->kind == ZEND_AST_ZVAL;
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
