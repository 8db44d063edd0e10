/* The engine's headers, and every difference between the engines this
 * module builds on. Each difference is guarded at the version that brought
 * it; the code that relies on one says so by calling the helper here. */
#ifndef BRENVIX_COMPAT_H
#define BRENVIX_COMPAT_H

#include "engine.h"

#ifndef ZTS
# error "brenvix needs a thread-safe engine (built with --enable-maintainer-zts)"
#endif
#if SIZEOF_SIZE_T != 8
# error "brenvix supports 64-bit engines only"
#endif
#if PHP_VERSION_ID < 70100 || PHP_VERSION_ID >= 80500
# error "brenvix supports the PHP 7.1 to 8.4 engines"
#endif

#if PHP_VERSION_ID >= 80200
# include "zend_atomic.h"
# include "zend_attributes.h"
#endif

/* --- 7.3: reference counts and flags in the header of every value --------- */

/* Counts named as 7.3 names them */
#if PHP_VERSION_ID < 70300
# define GC_ADDREF(p) (++GC_REFCOUNT(p))
# define GC_DELREF(p) (--GC_REFCOUNT(p))
# define GC_SET_REFCOUNT(p, rc) (GC_REFCOUNT(p) = (rc))
# define GC_ADD_FLAGS(p, flags) (GC_FLAGS(p) |= (flags))
#endif

/* Flags of a string no thread ever counts */
#if PHP_VERSION_ID >= 70300
constexpr uint32_t BRENVIX_STR_SHARED = IS_STR_INTERNED | IS_STR_PERMANENT;
#else
constexpr uint32_t BRENVIX_STR_SHARED = IS_STR_INTERNED;
#endif

/* The type word zend_string_alloc() gives: since 8.0 a string is never a
 * root of the cycle collector by a flag of its own */
static inline uint32_t brenvix_string_type_info(zend_bool persistent)
{
#if PHP_VERSION_ID >= 80000
	return GC_STRING | ((persistent ? IS_STR_PERSISTENT : 0) << GC_FLAGS_SHIFT);
#elif PHP_VERSION_ID >= 70300
	return IS_STRING | ((persistent ? IS_STR_PERSISTENT : 0) << GC_FLAGS_SHIFT);
#else
	return IS_STRING | ((persistent ? IS_STR_PERSISTENT : 0) << 8);
#endif
}

/* Type word of an array copy. A persistent table must never become a root
 * of the cycle collector: before 7.3 the zval's type word decides that,
 * since then GC_COLLECTABLE in the table's own header. */
static inline uint32_t brenvix_array_type_info(zend_bool persistent)
{
#if PHP_VERSION_ID >= 70300
	(void) persistent;
	return IS_ARRAY_EX;
#else
	return persistent ? (IS_ARRAY | ((IS_TYPE_REFCOUNTED | IS_TYPE_COPYABLE) << Z_TYPE_FLAGS_SHIFT)) : IS_ARRAY_EX;
#endif
}

/* --- tables: 7.3 moved persistence into the header and dropped apply
 * counts; 7.4 turned the initialized flag into an uninitialized one -------- */

#if PHP_VERSION_ID < 70300
# define HT_FLAGS(ht) ((ht)->u.flags)
#endif

/* Header of a table copy: count 1, type, flags. */
static inline void brenvix_array_header(HashTable *ht, zend_bool persistent, bool initialized, bool packed)
{
	GC_SET_REFCOUNT(ht, 1);
#if PHP_VERSION_ID >= 80000
	/* 8.0 marks what never becomes a root instead */
	GC_TYPE_INFO(ht) = IS_ARRAY | ((persistent ? GC_PERSISTENT | GC_NOT_COLLECTABLE : 0) << GC_FLAGS_SHIFT);
	HT_FLAGS(ht) = HASH_FLAG_STATIC_KEYS | (packed ? HASH_FLAG_PACKED : 0);
#elif PHP_VERSION_ID >= 70300
	GC_TYPE_INFO(ht) = IS_ARRAY | ((persistent ? GC_PERSISTENT : GC_COLLECTABLE) << GC_FLAGS_SHIFT);
	HT_FLAGS(ht) = HASH_FLAG_STATIC_KEYS | (packed ? HASH_FLAG_PACKED : 0);
#else
	GC_TYPE_INFO(ht) = IS_ARRAY;
	HT_FLAGS(ht) = HASH_FLAG_APPLY_PROTECTION | HASH_FLAG_STATIC_KEYS
		| (persistent ? HASH_FLAG_PERSISTENT : 0) | (packed ? HASH_FLAG_PACKED : 0);
#endif
#if PHP_VERSION_ID >= 70400
	HT_FLAGS(ht) |= initialized ? 0 : HASH_FLAG_UNINITIALIZED;
#else
	HT_FLAGS(ht) |= initialized ? HASH_FLAG_INITIALIZED : 0;
#endif
}

static inline bool brenvix_array_is_persistent(const HashTable *ht)
{
#if PHP_VERSION_ID >= 70300
	return GC_FLAGS(ht) & IS_ARRAY_PERSISTENT;
#else
	return HT_FLAGS(ht) & HASH_FLAG_PERSISTENT;
#endif
}

/* Internal pointer of a table whose used buckets are all holes: 7.4 skips
 * holes on reading, so elements appended later are found. */
static inline uint32_t brenvix_no_position(const HashTable *ht)
{
#if PHP_VERSION_ID >= 70400
	return ht->nNumUsed;
#else
	(void) ht;
	return HT_INVALID_IDX;
#endif
}

/* --- 8.2: packed tables hold bare values ------------------------------------ */

static inline bool brenvix_table_packed(const HashTable *ht)
{
	return HT_FLAGS(ht) & HASH_FLAG_PACKED;
}

/* Bytes of a table's data block, and of its part in use */
static inline size_t brenvix_table_data_size(const HashTable *ht)
{
#if PHP_VERSION_ID >= 80200
	return HT_IS_PACKED(ht) ? HT_PACKED_SIZE(ht) : HT_SIZE(ht);
#else
	return HT_SIZE(ht);
#endif
}

static inline size_t brenvix_table_used_size(const HashTable *ht)
{
#if PHP_VERSION_ID >= 80200
	return HT_IS_PACKED(ht) ? HT_PACKED_USED_SIZE(ht) : HT_USED_SIZE(ht);
#else
	return HT_USED_SIZE(ht);
#endif
}

/* The element at position i: its value, and its key (null for an integer
 * key, whose number is *h), where a packed table has neither key nor hash. */
static inline zval *brenvix_table_element(HashTable *ht, uint32_t i, zend_string ***key, zend_ulong *h)
{
#if PHP_VERSION_ID >= 80200
	if (HT_IS_PACKED(ht)) {
		*key = nullptr;
		*h = i;
		return ht->arPacked + i;
	}
#endif
	Bucket *bucket = ht->arData + i;
	*key = &bucket->key;
	*h = bucket->h;
	return &bucket->val;
}

/* --- 7.3: literals in the instructions' block, constants as trees --------- */

/* Since 7.3 the literals follow the instructions in one block, which the
 * engine frees whole, and a constant operand is an offset from its own
 * instruction; before, literals are a block of their own and an operand
 * is an offset into it. */
constexpr bool BRENVIX_LITERALS_IN_CODE = PHP_VERSION_ID >= 70300;

static inline uint32_t brenvix_literal_index(const zend_op_array *function, const zend_op *opline, znode_op node)
{
#if PHP_VERSION_ID >= 70300
	return static_cast<uint32_t>(RT_CONSTANT(opline, node) - function->literals);
#else
	(void) opline;
	return static_cast<uint32_t>(RT_CONSTANT_EX(function->literals, node) - function->literals);
#endif
}

static inline void brenvix_set_literal(const zend_op_array *function, zend_op *opline, znode_op *node, uint32_t index)
{
#if PHP_VERSION_ID >= 70300
	node->constant = static_cast<uint32_t>(
		reinterpret_cast<char *>(function->literals + index) - reinterpret_cast<char *>(opline));
#else
	(void) function;
	(void) opline;
	node->constant = index * sizeof(zval);
#endif
}

/* Before 7.3 a literal can name a constant by a string (IS_CONSTANT), also
 * inside a constant expression; since then a name is a ZEND_AST_CONSTANT. */
static inline bool brenvix_is_constant_name(const zval *value)
{
#if PHP_VERSION_ID >= 70300
	(void) value;
	return false;
#else
	return Z_TYPE_P(value) == IS_CONSTANT;
#endif
}

/* Values only the engine can evaluate */
static inline bool brenvix_is_constant(const zval *value)
{
	return Z_TYPE_P(value) == IS_CONSTANT_AST || brenvix_is_constant_name(value);
}

static inline zend_ast *brenvix_ast_root(zval *constant)
{
#if PHP_VERSION_ID >= 70300
	return GC_AST(Z_AST_P(constant));
#else
	return Z_ASTVAL_P(constant);
#endif
}

/* Nodes that hold a value: a literal, or since 7.3 a constant's name */
static inline bool brenvix_ast_holds_value(const zend_ast *ast)
{
#if PHP_VERSION_ID >= 70300
	return ast->kind == ZEND_AST_ZVAL || ast->kind == ZEND_AST_CONSTANT;
#else
	return ast->kind == ZEND_AST_ZVAL;
#endif
}

/* --- 7.4: map pointers -------------------------------------------------------- */

/* fn_flags a function copy drops; it then becomes a plain public function.
 * Where the literals sit in the instructions' block, the engine frees them
 * with it only while ZEND_ACC_DONE_PASS_TWO is set, so that flag stays. */
#if PHP_VERSION_ID >= 80400
constexpr uint32_t BRENVIX_COPY_DROP_FLAGS = ZEND_ACC_CLOSURE | ZEND_ACC_FAKE_CLOSURE | ZEND_ACC_IMMUTABLE
	| ZEND_ACC_HEAP_RT_CACHE | ZEND_ACC_PPP_MASK | ZEND_ACC_DEPRECATED;
#elif PHP_VERSION_ID >= 70400
constexpr uint32_t BRENVIX_COPY_DROP_FLAGS = ZEND_ACC_CLOSURE | ZEND_ACC_FAKE_CLOSURE | ZEND_ACC_IMMUTABLE
	| ZEND_ACC_PRELOADED | ZEND_ACC_HEAP_RT_CACHE | ZEND_ACC_PPP_MASK;
#elif PHP_VERSION_ID >= 70300
constexpr uint32_t BRENVIX_COPY_DROP_FLAGS = ZEND_ACC_CLOSURE | ZEND_ACC_PPP_MASK;
#else
constexpr uint32_t BRENVIX_COPY_DROP_FLAGS = ZEND_ACC_CLOSURE | ZEND_ACC_DONE_PASS_TWO | ZEND_ACC_PPP_MASK;
#endif

/* The static variables a closure holds now. Since 7.4 they are found
 * through a map pointer; a closure's points at its own slot, never into a
 * thread's map, so any thread may read it. */
static inline HashTable *brenvix_static_variables(const zend_op_array *function)
{
#if PHP_VERSION_ID >= 80100
	/* 8.1: the map pointer holds the table itself, or an offset into a
	 * thread's map, which only the initial values can stand for here */
	HashTable *ht = nullptr;
	if (function->static_variables && !ZEND_MAP_PTR_IS_OFFSET(function->static_variables_ptr)) {
		ht = static_cast<HashTable *>(ZEND_MAP_PTR(function->static_variables_ptr));
	}
	return ht ? ht : function->static_variables;
#elif PHP_VERSION_ID >= 70400
	HashTable *ht = nullptr;
	if (function->static_variables && !ZEND_MAP_PTR_IS_OFFSET(function->static_variables_ptr)) {
		ht = static_cast<HashTable *>(ZEND_MAP_PTR_GET(function->static_variables_ptr));
	}
	return ht ? ht : function->static_variables;
#else
	return function->static_variables;
#endif
}

/* Gives a copy its static variables (or none): 8.1's map pointer holds the
 * table itself, where 7.4's points at the copy's own slot */
static inline void brenvix_set_statics(zend_op_array *copy, HashTable *statics)
{
	copy->static_variables = statics;
#if PHP_VERSION_ID >= 80100
	ZEND_MAP_PTR_INIT(copy->static_variables_ptr, statics);
#endif
}

/* A run-time cache of the copy's own, freed with it, and (7.4) the map
 * pointer through which the engine finds the copy's static variables. */
static inline void brenvix_init_caches(zend_op_array *copy)
{
#if PHP_VERSION_ID >= 80100
	/* 8.1: a map pointer holds its value itself */
	copy->fn_flags |= ZEND_ACC_HEAP_RT_CACHE;
	void *cache = ecalloc(1, copy->cache_size > 0 ? copy->cache_size : sizeof(void *));
	ZEND_MAP_PTR_INIT(copy->run_time_cache, static_cast<void **>(cache));
	ZEND_MAP_PTR_INIT(copy->static_variables_ptr, copy->static_variables);
#elif PHP_VERSION_ID >= 70400
	copy->fn_flags |= ZEND_ACC_HEAP_RT_CACHE;
	void *block = emalloc(sizeof(void *) + copy->cache_size);
	ZEND_MAP_PTR_INIT(copy->run_time_cache, static_cast<void ***>(block));
	void *cache = static_cast<char *>(block) + sizeof(void *);
	ZEND_MAP_PTR_SET(copy->run_time_cache, static_cast<void **>(cache));
	memset(cache, 0, copy->cache_size);
	ZEND_MAP_PTR_INIT(copy->static_variables_ptr, &copy->static_variables);
#else
	/* the engine would take it from the request's arena, which only the
	 * request's end gives back: a long-lived worker would grow each job */
	copy->run_time_cache = static_cast<void **>(ecalloc(1, copy->cache_size > 0 ? copy->cache_size : sizeof(void *)));
#endif
}

/* A hold on a function's code (a copy of its record) owns none of the
 * function's caches */
static inline void brenvix_forget_caches(zend_op_array *held)
{
#if PHP_VERSION_ID >= 70400
	held->fn_flags &= ~ZEND_ACC_HEAP_RT_CACHE;
#else
	held->run_time_cache = nullptr;
#endif
}

/* Frees what brenvix_init_caches made that the engine's destroy_op_array
 * does not (before 7.4 it frees the run-time cache of no named function). */
static inline void brenvix_free_caches(zend_op_array *copy)
{
#if PHP_VERSION_ID < 70400
	if (copy->run_time_cache) {
		efree(copy->run_time_cache);
		copy->run_time_cache = nullptr;
	}
#else
	(void) copy;
#endif
}

/* --- 7.2: type declarations as zend_type ------------------------------------ */

/* Does a declared type admit an object? 8.0: a name or a list of them
 * (self, unions and intersections with a class; since 8.2 iterable, an
 * alias of array|Traversable) or a mask with object, callable, static or
 * mixed (before 8.2 also iterable, a bit of its own). */
#if PHP_VERSION_ID >= 80200
constexpr uint32_t BRENVIX_MAY_BE_ITERABLE = 0;
#elif PHP_VERSION_ID >= 80000
constexpr uint32_t BRENVIX_MAY_BE_ITERABLE = MAY_BE_ITERABLE;
#endif

static inline bool brenvix_arg_is_class(const zend_arg_info *info)
{
#if PHP_VERSION_ID >= 80000
	return ZEND_TYPE_IS_COMPLEX(info->type)
		|| (ZEND_TYPE_PURE_MASK(info->type) & (MAY_BE_OBJECT | MAY_BE_CALLABLE | MAY_BE_STATIC | BRENVIX_MAY_BE_ITERABLE));
#elif PHP_VERSION_ID >= 70200
	return ZEND_TYPE_IS_CLASS(info->type) || ZEND_TYPE_CODE(info->type) == IS_OBJECT;
#else
	return info->type_hint == IS_OBJECT || info->class_name;
#endif
}

/* 8.0 keeps how an argument is passed in its type's mask, and a reference
 * return in the function's flags alone */
static inline bool brenvix_arg_by_reference(const zend_arg_info *info)
{
#if PHP_VERSION_ID >= 80000
	return ZEND_ARG_SEND_MODE(info) != 0;
#else
	return info->pass_by_reference;
#endif
}

static inline bool brenvix_returns_reference(const zend_function *function)
{
#if PHP_VERSION_ID >= 80000
	return function->common.fn_flags & ZEND_ACC_RETURN_REFERENCE;
#else
	return (function->common.arg_info - 1)->pass_by_reference;
#endif
}

/* 8.0: the function of a closure is asked of its object */
static inline zend_function *brenvix_closure_function(zval *closure)
{
#if PHP_VERSION_ID >= 80000
	return const_cast<zend_function *>(zend_get_closure_method_def(Z_OBJ_P(closure)));
#else
	return const_cast<zend_function *>(zend_get_closure_method_def(closure));
#endif
}

/* 8.0 reads $this in a method through an operand that no instruction
 * checks (7.x checks each use): a closure of a method that uses its object
 * cannot run without one */
static inline bool brenvix_hook_needs_object(const zend_function *function);

static inline bool brenvix_needs_object(const zend_function *function)
{
#if PHP_VERSION_ID >= 80000
	constexpr uint32_t flags = ZEND_ACC_FAKE_CLOSURE | ZEND_ACC_STATIC | ZEND_ACC_USES_THIS;
	return (function->common.fn_flags & flags) == (ZEND_ACC_FAKE_CLOSURE | ZEND_ACC_USES_THIS)
		|| brenvix_hook_needs_object(function);
#else
	(void) function;
	return false;
#endif
}

/* --- 8.4: property hooks ---------------------------------------------------- */

/* A hook's call of its parent's hook passes the object on and reads the
 * hook's class, neither of which a job has; the compiler does not count it
 * as a use of $this. */
static inline bool brenvix_hook_needs_object(const zend_function *function)
{
#if PHP_VERSION_ID >= 80400
	if (function->type != ZEND_USER_FUNCTION || !function->op_array.prop_info) {
		return false;
	}
	for (uint32_t i = 0; i < function->op_array.last; i++) {
		if (function->op_array.opcodes[i].opcode == ZEND_INIT_PARENT_PROPERTY_HOOK_CALL) {
			return true;
		}
	}
#else
	(void) function;
#endif
	return false;
}

/* 8.4's #[\Deprecated] on the entry: the caller calls it, and is told so
 * under the closure's own name (the copy drops the flag); false where that
 * threw */
static inline bool brenvix_entry_deprecation(const zend_function *function)
{
#if PHP_VERSION_ID >= 80400
	if (function->common.fn_flags & ZEND_ACC_DEPRECATED) {
		zend_deprecated_function(function);
		return !EG(exception);
	}
#else
	(void) function;
#endif
	return true;
}

/* 8.3: a static variable with an initializer the compiler could not
 * evaluate is null until its ZEND_BIND_INIT_STATIC_OR_JMP runs it, and a
 * reference from then on, which the instruction takes it to be; a copy of
 * the variables holds their values, so those set are made references
 * again */
static inline void brenvix_statics_rebind(const zend_op_array *copy, HashTable *statics)
{
#if PHP_VERSION_ID >= 80300
	if (!statics) {
		return;
	}
	for (uint32_t i = 0; i < copy->last; i++) {
		const zend_op *op = &copy->opcodes[i];
		if (op->opcode != ZEND_BIND_INIT_STATIC_OR_JMP) {
			continue;
		}
		auto *value = reinterpret_cast<zval *>(reinterpret_cast<char *>(statics->arData) + op->extended_value);
		if (Z_TYPE_P(value) != IS_NULL && !Z_ISREF_P(value)) {
			ZVAL_MAKE_REF(value);
		}
	}
#else
	(void) copy;
	(void) statics;
#endif
}

/* A property with hooks runs code of its class as it is set */
static inline bool brenvix_property_hooked(const zend_property_info *info)
{
#if PHP_VERSION_ID >= 80400
	return info->hooks != nullptr;
#else
	(void) info;
	return false;
#endif
}

/* A copy belongs to no class: nor to the property of a hook */
static inline void brenvix_forget_property(zend_op_array *copy)
{
#if PHP_VERSION_ID >= 80400
	copy->prop_info = nullptr;
#else
	(void) copy;
#endif
}

/* 8.0: properties are read and written, and exceptions asked, on the object itself */
#if PHP_VERSION_ID >= 80000
# define BRENVIX_PROPERTY_HOLDER(zv) Z_OBJ_P(zv)
#else
# define BRENVIX_PROPERTY_HOLDER(zv) (zv)
#endif

/* zend_error_cb: 8.0 hands over the formatted message, 8.1 the file name
 * as a string too */
#if PHP_VERSION_ID >= 80100
# define BRENVIX_ERROR_PARAMS int type, zend_string *file, const uint32_t line, zend_string *message
# define BRENVIX_ERROR_ARGS type, file, line, message
#elif PHP_VERSION_ID >= 80000
# define BRENVIX_ERROR_PARAMS int type, const char *file, const uint32_t line, zend_string *message
# define BRENVIX_ERROR_ARGS type, file, line, message
#else
# define BRENVIX_ERROR_PARAMS int type, const char *file, const uint32_t line, const char *format, va_list args
# define BRENVIX_ERROR_ARGS type, file, line, format, args
#endif

/* The message of an error, a string the caller releases */
#if PHP_VERSION_ID >= 80000
# define BRENVIX_ERROR_MESSAGE() zend_string_copy(message)
#else
static inline zend_string *brenvix_error_format(const char *format, va_list args)
{
	va_list copy;
	va_copy(copy, args);
	zend_string *message = vstrpprintf(0, format, copy);
	va_end(copy);
	return message;
}
# define BRENVIX_ERROR_MESSAGE() brenvix_error_format(format, args)
#endif

static inline zend_string *brenvix_error_file(const char *file)
{
	return file ? zend_string_init(file, strlen(file), 1) : nullptr;
}

static inline zend_string *brenvix_error_file(zend_string *file)
{
	return file ? zend_string_init(ZSTR_VAL(file), ZSTR_LEN(file), 1) : nullptr;
}

/* 8.0 keeps only the LC_CTYPE locale, and none for "C" */
#if PHP_VERSION_ID >= 80000
# define BRENVIX_CTYPE_LOCALE BG(ctype_string)
#else
# define BRENVIX_CTYPE_LOCALE BG(locale_string)
#endif
constexpr bool BRENVIX_C_LOCALE_UNNAMED = PHP_VERSION_ID >= 80000;

/* --- 8.0: what a copy of a function must not share with its source ---------- */

/* Tables destroy_op_array releases since 8.0 (attributes) and 8.1 (the
 * closures declared inside, which a job never has): the copy has its own */
static inline void brenvix_copy_unshare(zend_op_array *copy)
{
#if PHP_VERSION_ID >= 80200
	/* 8.2 hides the values of parameters marked #[SensitiveParameter] from
	 * backtraces: the copy keeps those marks alone, the part of the
	 * attributes that running code reads */
	HashTable *attributes = copy->attributes;
	copy->attributes = nullptr;
	if (attributes) {
		void *each;
		ZEND_HASH_FOREACH_PTR(attributes, each) {
			auto *attribute = static_cast<zend_attribute *>(each);
			if (attribute->offset && zend_string_equals_literal(attribute->lcname, "sensitiveparameter")) {
				zend_string *name = zend_string_init(ZSTR_VAL(attribute->name), ZSTR_LEN(attribute->name), 0);
				zend_add_attribute(&copy->attributes, name, 0, 0, attribute->offset, attribute->lineno);
				zend_string_release(name);
			}
		} ZEND_HASH_FOREACH_END();
	}
#elif PHP_VERSION_ID >= 80000
	copy->attributes = nullptr;
#endif
#if PHP_VERSION_ID >= 80100
	copy->num_dynamic_func_defs = 0;
	copy->dynamic_func_defs = nullptr;
#endif
	(void) copy;
}

/* 8.1 counts a function's file name, and destroy_op_array releases it */
constexpr bool BRENVIX_DESTROY_RELEASES_FILENAME = PHP_VERSION_ID >= 80100;

/* 8.1's destroy_op_array releases the function's name first, whether or not
 * the code goes with it: each record of the code holds the name once */
static inline void brenvix_hold_function_name(zend_op_array *held)
{
#if PHP_VERSION_ID >= 80100
	if (held->function_name) {
		zend_string_addref(held->function_name);
	}
#else
	(void) held;
#endif
}

/* --- 8.0: a request has a method ---------------------------------------------- */

/* 8.0's built-in web server registers the request method of every request
 * of its thread without checking there is one */
constexpr bool BRENVIX_REQUEST_METHOD_NEEDED = PHP_VERSION_ID >= 80000;

/* --- 8.0: the frame under a job ------------------------------------------------ */

/* 8.0's zend_call_function makes no frame of its own under a call from
 * outside any code, and a backtrace wants a function in every frame it
 * walks: the job's frame below holds an internal one, which ends the walk */
static inline void brenvix_top_frame(zend_execute_data *top, zend_internal_function *function, zend_string *name)
{
#if PHP_VERSION_ID >= 80000
	memset(function, 0, sizeof(*function));
	function->type = ZEND_INTERNAL_FUNCTION;
	function->function_name = name;
	top->func = reinterpret_cast<zend_function *>(function);
#else
	(void) top;
	(void) function;
	(void) name;
#endif
}

/* 8.0 unwinds exit() as an exception of its own, and 8.1 a fiber destroyed
 * at a request's end: neither is the job's exception */
static inline bool brenvix_is_exit(const zend_object *exception)
{
#if PHP_VERSION_ID >= 80100
	return zend_is_unwind_exit(exception) || zend_is_graceful_exit(exception);
#elif PHP_VERSION_ID >= 80000
	return zend_is_unwind_exit(exception);
#else
	(void) exception;
	return false;
#endif
}

/* --- 8.0: internal functions declare what they return ----------------------- */

/* A worker's stand-in for an internal function gives null where it refuses
 * a call; 8.0's debug engine checks an internal function's result against
 * its declared type, which the thread's own copy of the function then
 * admits null in too */
static inline void brenvix_return_admits_null(zend_internal_function *function)
{
#if PHP_VERSION_ID >= 80000
	if ((function->fn_flags & ZEND_ACC_HAS_RETURN_TYPE) && function->arg_info) {
		ZEND_TYPE_FULL_MASK(const_cast<zend_internal_arg_info *>(function->arg_info - 1)->type) |= MAY_BE_NULL;
	}
#else
	(void) function;
#endif
}

/* 8.0 has an internal function throw for arguments its declaration does not
 * admit, before it does anything: a stand-in that refuses every call
 * throws first where the function would */
static inline bool brenvix_arguments_admitted(zend_execute_data *execute_data)
{
#if PHP_VERSION_ID >= 80000
	const zend_internal_function *function = &EX(func)->internal_function;
	bool variadic = function->fn_flags & ZEND_ACC_VARIADIC;
	uint32_t count = ZEND_NUM_ARGS();
	uint32_t most = variadic ? static_cast<uint32_t>(-1) : function->num_args;

	if (count < function->required_num_args || count > most) {
		zend_wrong_parameters_count_error(function->required_num_args, most);
		return false;
	}
	if (!(function->fn_flags & ZEND_ACC_HAS_TYPE_HINTS) || !function->arg_info) {
		return true;
	}
	for (uint32_t i = 0; i < count; i++) {
		const zend_internal_arg_info *info = &function->arg_info[i < function->num_args ? i : function->num_args];
		zval *arg = ZEND_CALL_ARG(execute_data, i + 1);
		uint32_t mask = ZEND_TYPE_PURE_MASK(info->type);
		ZVAL_DEREF(arg);
		if (!ZEND_TYPE_IS_SET(info->type) || ZEND_TYPE_IS_COMPLEX(info->type)
			|| ZEND_TYPE_CONTAINS_CODE(info->type, Z_TYPE_P(arg))
			|| ((mask & MAY_BE_CALLABLE) && zend_is_callable(arg, 0, nullptr))
			|| zend_verify_scalar_type_hint(mask, arg, ZEND_ARG_USES_STRICT_TYPES(), true)) {
			continue;
		}
		zend_string *type = zend_type_to_string(info->type);
		zend_argument_type_error(i + 1, "must be of type %s, %s given", ZSTR_VAL(type), zend_zval_type_name(arg));
		zend_string_release(type);
		return false;
	}
#else
	(void) execute_data;
#endif
	return true;
}

/* --- 8.3: internal function records are shared by every thread -------------- */

/* Before 8.3 a thread's function table holds copies of the process's
 * internal functions, which the thread changes and frees as its own; since,
 * the process's records themselves, which every thread reads and none
 * frees. A worker changes records of its own then, put in its table's
 * buckets in place of the shared ones (refuse.cpp). */
constexpr bool BRENVIX_FUNCTIONS_SHARED = PHP_VERSION_ID >= 80300;

/* Takes a function out of this thread's table, found at found. Since 8.3
 * its record is not destroyed: it is the process's, or the worker's own,
 * which it frees with its thread. */
static inline void brenvix_function_drop(HashTable *table, zval *found)
{
	auto *bucket = reinterpret_cast<Bucket *>(found);
#if PHP_VERSION_ID >= 80300
	dtor_func_t destructor = table->pDestructor;
	table->pDestructor = nullptr;
	zend_hash_del_bucket(table, bucket);
	table->pDestructor = destructor;
#else
	zend_hash_del_bucket(table, bucket);
#endif
}

/* --- 8.0: disabled functions are gone from the table ------------------------- */

/* Before 8.0 a disabled function stays, with a handler that warns */
static inline bool brenvix_function_disabled(const zend_function *function)
{
#if PHP_VERSION_ID >= 80000
	return !function;
#else
	return function && function->type == ZEND_INTERNAL_FUNCTION
		&& function->internal_function.handler == ZEND_FN(display_disabled_function);
#endif
}

/* 8.4 makes exit() and die() functions, and refuses to disable them: it
 * warns, naming the function, and leaves it */
static inline bool brenvix_function_kept(const char *name, size_t length)
{
#if PHP_VERSION_ID >= 80400
	if ((length == sizeof("exit") - 1 && !memcmp(name, "exit", length))
		|| (length == sizeof("die") - 1 && !memcmp(name, "die", length))) {
		zend_error(E_WARNING, "Cannot disable function %.*s()", static_cast<int>(length), name);
		return true;
	}
#else
	(void) name;
	(void) length;
#endif
	return false;
}

/* Closes the holes disabled functions leave in this thread's table, before
 * its request opens. The engine's own resize would close them later, in
 * the middle of a request that declares many functions, and move that
 * request's functions below the first position its end destroys (which
 * would keep them, and their request memory, for the next). Since 8.3 the
 * thread's teardown skips the records it copied, by their count: the count
 * less the holes among them. */
static inline void brenvix_function_table_close_holes()
{
#if PHP_VERSION_ID >= 80000
	HashTable *table = CG(function_table);
	if (table->nNumUsed == table->nNumOfElements) {
		return;
	}
#if PHP_VERSION_ID >= 80300
	uint32_t copied = CG(copied_functions_count);
	uint32_t holes = 0;
	for (uint32_t i = 0; i < copied && i < table->nNumUsed; i++) {
		holes += Z_TYPE(table->arData[i].val) == IS_UNDEF;
	}
	zend_hash_rehash(table);
	CG(copied_functions_count) = copied - holes;
#else
	zend_hash_rehash(table);
#endif
#endif
}

/* Disables one function of this thread's table */
static inline void brenvix_disable_one_function(const char *name, size_t length)
{
#if PHP_VERSION_ID >= 80000
	/* as 8.0's zend_disable_functions() does for each name of its list, which
	 * would split a name at blanks and commas; the holes it leaves are closed
	 * once the list is done (brenvix_function_table_close_holes). Such a
	 * worker's code finds its calls by name (copies) or compiles them itself
	 * (no opcache), so no slot number of the owner's is read there. */
	if (brenvix_function_kept(name, length)) {
		return;
	}
	zval *found = zend_hash_str_find(CG(function_table), name, length);
	if (found) {
		brenvix_function_drop(CG(function_table), found);
	}
#else
	zend_disable_function(const_cast<char *>(name), length);
#endif
}

/* putenv() of a setting without a name: a warning, or since 8.0 a
 * ValueError, as the engine's own gives */
static inline void brenvix_putenv_invalid()
{
#if PHP_VERSION_ID >= 80000
	zend_argument_value_error(1, "must have a valid syntax");
#else
	php_error_docref(nullptr, E_WARNING, "Invalid parameter syntax");
#endif
}

/* --- 7.4: a conversion to a string that may throw ----------------------------- */

/* The value as a string, or nullptr where its conversion threw */
static inline zend_string *brenvix_try_get_string(zval *value)
{
#if PHP_VERSION_ID >= 70400
	return zval_try_get_string(value);
#else
	zend_string *text = zval_get_string(value);
	if (EG(exception)) {
		zend_string_release(text);
		return nullptr;
	}
	return text;
#endif
}

/* --- 8.3: each thread's stack limit ------------------------------------------ */

/* 8.3 sets a thread's stack base and limit as its context is made, before a
 * worker applies its settings: they are set again from the worker's own. A
 * limit past the thread's real stack, or none (-1), would let a job's
 * recursion run off the stack and crash the process, so there the limit is
 * the thread's stack, as by default; the setting reads as given. */
static inline void brenvix_stack_limit_apply()
{
#if PHP_VERSION_ID >= 80300 && defined(ZEND_CHECK_STACK_LIMIT)
	zend_long wanted = EG(max_allowed_stack_size);
	zend_call_stack stack;
	bool known = zend_call_stack_get(&stack);

	if (wanted == ZEND_MAX_ALLOWED_STACK_SIZE_UNCHECKED
		|| (wanted > 0 && (!known || static_cast<size_t>(wanted) > stack.max_size))) {
		EG(max_allowed_stack_size) = ZEND_MAX_ALLOWED_STACK_SIZE_DETECT;
	}
	zend_call_stack_init();
	EG(max_allowed_stack_size) = wanted;
#endif
}

/* --- 8.0: opcache's JIT ------------------------------------------------------- */

#define BRENVIX_HAS_JIT (PHP_VERSION_ID >= 80000)

/* Will opcache start its JIT? It does where it caches (opcache.enable, and
 * opcache.enable_cli in the CLI), opcache.jit is anything but "disable"
 * and the JIT has a buffer; read once opcache's settings exist. */
#define BRENVIX_INI_LONG(name) zend_ini_long(const_cast<char *>(name), sizeof(name) - 1, 0)
#define BRENVIX_INI_BOOL(name) brenvix_ini_bool(name, sizeof(name) - 1)

/* As the engine reads a boolean setting: on, yes, true, or a number not 0 */
static inline bool brenvix_ini_bool(const char *name, size_t length)
{
	const char *value = zend_ini_string_ex(const_cast<char *>(name), length, 0, nullptr);
	if (!value) {
		return false;
	}
	static const char *const words[] = { "on", "yes", "true" };
	size_t n = strlen(value);
	for (const char *word : words) {
		if (zend_binary_strcasecmp(value, n, word, strlen(word)) == 0) {
			return true;
		}
	}
	return ZEND_STRTOL(value, nullptr, 10) != 0;
}

static inline bool brenvix_jit_configured()
{
#if PHP_VERSION_ID >= 80000
	const char *jit = zend_ini_string_ex(const_cast<char *>("opcache.jit"), sizeof("opcache.jit") - 1, 0, nullptr);
	if (!jit || zend_binary_strcasecmp(jit, strlen(jit), "disable", sizeof("disable") - 1) == 0
		|| !BRENVIX_INI_BOOL("opcache.enable")
		|| (strcmp(sapi_module.name, "cli") == 0 && !BRENVIX_INI_BOOL("opcache.enable_cli"))) {
		return false;
	}
	return BRENVIX_INI_LONG("opcache.jit_buffer_size") > 0;
#else
	return false;
#endif
}

/* --- 8.4: number formatting keeps its blocks per thread ----------------------- */

/* The engine frees the main thread's free blocks of its dtoa alone, at its
 * shutdown; a worker frees its own as it ends (before 8.4 they were the
 * whole process's) */
static inline void brenvix_strtod_thread_end()
{
#if PHP_VERSION_ID >= 80400
	zend_shutdown_strtod();
#endif
}

/* --- 8.2: the executor's interrupt flags are atomic --------------------------- */

static inline void brenvix_timed_out_set(bool value)
{
#if PHP_VERSION_ID >= 80200
	zend_atomic_bool_store_ex(&EG(timed_out), value);
	zend_atomic_bool_store_ex(&EG(vm_interrupt), value);
#else
	EG(timed_out) = value;
	EG(vm_interrupt) = value;
#endif
}

/* The executor calls zend_interrupt_function at its next instruction boundary */
static inline void brenvix_interrupt_raise()
{
#if PHP_VERSION_ID >= 80200
	zend_atomic_bool_store_ex(&EG(vm_interrupt), true);
#else
	EG(vm_interrupt) = 1;
#endif
}

static inline bool brenvix_timed_out()
{
#if PHP_VERSION_ID >= 80200
	return zend_atomic_bool_load_ex(&EG(timed_out));
#else
	return EG(timed_out);
#endif
}

/* 8.2.5 may be built (--enable-zend-max-execution-timers, off by default
 * before 8.3) to time each thread's request with a timer of its own, whose
 * signal is SIGRTMIN; the engine handles it only once a request sets a
 * time limit, so at start-up it looks free */
#ifdef ZEND_MAX_EXECUTION_TIMERS
constexpr int BRENVIX_ENGINE_TIMER_SIGNALS = 1;
#else
constexpr int BRENVIX_ENGINE_TIMER_SIGNALS = 0;
#endif

/* 8.3 builds a thread-safe engine with those timers by default: a worker's
 * max_execution_time is then the engine's own, timed as a plain request's
 * (wall-clock time, sleep() included), where older engines have the
 * module's per-thread CPU timer */
#if PHP_VERSION_ID >= 80300 && defined(ZEND_MAX_EXECUTION_TIMERS)
constexpr bool BRENVIX_ENGINE_TIMER = true;
#else
constexpr bool BRENVIX_ENGINE_TIMER = false;
#endif

/* --- the bootstrap: a file handle and the code compiled from it ------------- */

/* 7.4 has the file handle's initialiser; 8.1 gives the handle its own copy
 * of the name, which its opener destroys once done with it, where 7.x and
 * 8.0 destroy it as soon as it is compiled */
static inline void brenvix_file_handle_init(zend_file_handle *handle, const char *path)
{
#if PHP_VERSION_ID >= 70400
	zend_stream_init_filename(handle, path);
#else
	memset(handle, 0, sizeof(*handle));
	handle->type = ZEND_HANDLE_FILENAME;
	handle->filename = path;
#endif
}

static inline void brenvix_file_handle_compiled(zend_file_handle *handle)
{
#if PHP_VERSION_ID < 80100
	zend_destroy_file_handle(handle);
#else
	(void) handle;
#endif
}

static inline void brenvix_file_handle_done(zend_file_handle *handle)
{
#if PHP_VERSION_ID >= 80100
	zend_destroy_file_handle(handle);
#else
	(void) handle;
#endif
}

/* 8.1 leaves a file's static variables to its executor */
static inline void brenvix_file_code_free(zend_op_array *code)
{
#if PHP_VERSION_ID >= 80100
	zend_destroy_static_vars(code);
#endif
	destroy_op_array(code);
	efree_size(code, sizeof(zend_op_array));
}

/* --- 7.3: the call cache lost its initialized field ------------------------- */

static inline void brenvix_fcc_init(zend_fcall_info_cache *fcc, zend_function *function)
{
	*fcc = empty_fcall_info_cache;
#if PHP_VERSION_ID < 70300
	fcc->initialized = 1;
#endif
	fcc->function_handler = function;
}

/* --- 7.4: class entries lost their overloading handlers ---------------------- */

/* A class entry's methods and hooks reset, as for a disabled class */
#if PHP_VERSION_ID >= 70400
# define BRENVIX_INIT_METHODS(ce, functions) INIT_CLASS_ENTRY_INIT_METHODS(ce, functions)
#else
# define BRENVIX_INIT_METHODS(ce, functions) INIT_CLASS_ENTRY_INIT_METHODS(ce, functions, NULL, NULL, NULL, NULL, NULL)
#endif

/* --- threads: what the engine sets up for the main thread alone ------------ */

/* 7.4 sets up every thread's list of tick functions as its core globals are
 * made; 7.1 does it for the main thread alone, and a new thread's list is
 * left zeroed, without even its element size. Sets it up where that is so,
 * as the engine's php_startup_ticks() would (its element is a function and
 * its argument); true when it did, and brenvix_thread_ticks_stop() frees it. */
static inline bool brenvix_thread_ticks_start()
{
	struct tick_function {
		void (*func)(int, void *);
		void *arg;
	};
	if (PG(tick_functions).size != 0) {
		return false;
	}
	zend_llist_init(&PG(tick_functions), sizeof(tick_function), nullptr, 1);
	return true;
}

static inline void brenvix_thread_ticks_stop()
{
	zend_llist_destroy(&PG(tick_functions));
}

/* --- 7.3: a constant's flags and module number in its value ----------------- */

/* A case-sensitive constant of the request, registered as the CLI registers
 * STDIN for its script: a value the request owns, under a name of its own. */
static inline void brenvix_register_request_constant(const char *name, size_t length, zval *value)
{
	zend_constant constant;
	ZVAL_COPY_VALUE(&constant.value, value);
#if PHP_VERSION_ID >= 70300
	ZEND_CONSTANT_SET_FLAGS(&constant, CONST_CS, 0);
	constant.name = zend_string_init_interned(name, length, 0);
#else
	constant.flags = CONST_CS;
	constant.name = zend_string_init(name, length, 1);
	constant.module_number = 0;
#endif
	zend_register_constant(&constant);
}

/* --- 7.3: interned strings in a thread-safe engine --------------------------- */

/* Before 7.3 a thread-safe engine interns nothing: the name of an internal
 * class or function is a persistent string that every thread counts (each
 * get_class(), each backtrace), so threads that count it at once corrupt it.
 * The module's own names are made never counted while it is loaded, and
 * counted again before the engine frees them. */
static inline void brenvix_names_shared(HashTable *functions, zend_string *name, bool shared)
{
#if PHP_VERSION_ID < 70300
	auto share = [shared](zend_string *s) {
		if (shared) {
			zend_string_hash_val(s);
			GC_FLAGS(s) |= IS_STR_INTERNED;
		} else {
			GC_FLAGS(s) &= ~IS_STR_INTERNED;
		}
	};
	zval *slot;
	share(name);
	ZEND_HASH_FOREACH_VAL(functions, slot) {
		auto *function = static_cast<zend_function *>(Z_PTR_P(slot));
		if (function->common.scope && function->common.function_name
			&& zend_string_equals(function->common.scope->name, name)) {
			share(function->common.function_name);
		}
	} ZEND_HASH_FOREACH_END();
#else
	(void) functions;
	(void) name;
	(void) shared;
#endif
}

/* --- 7.4: declaring opcodes renumbered, inherited variants folded ---------- */

/* Instructions that declare a class, a function, an anonymous class, or
 * yield. ZEND_BIND_STATIC binds static and use variables alike. */
constexpr zend_uchar BRENVIX_OPCODES_CLASS[] = {
	ZEND_DECLARE_CLASS,
#if PHP_VERSION_ID >= 70400
	ZEND_DECLARE_CLASS_DELAYED,
#else
	ZEND_DECLARE_INHERITED_CLASS,
	ZEND_DECLARE_INHERITED_CLASS_DELAYED,
#endif
};
constexpr zend_uchar BRENVIX_OPCODES_FUNCTION[] = { ZEND_DECLARE_FUNCTION, ZEND_DECLARE_LAMBDA_FUNCTION };
constexpr zend_uchar BRENVIX_OPCODES_YIELD[] = { ZEND_YIELD, ZEND_YIELD_FROM };
constexpr zend_uchar BRENVIX_OPCODES_NEW_CLASS[] = {
	ZEND_DECLARE_ANON_CLASS,
#if PHP_VERSION_ID < 70400
	ZEND_DECLARE_ANON_INHERITED_CLASS,
#endif
};

/* --- 7.3: a constant expression's tree in the block of its reference ----- */

/* Since 7.3 the tree of a constant expression follows its reference in
 * one block, freed whole; before, each node is a block of its own. */
constexpr bool BRENVIX_AST_IN_REF = PHP_VERSION_ID >= 70300;

/* A constant expression in dest whose tree of size bytes is to be written
 * at the place returned (7.3 on). */
static inline char *brenvix_ast_ref_alloc(zval *dest, size_t size, zend_bool persistent)
{
#if PHP_VERSION_ID >= 70300
	auto *ref = static_cast<zend_ast_ref *>(pemalloc(sizeof(zend_ast_ref) + size, persistent));
	GC_SET_REFCOUNT(ref, 1);
	GC_TYPE_INFO(ref) = IS_CONSTANT_AST;
	ZVAL_AST(dest, ref);
	return reinterpret_cast<char *>(GC_AST(ref));
#else
	(void) dest;
	(void) size;
	(void) persistent;
	return nullptr;
#endif
}

/* A constant expression in dest holding the tree at root (before 7.3). */
static inline void brenvix_ast_ref_set(zval *dest, zend_ast *root, zend_bool persistent)
{
#if PHP_VERSION_ID >= 70300
	(void) dest;
	(void) root;
	(void) persistent;
#else
	auto *ref = static_cast<zend_ast_ref *>(pemalloc(sizeof(zend_ast_ref), persistent));
	GC_REFCOUNT(ref) = 1;
	GC_TYPE_INFO(ref) = IS_CONSTANT_AST;
	ref->ast = root;
	Z_AST_P(dest) = ref;
	Z_TYPE_INFO_P(dest) = IS_CONSTANT_AST_EX;
#endif
}

/* --- handlers and instructions of the module's own ------------------------ */

/* 8.0: property handlers take the object and the property's name */
#if PHP_VERSION_ID >= 80000
using brenvix_object_arg = zend_object *;
using brenvix_member_arg = zend_string *;
#else
using brenvix_object_arg = zval *;
using brenvix_member_arg = zval *;
#endif

/* 8.1 refuses serialization by a class flag */
static inline void brenvix_class_not_serializable(zend_class_entry *ce)
{
#if PHP_VERSION_ID >= 80100
	ce->ce_flags |= ZEND_ACC_NOT_SERIALIZABLE;
#else
	ce->serialize = zend_class_serialize_deny;
	ce->unserialize = zend_class_unserialize_deny;
#endif
}

/* 7.4: a write_property handler returns the slot it wrote */
#if PHP_VERSION_ID >= 70400
using brenvix_written = zval *;
static inline zval *brenvix_nothing_written()
{
	return &EG(error_zval);
}
#else
using brenvix_written = void;
static inline void brenvix_nothing_written()
{
}
#endif

/* Flags of a class entry made whole at once, as the engine's internal ones:
 * since 7.4 a class says it is linked, and instanceof relies on it. */
#if PHP_VERSION_ID >= 70400
constexpr uint32_t BRENVIX_CLASS_LINKED = ZEND_ACC_LINKED | ZEND_ACC_RESOLVED_PARENT | ZEND_ACC_RESOLVED_INTERFACES;
#else
constexpr uint32_t BRENVIX_CLASS_LINKED = 0;
#endif

/* --- code a compile made -------------------------------------------------------- */

/* 7.4: opcache's shared code is marked immutable */
static inline bool brenvix_code_immutable(const zend_op_array *code)
{
#if PHP_VERSION_ID >= 70400
	return (code->fn_flags & ZEND_ACC_IMMUTABLE) != 0;
#else
	(void) code;
	return false;
#endif
}

/* 8.1: the closures and conditional functions declared in code are its
 * own (dynamic_func_defs); before, the compile puts them in the function
 * table under keys of their own. */
template <typename Visit>
static inline void brenvix_dynamic_functions(zend_op_array *code, Visit visit)
{
#if PHP_VERSION_ID >= 80100
	for (uint32_t i = 0; i < code->num_dynamic_func_defs; i++) {
		visit(code->dynamic_func_defs[i]);
	}
#else
	(void) code;
	(void) visit;
#endif
}

/* The engine's compilers of files and of strings (eval()), whose
 * arguments differ by version (8.0: the source as a string; 8.2: where it
 * starts), wrapped: After::after(code, functions, classes) is told of each
 * compile, with the positions the function and class tables had before. */
template <typename Compiler, typename After>
struct brenvix_compile_hook;

template <typename... Args, typename After>
struct brenvix_compile_hook<zend_op_array *(*)(Args...), After> {
	static inline zend_op_array *(*previous)(Args...);

	static zend_op_array *compile(Args... args)
	{
		uint32_t functions = CG(function_table)->nNumUsed;
		uint32_t classes = CG(class_table)->nNumUsed;
		zend_op_array *code = previous(args...);
		After::after(code, functions, classes);
		return code;
	}

	static void install(zend_op_array *(**hook)(Args...))
	{
		previous = *hook;
		*hook = compile;
	}

	static void remove(zend_op_array *(**hook)(Args...))
	{
		if (*hook == compile) {
			*hook = previous;
		}
	}
};

/* 8.2: an internal function's run-time cache, each thread's own; null
 * where the engine has none */
static inline void *brenvix_internal_cache_make(zend_internal_function *function)
{
#if PHP_VERSION_ID >= 80200
	size_t size = zend_internal_run_time_cache_reserved_size();
	auto **cache = static_cast<void **>(size ? pecalloc(1, size, 1) : nullptr);
	ZEND_MAP_PTR_INIT(function->run_time_cache, cache);
	return cache;
#else
	(void) function;
	return nullptr;
#endif
}

/* --- 8.1: `new` in constant expressions ------------------------------------------
 * A parameter's default, a static's initial value or a global constant may
 * be `new C(...)`, evaluated by the engine as the code runs, past every
 * instruction: it finds C by its name (or self, parent). Where the worker
 * disables classes, each such name becomes BRENVIX_CONST_NEW_PREFIX and the
 * class's name, which no class has, so that the engine asks the autoloader,
 * whose answer (worker/configure.cpp) is the class, or its empty class. */
#define BRENVIX_CONST_NEW (PHP_VERSION_ID >= 80100)
constexpr char BRENVIX_CONST_NEW_PREFIX[] = "brenvix\\disabled\\";

#if PHP_VERSION_ID >= 80100
/* The class a `new` of scope names, by name: self and parent as the class
 * and its parent are named where the code is compiled */
static inline zend_string *brenvix_const_new_target(zend_ast *name, const zend_class_entry *scope)
{
	uint32_t fetch = name->attr >> ZEND_CONST_EXPR_NEW_FETCH_TYPE_SHIFT;
	if (fetch == ZEND_FETCH_CLASS_SELF) {
		return scope ? scope->name : nullptr;
	}
	if (fetch == ZEND_FETCH_CLASS_PARENT) {
		if (!scope || !scope->parent_name) {
			return nullptr;
		}
		return (scope->ce_flags & ZEND_ACC_RESOLVED_PARENT) ? scope->parent->name : scope->parent_name;
	}
	return fetch == 0 ? zend_ast_get_str(name) : nullptr;
}

/* The `new`s of ast whose class is not named so yet: rewritten where
 * write, else only looked for; true where there is one */
static inline bool brenvix_const_news(zend_ast *ast, const zend_class_entry *scope, bool write)
{
	if (!ast || zend_ast_is_special(ast)) {
		return false;
	}
	bool found = false;
	if (zend_ast_is_list(ast)) {
		zend_ast_list *list = zend_ast_get_list(ast);
		for (uint32_t i = 0; i < list->children; i++) {
			found = brenvix_const_news(list->child[i], scope, write) || found;
		}
		return found;
	}
	if (ast->kind == ZEND_AST_NEW && ast->child[0] && ast->child[0]->kind == ZEND_AST_ZVAL) {
		zend_ast *name = ast->child[0];
		zend_string *target = brenvix_const_new_target(name, scope);
		constexpr size_t prefix = sizeof(BRENVIX_CONST_NEW_PREFIX) - 1;
		if (target && !(ZSTR_LEN(target) > prefix && !memcmp(ZSTR_VAL(target), BRENVIX_CONST_NEW_PREFIX, prefix))) {
			found = true;
			if (write) {
				zend_string *named = zend_string_concat2(BRENVIX_CONST_NEW_PREFIX, prefix, ZSTR_VAL(target), ZSTR_LEN(target));
				zval *slot = zend_ast_get_zval(name);
				zval_ptr_dtor(slot);
				ZVAL_STR(slot, named);
				name->attr &= (1u << ZEND_CONST_EXPR_NEW_FETCH_TYPE_SHIFT) - 1;
			}
		}
	}
	uint32_t children = zend_ast_get_num_children(ast);
	for (uint32_t i = 0; i < children; i++) {
		found = brenvix_const_news(ast->child[i], scope, write) || found;
	}
	return found;
}

/* A constant expression in slot, made the code's own first where it is
 * shared (opcache's, or another record's) */
static inline void brenvix_const_news_in(zval *slot, const zend_class_entry *scope)
{
	if (Z_TYPE_P(slot) != IS_CONSTANT_AST || !brenvix_const_news(Z_ASTVAL_P(slot), scope, false)) {
		return;
	}
	if (!Z_REFCOUNTED_P(slot) || Z_REFCOUNT_P(slot) > 1) {
		zend_ast_ref *own = zend_ast_copy(Z_ASTVAL_P(slot));
		zval_ptr_dtor_nogc(slot);
		ZVAL_AST(slot, own);
	}
	brenvix_const_news(Z_ASTVAL_P(slot), scope, true);
}
#endif

/* Every `new` in code's constant expressions: its literals (defaults,
 * constants) and its statics' initial values */
static inline void brenvix_adapt_const_news(zend_op_array *code)
{
#if PHP_VERSION_ID >= 80100
	for (int i = 0; i < code->last_literal; i++) {
		brenvix_const_news_in(&code->literals[i], code->scope);
	}
	/* a table of opcache's is left: its values cannot change */
	if (code->static_variables && !(GC_FLAGS(code->static_variables) & IS_ARRAY_IMMUTABLE)) {
		zval *value;
		ZEND_HASH_FOREACH_VAL(code->static_variables, value) {
			brenvix_const_news_in(value, code->scope);
		} ZEND_HASH_FOREACH_END();
	}
#else
	(void) code;
#endif
}

/* 8.1: enums, which no `new` makes */
#if PHP_VERSION_ID >= 80100
constexpr uint32_t BRENVIX_ACC_ENUM = ZEND_ACC_ENUM;
#else
constexpr uint32_t BRENVIX_ACC_ENUM = 0;
#endif

/* --- 7.3: a class fetch's type and cache slot -------------------------------- */

/* Since 7.3 ZEND_FETCH_CLASS has its fetch type in op1 and the cache slot
 * of a class it names in its extended value, and ZEND_NEW the slot of a
 * class it names in op2; before, the fetch type is in the extended value
 * and the slot is the name literal's own. */
static inline void brenvix_fetch_class_set(zend_op *fetch, uint32_t type, uint32_t slot)
{
#if PHP_VERSION_ID >= 70300
	fetch->op1.num = type;
	fetch->extended_value = slot;
#else
	(void) slot;
	fetch->extended_value = type;
#endif
}

static inline uint32_t brenvix_new_cache_slot(const zend_op *made)
{
#if PHP_VERSION_ID >= 70300
	return made->op2.num;
#else
	(void) made;
	return 0;
#endif
}

/* --- 7.3: more functions compiled into instructions of their own ---------- */

/* Functions the compiler turns into an instruction of their own, by name */
enum brenvix_special_name : uint8_t {
	BRENVIX_NO_NAME, BRENVIX_STRLEN, BRENVIX_IS_NULL, BRENVIX_IS_BOOL, BRENVIX_IS_LONG, BRENVIX_IS_INT,
	BRENVIX_IS_INTEGER, BRENVIX_IS_FLOAT, BRENVIX_IS_DOUBLE, BRENVIX_IS_REAL, BRENVIX_IS_STRING,
	BRENVIX_IS_ARRAY, BRENVIX_IS_OBJECT, BRENVIX_IS_RESOURCE, BRENVIX_DEFINED, BRENVIX_COUNT,
	BRENVIX_SIZEOF, BRENVIX_GET_CLASS, BRENVIX_GET_CALLED_CLASS, BRENVIX_GETTYPE, BRENVIX_FUNC_NUM_ARGS,
	BRENVIX_FUNC_GET_ARGS, BRENVIX_ARRAY_SLICE, BRENVIX_IN_ARRAY, BRENVIX_ARRAY_KEY_EXISTS,
	BRENVIX_IS_SCALAR, BRENVIX_SPECIAL_NAMES
};

constexpr const char *BRENVIX_SPECIAL_NAME[BRENVIX_SPECIAL_NAMES] = {
	"", "strlen", "is_null", "is_bool", "is_long", "is_int",
	"is_integer", "is_float", "is_double", "is_real", "is_string",
	"is_array", "is_object", "is_resource", "defined", "count",
	"sizeof", "get_class", "get_called_class", "gettype", "func_num_args",
	"func_get_args", "array_slice", "in_array", "array_key_exists",
	"is_scalar",
};

/* The function an instruction stands for, as the names it may have been
 * called by (names, up to 3), and the function the compiler applied to its
 * result in the same instruction (outer); false for any other instruction.
 * Casts are left out: (int) and intval() compile alike. */
static inline bool brenvix_special_function(const zend_op *op, brenvix_special_name *names, brenvix_special_name *outer)
{
	names[1] = names[2] = BRENVIX_NO_NAME;
	*outer = BRENVIX_NO_NAME;
	switch (op->opcode) {
		case ZEND_STRLEN:
			names[0] = BRENVIX_STRLEN;
			return true;
		case ZEND_DEFINED:
			names[0] = BRENVIX_DEFINED;
			return true;
		case ZEND_TYPE_CHECK: {
			/* 7.3 made the type a mask */
#if PHP_VERSION_ID >= 70300
			uint32_t mask = op->extended_value;
#if PHP_VERSION_ID >= 80000
			/* 8.0 compiles is_scalar() to a mask of its own */
			constexpr uint32_t scalar = (1u << IS_FALSE) | (1u << IS_TRUE) | (1u << IS_LONG)
				| (1u << IS_DOUBLE) | (1u << IS_STRING);
			if (mask == scalar) {
				names[0] = BRENVIX_IS_SCALAR;
				return true;
			}
#endif
			uint32_t type = mask == ((1u << IS_FALSE) | (1u << IS_TRUE)) ? _IS_BOOL : 0;
			for (uint32_t t = IS_NULL; !type && t <= IS_RESOURCE; t++) {
				type = mask == (1u << t) ? t : 0;
			}
#else
			uint32_t type = op->extended_value;
#endif
			switch (type) {
				case IS_NULL:
					/* 8.0 compiles `$x === null` to the very instruction of
					 * is_null($x): the comparison must not become a call */
					if (PHP_VERSION_ID >= 80000) {
						return false;
					}
					names[0] = BRENVIX_IS_NULL;
					return true;
				case _IS_BOOL: names[0] = BRENVIX_IS_BOOL; return true;
				case IS_LONG:
					names[0] = BRENVIX_IS_INT;
					names[1] = BRENVIX_IS_INTEGER;
					names[2] = BRENVIX_IS_LONG;
					return true;
				case IS_DOUBLE:
					names[0] = BRENVIX_IS_FLOAT;
					names[1] = BRENVIX_IS_DOUBLE;
#if PHP_VERSION_ID < 70400
					names[2] = BRENVIX_IS_REAL;
#endif
					return true;
				case IS_STRING: names[0] = BRENVIX_IS_STRING; return true;
				case IS_ARRAY: names[0] = BRENVIX_IS_ARRAY; return true;
				case IS_OBJECT: names[0] = BRENVIX_IS_OBJECT; return true;
				case IS_RESOURCE: names[0] = BRENVIX_IS_RESOURCE; return true;
				default: return false;
			}
		}
#if PHP_VERSION_ID >= 70300
		case ZEND_COUNT:
			names[0] = op->extended_value ? BRENVIX_SIZEOF : BRENVIX_COUNT;
			return true;
		case ZEND_GET_CLASS:
			names[0] = BRENVIX_GET_CLASS;
			return true;
		case ZEND_GET_CALLED_CLASS:
			names[0] = BRENVIX_GET_CALLED_CLASS;
			return true;
		case ZEND_GET_TYPE:
			names[0] = BRENVIX_GETTYPE;
			return true;
		case ZEND_FUNC_NUM_ARGS:
			names[0] = BRENVIX_FUNC_NUM_ARGS;
			return true;
		case ZEND_FUNC_GET_ARGS:
			/* array_slice(func_get_args(), n) when it has an operand */
			names[0] = BRENVIX_FUNC_GET_ARGS;
			*outer = op->op1_type == IS_CONST ? BRENVIX_ARRAY_SLICE : BRENVIX_NO_NAME;
			return true;
		case ZEND_IN_ARRAY:
			names[0] = BRENVIX_IN_ARRAY;
			return true;
#endif
#if PHP_VERSION_ID >= 70400
		case ZEND_ARRAY_KEY_EXISTS:
			names[0] = BRENVIX_ARRAY_KEY_EXISTS;
			return true;
#endif
		default:
			return false;
	}
}

/* A request array of size elements; 7.3 made it one call */
static inline HashTable *brenvix_new_array(uint32_t size)
{
#if PHP_VERSION_ID >= 70300
	return zend_new_array(size);
#else
	HashTable *array;
	ALLOC_HASHTABLE(array);
	zend_hash_init(array, size, nullptr, ZVAL_PTR_DTOR, 0);
	return array;
#endif
}

/* --- 8.4: a bound call of an internal function may hold its slot -------- */

/* Since 8.4 the compiler may note, in the extra word of a ZEND_INIT_FCALL's
 * name, the bucket of the internal function in the compiling thread's
 * table, and the handler then reads that bucket of the running thread's
 * table unchecked (ZEND_INIT_FCALL_OFFSET). Cleared, the call looks the
 * function up by its name. */
static inline void brenvix_forget_call_slot(zval *name)
{
#if PHP_VERSION_ID >= 80400
	Z_EXTRA_P(name) = 0;
#else
	(void) name;
#endif
}

/* --- jumps: the operands of an instruction that name other instructions --- */

/* As pass_two() sets them: a jump address in op1 or op2 (an offset from
 * the instruction on 64-bit hosts), an offset from the instruction in the
 * extended value, or a table of such offsets in the op2 literal (7.2). */
struct brenvix_jumps {
	bool op1, op2, extended, table;
};

static inline brenvix_jumps brenvix_jumps_of(const zend_op *op)
{
	brenvix_jumps jumps = {};

	switch (op->opcode) {
		case ZEND_JMP:
		case ZEND_FAST_CALL:
			jumps.op1 = true;
			break;
		case ZEND_JMPZ:
		case ZEND_JMPNZ:
		case ZEND_JMPZ_EX:
		case ZEND_JMPNZ_EX:
		case ZEND_JMP_SET:
		case ZEND_COALESCE:
		case ZEND_FE_RESET_R:
		case ZEND_FE_RESET_RW:
		case ZEND_ASSERT_CHECK:
#if PHP_VERSION_ID >= 80000
		case ZEND_JMP_NULL:
#endif
#if PHP_VERSION_ID >= 80300
		case ZEND_BIND_INIT_STATIC_OR_JMP:
#endif
#if PHP_VERSION_ID >= 80400
		case ZEND_JMP_FRAMELESS:
#endif
			jumps.op2 = true;
			break;
#if PHP_VERSION_ID < 80200
		/* 8.2 dropped it */
		case ZEND_JMPZNZ:
			jumps.op2 = true;
			jumps.extended = true;
			break;
#endif
		case ZEND_FE_FETCH_R:
		case ZEND_FE_FETCH_RW:
			jumps.extended = true;
			break;
		case ZEND_CATCH:
#if PHP_VERSION_ID >= 70300
			/* 7.3: the next catch in op2, none after the last */
			jumps.op2 = !(op->extended_value & ZEND_LAST_CATCH);
#else
			jumps.extended = true;
#endif
			break;
#if PHP_VERSION_ID < 70400
		/* 7.4 declares an anonymous class without jumping over it */
		case ZEND_DECLARE_ANON_CLASS:
		case ZEND_DECLARE_ANON_INHERITED_CLASS:
			jumps.extended = true;
			break;
#endif
#if PHP_VERSION_ID >= 70200
		case ZEND_SWITCH_LONG:
		case ZEND_SWITCH_STRING:
#if PHP_VERSION_ID >= 80000
		case ZEND_MATCH:
#endif
			jumps.extended = true;
			jumps.table = true;
			break;
#endif
		default:
			break;
	}
	return jumps;
}

/* Since 7.4 the engine recomputes the ranges in which temporaries live */
constexpr bool BRENVIX_LIVE_RANGES_RECALC = PHP_VERSION_ID >= 70400;

static inline void brenvix_recalc_live_ranges(zend_op_array *copy)
{
#if PHP_VERSION_ID >= 70400
	/* it frees the ranges before, and asserts there were some */
	if (!copy->live_range) {
		copy->live_range = static_cast<zend_live_range *>(emalloc(sizeof(zend_live_range)));
	}
	zend_recalc_live_ranges(copy, nullptr);
#else
	(void) copy;
#endif
}

/* --- 8.4: frameless calls of internal functions ----------------------------- */

/* 8.4 compiles a call of some internal functions with up to 3 arguments,
 * known to the compiling thread, as one instruction that calls a handler
 * of a process-wide table (the third argument in an OP_DATA after it), and
 * a call in a namespace as a ZEND_JMP_FRAMELESS to such an instruction
 * where the namespace has no function of that name, else to the call by
 * name after it. None consults the running thread's table. */
constexpr bool BRENVIX_FRAMELESS_CALLS = PHP_VERSION_ID >= 80400;

/* The function a frameless call calls and its number of arguments */
static inline const zend_function *brenvix_frameless_function(const zend_op *op, uint32_t *args)
{
#if PHP_VERSION_ID >= 80400
	if (ZEND_OP_IS_FRAMELESS_ICALL(op->opcode)) {
		*args = ZEND_FLF_NUM_ARGS(op->opcode);
		return ZEND_FLF_FUNC(op);
	}
#else
	(void) op;
	(void) args;
#endif
	return nullptr;
}

static inline bool brenvix_is_frameless_branch(const zend_op *op)
{
#if PHP_VERSION_ID >= 80400
	return op->opcode == ZEND_JMP_FRAMELESS;
#else
	(void) op;
	return false;
#endif
}

/* --- 8.1: opcache's code run in place ---------------------------------------- */

/* Since 8.1 a map pointer holds its value itself, and a closure made over a
 * function without a run-time cache takes one of its own in request memory:
 * a worker's closure over the record of code opcache keeps runs the shared
 * instructions (with the JIT's code, 8.0) with a run-time cache and no
 * statics of the worker's. Opcache's code has no count (zend_persist) and
 * its file name is one of opcache's permanent strings; code in a file
 * cache that lives in request memory has neither. */
constexpr bool BRENVIX_IN_PLACE = PHP_VERSION_ID >= 80100;

/* Flags of a function a worker does not run in place: a generator's frame
 * outlives the call, and 8.4's #[\Deprecated] would name the closure */
#if PHP_VERSION_ID >= 80400
constexpr uint32_t BRENVIX_IN_PLACE_REFUSED_FLAGS = ZEND_ACC_GENERATOR | ZEND_ACC_DEPRECATED;
#else
constexpr uint32_t BRENVIX_IN_PLACE_REFUSED_FLAGS = ZEND_ACC_GENERATOR;
#endif

static inline bool brenvix_code_persisted(const zend_op_array *code)
{
	return BRENVIX_IN_PLACE && !code->refcount && code->filename
		&& (GC_FLAGS(code->filename) & IS_STR_PERMANENT) && code->opcodes;
}

/* A closure of this thread's over code, with no scope, statics or cache,
 * named name; null before 8.1. A job gives it its static and bound
 * variables. */
static inline zend_object *brenvix_closure_over(const zend_op_array *code, zend_string *name)
{
#if PHP_VERSION_ID >= 80100
	zend_op_array source;
	memcpy(&source, code, sizeof(source));
	source.function_name = name;
	source.scope = nullptr;
	source.prototype = nullptr;
	/* without ZEND_ACC_CLOSURE the engine gives the closure a run-time
	 * cache from the heap, which goes with it, not from the arena */
	source.fn_flags &= ~(ZEND_ACC_CLOSURE | ZEND_ACC_FAKE_CLOSURE | ZEND_ACC_HEAP_RT_CACHE | ZEND_ACC_PPP_MASK);
	source.fn_flags |= ZEND_ACC_PUBLIC;
	source.static_variables = nullptr;
	ZEND_MAP_PTR_INIT(source.static_variables_ptr, nullptr);
	ZEND_MAP_PTR_INIT(source.run_time_cache, nullptr);
	zval closure;
	zend_create_closure(&closure, reinterpret_cast<zend_function *>(&source), nullptr, nullptr, nullptr);
	return Z_OBJ(closure);
#else
	(void) code;
	(void) name;
	return nullptr;
#endif
}

/* The function of such a closure */
static inline zend_function *brenvix_closure_code(zend_object *closure)
{
#if PHP_VERSION_ID >= 80100
	return const_cast<zend_function *>(zend_get_closure_method_def(closure));
#else
	(void) closure;
	return nullptr;
#endif
}

/* Instructions that read nothing the owner's compiler resolved against
 * its tables (functions, classes, constants) and make no call: what they
 * do follows from their operands and the frame alone. Calls of internal
 * functions and the functions compiled into instructions are judged
 * apart. */
static inline bool brenvix_plain_opcode(zend_uchar opcode)
{
#if PHP_VERSION_ID >= 80100
	switch (opcode) {
		case ZEND_NOP: case ZEND_EXT_STMT: case ZEND_EXT_NOP: case ZEND_OP_DATA:
		case ZEND_ADD: case ZEND_SUB: case ZEND_MUL: case ZEND_DIV: case ZEND_MOD: case ZEND_POW:
		case ZEND_SL: case ZEND_SR: case ZEND_BW_OR: case ZEND_BW_AND: case ZEND_BW_XOR: case ZEND_BW_NOT:
		case ZEND_CONCAT: case ZEND_FAST_CONCAT: case ZEND_ROPE_INIT: case ZEND_ROPE_ADD: case ZEND_ROPE_END:
		case ZEND_BOOL: case ZEND_BOOL_NOT: case ZEND_BOOL_XOR: case ZEND_SPACESHIP:
		case ZEND_IS_IDENTICAL: case ZEND_IS_NOT_IDENTICAL: case ZEND_IS_EQUAL: case ZEND_IS_NOT_EQUAL:
		case ZEND_IS_SMALLER: case ZEND_IS_SMALLER_OR_EQUAL: case ZEND_CASE: case ZEND_CASE_STRICT:
		case ZEND_QM_ASSIGN: case ZEND_COPY_TMP: case ZEND_CAST: case ZEND_CHECK_VAR:
		case ZEND_ASSIGN: case ZEND_ASSIGN_REF: case ZEND_ASSIGN_OP: case ZEND_ASSIGN_DIM: case ZEND_ASSIGN_DIM_OP:
		case ZEND_PRE_INC: case ZEND_PRE_DEC: case ZEND_POST_INC: case ZEND_POST_DEC:
		case ZEND_JMP: case ZEND_JMPZ: case ZEND_JMPNZ: case ZEND_JMPZ_EX: case ZEND_JMPNZ_EX:
		case ZEND_JMP_SET: case ZEND_COALESCE: case ZEND_SWITCH_LONG: case ZEND_SWITCH_STRING: case ZEND_MATCH:
		case ZEND_INIT_ARRAY: case ZEND_ADD_ARRAY_ELEMENT: case ZEND_ADD_ARRAY_UNPACK:
		case ZEND_FETCH_DIM_R: case ZEND_FETCH_DIM_W: case ZEND_FETCH_DIM_RW: case ZEND_FETCH_DIM_IS:
		case ZEND_FETCH_DIM_UNSET: case ZEND_FETCH_LIST_R: case ZEND_FETCH_LIST_W:
		case ZEND_ISSET_ISEMPTY_DIM_OBJ: case ZEND_ISSET_ISEMPTY_CV: case ZEND_UNSET_CV: case ZEND_UNSET_DIM:
		case ZEND_FE_RESET_R: case ZEND_FE_FETCH_R: case ZEND_FE_RESET_RW: case ZEND_FE_FETCH_RW:
		case ZEND_FE_FREE: case ZEND_FREE:
		case ZEND_RECV: case ZEND_RECV_INIT: case ZEND_RECV_VARIADIC:
		case ZEND_RETURN: case ZEND_RETURN_BY_REF: case ZEND_VERIFY_RETURN_TYPE: case ZEND_ECHO:
		case ZEND_STRLEN: case ZEND_TYPE_CHECK: case ZEND_COUNT: case ZEND_IN_ARRAY: case ZEND_ARRAY_KEY_EXISTS:
		case ZEND_GET_TYPE: case ZEND_FUNC_NUM_ARGS: case ZEND_FUNC_GET_ARGS:
		/* the class of a catch is looked up as it runs, in the worker's
		 * table and run-time cache; the JIT leaves these to the VM */
		case ZEND_CATCH: case ZEND_THROW: case ZEND_FAST_CALL: case ZEND_FAST_RET:
		case ZEND_DISCARD_EXCEPTION: case ZEND_MATCH_ERROR:
		/* static and bound variables: the closure's own table, set for
		 * each job */
		case ZEND_BIND_STATIC:
#if PHP_VERSION_ID >= 80300
		case ZEND_BIND_INIT_STATIC_OR_JMP:
#endif
			return true;
		default:
			return false;
	}
#else
	(void) opcode;
	return false;
#endif
}

/* A parameter or result of a named (class) type, which the owner's JIT
 * may have bound */
static inline bool brenvix_arg_named(const zend_arg_info *info)
{
#if PHP_VERSION_ID >= 80100
	return ZEND_TYPE_IS_COMPLEX(info->type);
#else
	(void) info;
	return true;
#endif
}

/* Before 7.3 the cache slot of a call by name is in its name's literal */
static inline void brenvix_call_cache_slot(zend_op *init, zval *name, uint32_t slot)
{
#if PHP_VERSION_ID >= 70300
	(void) name;
	init->result.num = slot;
#else
	(void) init;
	Z_CACHE_SLOT_P(name) = slot;
	Z_CACHE_SLOT_P(name + 1) = slot;
#endif
}

/* --- 7.3: how an argument fetched for a call by name knows how it goes --- */

/* A call whose callee is found at run time fetches a variable argument as
 * the callee takes it (the FUNC_ARG fetches). Since 7.3 an instruction of
 * its own (ZEND_CHECK_FUNC_ARG) marks the call before the fetches, which
 * read the mark, and ZEND_SEND_FUNC_ARG sends; before, every fetch holds
 * the argument's number in its extended value and ZEND_SEND_VAR_EX sends. */
#if PHP_VERSION_ID >= 70300
constexpr bool BRENVIX_FUNC_ARG_MARKED = true;
constexpr zend_uchar BRENVIX_SEND_FUNC_ARG = ZEND_SEND_FUNC_ARG;
#else
constexpr bool BRENVIX_FUNC_ARG_MARKED = false;
constexpr zend_uchar BRENVIX_SEND_FUNC_ARG = ZEND_SEND_VAR_EX;
#endif

/* The instruction that marks the call, since 7.3; never made before */
#if PHP_VERSION_ID >= 70300
constexpr zend_uchar BRENVIX_CHECK_FUNC_ARG = ZEND_CHECK_FUNC_ARG;
#else
constexpr zend_uchar BRENVIX_CHECK_FUNC_ARG = ZEND_NOP;
#endif

/* 8.1: f(...) begins a call that ZEND_CALLABLE_CONVERT ends, not a call
 * instruction */
static inline bool brenvix_ends_call_unmade(const zend_op *op)
{
#if PHP_VERSION_ID >= 80100
	return op->opcode == ZEND_CALLABLE_CONVERT;
#else
	(void) op;
	return false;
#endif
}

/* Before 7.3: the argument's number, in a FUNC_ARG fetch */
static inline void brenvix_func_arg_number(zend_op *op, uint32_t arg)
{
	if (!BRENVIX_FUNC_ARG_MARKED) {
		op->extended_value |= arg;
	}
}

/* Since 7.4 a property fetch for writing may carry, shared with its cache
 * slot, that it makes a reference (the argument's outer fetch, for a typed
 * property) or that a dimension is written below it; a FUNC_ARG fetch
 * carries the first alone, on the outer fetch. */
#if PHP_VERSION_ID >= 70400
constexpr uint32_t BRENVIX_FETCH_REF = ZEND_FETCH_REF;
constexpr uint32_t BRENVIX_FETCH_DIM_WRITE = ZEND_FETCH_DIM_WRITE;
#else
constexpr uint32_t BRENVIX_FETCH_REF = 0;
constexpr uint32_t BRENVIX_FETCH_DIM_WRITE = 0;
#endif


/* --- argument information of the module's methods ----------------------- */

/* An array argument that may be left out, a Closure, and the declarations
 * of results: 8.0 names a default; 7.1 names a return type's class apart. */
#if PHP_VERSION_ID >= 80000
# define BRENVIX_ARG_ARRAY(name) ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, name, IS_ARRAY, 0, "[]")
# define BRENVIX_ARG_SECONDS(name) ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, name, IS_DOUBLE, 1, "null")
#else
# define BRENVIX_ARG_ARRAY(name) ZEND_ARG_TYPE_INFO(0, name, IS_ARRAY, 0)
# define BRENVIX_ARG_SECONDS(name) ZEND_ARG_TYPE_INFO(0, name, IS_DOUBLE, 1)
#endif
#define BRENVIX_ARG_CLOSURE(name) ZEND_ARG_OBJ_INFO(0, name, Closure, 0)
#if PHP_VERSION_ID >= 70200
# define BRENVIX_BEGIN_RETURNS_OBJECT(name, required, class_name) \
	ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(name, 0, required, class_name, 0)
# define BRENVIX_BEGIN_RETURNS(name, type) ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(name, 0, 0, type, 0)
#else
# define BRENVIX_BEGIN_RETURNS_OBJECT(name, required, class_name) \
	ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(name, 0, required, IS_OBJECT, #class_name, 0)
# define BRENVIX_BEGIN_RETURNS(name, type) ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(name, 0, 0, type, NULL, 0)
#endif

/* Results declared on 8.x, which has mixed; 7.x declares none, as before */
#if PHP_VERSION_ID >= 80000
# define BRENVIX_BEGIN_RETURNS_ANY(name, required) \
	ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(name, 0, required, IS_MIXED, 0)
# define BRENVIX_BEGIN_RETURNS_VOID(name) ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(name, 0, 0, IS_VOID, 0)
# define BRENVIX_BEGIN_RETURNS_VOID_TAKING(name, required) \
	ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(name, 0, required, IS_VOID, 0)
#else
# define BRENVIX_BEGIN_RETURNS_ANY(name, required) ZEND_BEGIN_ARG_INFO_EX(name, 0, 0, required)
# define BRENVIX_BEGIN_RETURNS_VOID(name) ZEND_BEGIN_ARG_INFO_EX(name, 0, 0, 0)
# define BRENVIX_BEGIN_RETURNS_VOID_TAKING(name, required) ZEND_BEGIN_ARG_INFO_EX(name, 0, 0, required)
#endif

/* A key or null (Future::select()): 8.0 declares the union; 7.x nothing */
#if PHP_VERSION_ID >= 80000
# define BRENVIX_BEGIN_RETURNS_KEY(name, required) \
	ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(name, 0, required, MAY_BE_LONG | MAY_BE_STRING | MAY_BE_NULL)
#else
# define BRENVIX_BEGIN_RETURNS_KEY(name, required) ZEND_BEGIN_ARG_INFO_EX(name, 0, 0, required)
#endif

/* A method that ignores any arguments: a debug 8.x engine stops a call
 * with more arguments than the declaration admits unless it throws. */
#if PHP_VERSION_ID >= 80000
# define BRENVIX_ARGS_IGNORED() ZEND_ARG_VARIADIC_INFO(0, ignored)
#else
# define BRENVIX_ARGS_IGNORED()
#endif

/* 7.x checks the declared argument types of an internal method before it
 * runs, where the module's methods check their own with messages of their
 * own; the declarations stay for Reflection. The engine frees them by the
 * same flag, which goes back at the module's shutdown. 8.0 checks none. */
static inline void brenvix_methods_check_own_arguments(zend_class_entry *ce, bool own)
{
#if PHP_VERSION_ID < 80000
	void *function;
	ZEND_HASH_FOREACH_PTR(&ce->function_table, function) {
		zend_function *method = static_cast<zend_function *>(function);
		bool typed = false;
		for (uint32_t i = 0; i < method->common.num_args; i++) {
# if PHP_VERSION_ID >= 70200
			typed |= ZEND_TYPE_IS_SET(method->common.arg_info[i].type);
# else
			typed |= method->common.arg_info[i].type_hint != 0;
# endif
		}
		if (own) {
			method->common.fn_flags &= ~ZEND_ACC_HAS_TYPE_HINTS;
		} else if (typed) {
			method->common.fn_flags |= ZEND_ACC_HAS_TYPE_HINTS;
		}
	} ZEND_HASH_FOREACH_END();
#else
	(void) ce;
	(void) own;
#endif
}

/* --- 8.4: memory errors wait for an interrupt, a hard limit ends the process */

/* Before 8.4 an allocation past memory_limit is a fatal error at once. 8.4
 * lets it through and notes the error, raised at the executor's next
 * interrupt or as zend_call_function() returns, and an allocation past the
 * hard limit (memory_hard_limit_percent, by default twice memory_limit)
 * ends the whole process. Copies take their blocks by the engine's fallible
 * allocation, which refuses at memory_limit, and raise the noted error at
 * once, as the engines before 8.4 do. */
#if PHP_VERSION_ID >= 80400
# define brenvix_fallible_emalloc(size) femalloc((size), 1)
#else
# define brenvix_fallible_emalloc(size) emalloc(size)
#endif

/* The error an allocation noted, raised now: a fatal error and a bailout */
static inline void brenvix_memory_settle()
{
#if PHP_VERSION_ID >= 80400
	zend_oom_info *info = &EG(delayed_oom);
	if (info->state != ZEND_OOM_STATE_PENDING) {
		return;
	}
	/* as zend_handle_delayed_oom(): the message in request memory, where
	 * the error handlers may keep it */
	info->state = ZEND_OOM_STATE_HANDLING;
	zend_string *message = zend_string_init(ZSTR_VAL(info->message), ZSTR_LEN(info->message), 0);
	zend_string_release(info->message);
	info->message = message;
	zend_try {
		zend_error_zstr_at(E_ERROR, info->filename, info->lineno, info->message);
	} zend_catch {
	} zend_end_try();
	zend_string_release(info->message);
	zend_string_release(info->filename);
	info->message = nullptr;
	info->filename = nullptr;
	info->state = ZEND_OOM_STATE_HANDLED;
	zend_bailout();
#endif
}

/* A memory error was raised in this request: 8.4 runs no more user code in
 * it (zend_call_function() fails at once) */
static inline bool brenvix_memory_spent()
{
#if PHP_VERSION_ID >= 80400
	return EG(delayed_oom).state != ZEND_OOM_STATE_NONE;
#else
	return false;
#endif
}

/* No allocation may end the process of a worker: its hard limit is put out
 * of reach, and memory_limit alone bounds a job, by the noted error. */
static inline void brenvix_memory_hard_limit_off()
{
#if PHP_VERSION_ID >= 80400
	zend_set_memory_hard_limit_percent(ZEND_LONG_MAX);
#endif
}

#endif
