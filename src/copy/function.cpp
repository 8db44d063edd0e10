#include "copy/copy.h"
#include "module/module.h"

#include <cstring>

/* A string the copy may hold: interned strings live as long as any
 * worker, every other one is copied into this request, or into persistent
 * memory. */
static zend_string *brenvix_local_string(zend_string *s, zend_bool persistent = 0)
{
	if (ZSTR_IS_INTERNED(s)) {
		return s;
	}
	zend_string *copy = brenvix_copy_string(s, persistent);
	ZSTR_H(copy) = ZSTR_H(s);
	return copy;
}

static void brenvix_copy_literal(zval *dest, zval *source, zend_bool persistent);

/* A constant expression's tree is copied node by node from the owner's,
 * each value becoming the worker's own as its node is made: the copy never
 * takes a count on a value of the owner's, so a bailout anywhere in it
 * leaves nothing in the owner. Where the tree follows its reference in one
 * block, the block is sized first and filled in the same order. */
static size_t brenvix_ast_node_size(const zend_ast *ast)
{
	if (brenvix_ast_holds_value(ast)) {
		return sizeof(zend_ast_zval);
	}
	if (zend_ast_is_list(const_cast<zend_ast *>(ast))) {
		auto *list = reinterpret_cast<const zend_ast_list *>(ast);
		return sizeof(zend_ast_list) - sizeof(zend_ast *) + sizeof(zend_ast *) * list->children;
	}
	return sizeof(zend_ast) - sizeof(zend_ast *)
		+ sizeof(zend_ast *) * zend_ast_get_num_children(const_cast<zend_ast *>(ast));
}

static uint32_t brenvix_ast_children(zend_ast *ast, zend_ast ***child)
{
	if (zend_ast_is_list(ast)) {
		zend_ast_list *list = zend_ast_get_list(ast);
		*child = list->child;
		return list->children;
	}
	*child = ast->child;
	return brenvix_ast_holds_value(ast) ? 0 : zend_ast_get_num_children(ast);
}

static size_t brenvix_ast_tree_size(zend_ast *ast)
{
	zend_ast **child;
	uint32_t children = brenvix_ast_children(ast, &child);
	size_t size = brenvix_ast_node_size(ast);

	for (uint32_t i = 0; i < children; i++) {
		if (child[i]) {
			size += brenvix_ast_tree_size(child[i]);
		}
	}
	return size;
}

/* next: where the next node goes in the block, or null where each node is
 * a block of its own */
static zend_ast *brenvix_ast_tree_copy(zend_ast *ast, char **next, zend_bool persistent)
{
	size_t size = brenvix_ast_node_size(ast);
	zend_ast *copy;

	if (*next) {
		copy = reinterpret_cast<zend_ast *>(*next);
		*next += size;
	} else {
		copy = static_cast<zend_ast *>(pemalloc(size, persistent));
	}
	if (brenvix_ast_holds_value(ast)) {
		auto *from = reinterpret_cast<zend_ast_zval *>(ast);
		auto *to = reinterpret_cast<zend_ast_zval *>(copy);
		to->kind = from->kind;
		to->attr = from->attr;
		to->val.u2 = from->val.u2;   /* the line number */
		brenvix_copy_literal(&to->val, &from->val, persistent);
		return copy;
	}
	zend_ast **child;
	uint32_t children = brenvix_ast_children(ast, &child);
	/* the header, and the children's count of a list */
	memcpy(copy, ast, reinterpret_cast<char *>(child) - reinterpret_cast<char *>(ast));
	zend_ast **to;
	brenvix_ast_children(copy, &to);
	for (uint32_t i = 0; i < children; i++) {
		to[i] = nullptr;
	}
	for (uint32_t i = 0; i < children; i++) {
		if (child[i]) {
			to[i] = brenvix_ast_tree_copy(child[i], next, persistent);
		}
	}
	return copy;
}

static void brenvix_copy_constant_to(zval *dest, zval *source, zend_bool persistent)
{
	if (Z_TYPE_P(source) != IS_CONSTANT_AST) {
		brenvix_copy_literal(dest, source, persistent);
		return;
	}
	zend_ast *root = brenvix_ast_root(source);
	zval copy;

	if (BRENVIX_AST_IN_REF) {
		char *next = brenvix_ast_ref_alloc(&copy, brenvix_ast_tree_size(root), persistent);
		brenvix_ast_tree_copy(root, &next, persistent);
	} else {
		char *next = nullptr;
		brenvix_ast_ref_set(&copy, brenvix_ast_tree_copy(root, &next, persistent), persistent);
	}
	ZVAL_COPY_VALUE(dest, &copy);
}

void brenvix_copy_constant(zval *dest, zval *source)
{
	brenvix_copy_constant_to(dest, source, 0);
}

void brenvix_copy_constant_persistent(zval *dest, zval *source)
{
	brenvix_copy_constant_to(dest, source, 1);
}

/* A persistent copy's values, then its nodes: in the block of its
 * reference, or each a block of its own */
static void brenvix_ast_tree_release(zend_ast *ast, bool nodes)
{
	if (brenvix_ast_holds_value(ast)) {
		brenvix_release_persistent(&reinterpret_cast<zend_ast_zval *>(ast)->val);
	} else {
		zend_ast **child;
		uint32_t children = brenvix_ast_children(ast, &child);
		for (uint32_t i = 0; i < children; i++) {
			if (child[i]) {
				brenvix_ast_tree_release(child[i], nodes);
			}
		}
	}
	if (nodes) {
		pefree(ast, 1);
	}
}

void brenvix_release_persistent(zval *slot)
{
	if (Z_TYPE_P(slot) == IS_CONSTANT_AST) {
		brenvix_ast_tree_release(brenvix_ast_root(slot), !BRENVIX_AST_IN_REF);
		pefree(Z_AST_P(slot), 1);
	} else if (Z_TYPE_P(slot) == IS_STRING || brenvix_is_constant_name(slot)) {
		zend_string_release(Z_STR_P(slot));
	} else if (Z_TYPE_P(slot) == IS_ARRAY || Z_TYPE_P(slot) == IS_PTR) {
		brenvix_release_value(slot);
	}
	ZVAL_UNDEF(slot);
}

/* A compiled value of the owner's as the worker's own: strings and
 * constant names (which keep their type word and its flags), arrays and
 * constant expressions; anything else holds no memory. */
static void brenvix_copy_literal(zval *dest, zval *source, zend_bool persistent)
{
	if (Z_TYPE_P(source) == IS_STRING || brenvix_is_constant_name(source)) {
		/* interned exactly when the source is: its type word fits */
		Z_STR_P(dest) = brenvix_local_string(Z_STR_P(source), persistent);
		Z_TYPE_INFO_P(dest) = Z_TYPE_INFO_P(source);
	} else if (Z_TYPE_P(source) == IS_ARRAY) {
		ZVAL_ARR(dest, brenvix_copy_array(Z_ARR_P(source), persistent));
	} else if (Z_TYPE_P(source) == IS_CONSTANT_AST) {
		brenvix_copy_constant_to(dest, source, persistent);
	} else {
		ZVAL_COPY_VALUE(dest, source);
	}
}

static void brenvix_copy_literals(zend_op_array *copy)
{
	zval *literal = copy->literals;
	zval *end = literal + copy->last_literal;

	for (; literal < end; literal++) {
		if (Z_REFCOUNTED_P(literal)) {
			brenvix_copy_literal(literal, literal, 0);
		}
	}
}

static void brenvix_copy_arg_info(zend_op_array *copy)
{
	uint32_t count = copy->num_args;
	const zend_arg_info *first = copy->arg_info;

	if (copy->fn_flags & ZEND_ACC_HAS_RETURN_TYPE) {
		first--;
		count++;
	}
	if (copy->fn_flags & ZEND_ACC_VARIADIC) {
		count++;
	}
	auto *info = static_cast<zend_arg_info *>(safe_emalloc(count, sizeof(zend_arg_info), 0));
	memcpy(info, first, sizeof(zend_arg_info) * count);
	for (uint32_t i = 0; i < count; i++) {
		if (info[i].name) {
			info[i].name = brenvix_local_string(const_cast<zend_string *>(info[i].name));
		}
	}
	copy->arg_info = copy->fn_flags & ZEND_ACC_HAS_RETURN_TYPE ? info + 1 : info;
}

static void brenvix_copy_vars(zend_op_array *copy)
{
	zend_string **source = copy->vars;

	copy->vars = static_cast<zend_string **>(safe_emalloc(copy->last_var, sizeof(zend_string *), 0));
	for (int i = 0; i < copy->last_var; i++) {
		copy->vars[i] = brenvix_local_string(source[i]);
	}
}

/* The instructions and the literals. Operands name jump targets by offsets
 * from their instruction, which a copy keeps; where constant operands are
 * offsets from their instruction too, they are set again for the copy's
 * literals, since the source's need not follow its instructions (opcache
 * keeps them apart). */
static void brenvix_copy_code(zend_op_array *copy, const zend_op_array *source)
{
	size_t code = sizeof(zend_op) * source->last;
	size_t literals = sizeof(zval) * source->last_literal;
	uint32_t bound = 0;

	/* room for the literal pair of each bound call brenvix_adapt_code may
	 * make a call by name */
	for (uint32_t i = 0; i < source->last; i++) {
		bound += source->opcodes[i].opcode == ZEND_INIT_FCALL;
	}
	literals += sizeof(zval) * 2 * bound;

	if (BRENVIX_LITERALS_IN_CODE) {
		code = ZEND_MM_ALIGNED_SIZE_EX(code, 16);
		char *block = static_cast<char *>(emalloc(code + literals));
		copy->opcodes = reinterpret_cast<zend_op *>(block);
		copy->literals = source->literals ? reinterpret_cast<zval *>(block + code) : nullptr;
	} else {
		copy->opcodes = static_cast<zend_op *>(emalloc(code));
		copy->literals = source->literals ? static_cast<zval *>(emalloc(literals)) : nullptr;
	}
	memcpy(copy->opcodes, source->opcodes, sizeof(zend_op) * source->last);
	if (!source->literals) {
		return;
	}
	memcpy(copy->literals, source->literals, sizeof(zval) * source->last_literal);
	for (uint32_t i = 0; i < source->last; i++) {
		const zend_op *from = &source->opcodes[i];
		zend_op *to = &copy->opcodes[i];
		if (from->op1_type == IS_CONST) {
			brenvix_set_literal(copy, to, &to->op1, brenvix_literal_index(source, from, from->op1));
		}
		if (from->op2_type == IS_CONST) {
			brenvix_set_literal(copy, to, &to->op2, brenvix_literal_index(source, from, from->op2));
		}
	}
}

template <typename T>
static T *brenvix_copy_block(const T *source, int count)
{
	auto *block = static_cast<T *>(safe_emalloc(count, sizeof(T), 0));
	memcpy(block, source, sizeof(T) * count);
	return block;
}

zend_op_array *brenvix_copy_function(const zend_op_array *function, const HashTable *statics)
{
	auto *copy = static_cast<zend_op_array *>(ecalloc(1, sizeof(zend_op_array)));

	memcpy(copy, function, sizeof(zend_op_array));
	/* never counted: see the module's start-up */
	copy->function_name = brenvix_entry_name;
	copy->refcount = static_cast<uint32_t *>(emalloc(sizeof(uint32_t)));
	*copy->refcount = 1;
	copy->fn_flags = (copy->fn_flags & ~BRENVIX_COPY_DROP_FLAGS) | ZEND_ACC_PUBLIC;
	copy->scope = nullptr;
	copy->prototype = nullptr;
	brenvix_forget_property(copy);
	copy->doc_comment = nullptr;
	brenvix_copy_unshare(copy);
	/* what extensions keep per function belongs to the source */
	memset(copy->reserved, 0, sizeof(copy->reserved));
	copy->filename = brenvix_local_string(function->filename);

	brenvix_copy_code(copy, function);
	if (copy->literals && copy->last_literal > 0) {
		brenvix_copy_literals(copy);
	}
	copy->live_range = nullptr;
	copy->try_catch_array = nullptr;
	copy->live_range = function->live_range && function->last_live_range > 0
		? brenvix_copy_block(function->live_range, function->last_live_range) : nullptr;
	copy->try_catch_array = function->try_catch_array && function->last_try_catch > 0
		? brenvix_copy_block(function->try_catch_array, function->last_try_catch) : nullptr;
	/* it may make the instructions, literals and ranges anew */
	brenvix_adapt_code(copy);
	if (copy->arg_info) {
		brenvix_copy_arg_info(copy);
	}
	if (copy->vars && copy->last_var > 0) {
		brenvix_copy_vars(copy);
	} else {
		copy->vars = nullptr;
	}
	brenvix_copy_statics_from(copy, statics);
	brenvix_init_caches(copy);
	return copy;
}

/* the values the closure holds now, its references resolved */
void brenvix_copy_statics_from(zend_op_array *copy, const HashTable *statics)
{
	HashTable *own = statics ? brenvix_copy_statics(statics) : nullptr;
	brenvix_statics_rebind(copy, own);
	brenvix_set_statics(copy, own);
}

static void brenvix_static_dtor(zval *slot)
{
	brenvix_release_persistent(slot);
}

HashTable *brenvix_statics_persistent(const HashTable *source)
{
	if (!source) {
		return nullptr;
	}
	auto *statics = static_cast<HashTable *>(pemalloc(sizeof(HashTable), 1));
	zend_hash_init(statics, zend_hash_num_elements(source), nullptr, brenvix_static_dtor, 1);
	zend_string *key;
	zval *slot;
	ZEND_HASH_FOREACH_STR_KEY_VAL(const_cast<HashTable *>(source), key, slot) {
		zval *value = slot;
		zval copy;
		if (Z_TYPE_P(value) == IS_INDIRECT) {
			value = Z_INDIRECT_P(value);
		}
		ZVAL_DEREF(value);
		if (brenvix_is_constant(value)) {
			brenvix_copy_constant_persistent(&copy, value);
		} else {
			brenvix_copy_value(&copy, value, 1);
		}
		zend_string *name = zend_string_init(ZSTR_VAL(key), ZSTR_LEN(key), 1);
		zend_hash_add_new(statics, name, &copy);
		zend_string_release(name);
	} ZEND_HASH_FOREACH_END();
	return statics;
}

void brenvix_statics_release(HashTable *statics)
{
	if (statics) {
		zend_hash_destroy(statics);
		pefree(statics, 1);
	}
}

void brenvix_release_function_statics(zend_op_array *copy)
{
	HashTable *statics = brenvix_static_variables(copy);

	brenvix_set_statics(copy, nullptr);
	if (statics && GC_DELREF(statics) == 0) {
		zend_array_destroy(statics);
	}
}

void brenvix_free_function(zend_op_array *copy)
{
	zend_string *filename = copy->filename;

	brenvix_free_caches(copy);
	destroy_op_array(copy);
	if (!BRENVIX_DESTROY_RELEASES_FILENAME && !ZSTR_IS_INTERNED(filename)) {
		zend_string_release(filename);
	}
	efree(copy);
}

/* Did opcache open this request? A worker's request opens without it where
 * its runtime disables functions or a restart of the cache is pending, and
 * its code and the JIT's then need what opcache sets up for a request. */
static bool brenvix_request_cached()
{
	return BRENVIX_INI_BOOL("opcache.enable")
		&& (strcmp(sapi_module.name, "cli") != 0 || BRENVIX_INI_BOOL("opcache.enable_cli"));
}

zend_object *brenvix_in_place(const zend_op_array *function)
{
	return brenvix_request_cached() && brenvix_runs_in_place(function)
		? brenvix_closure_over(function, brenvix_entry_name) : nullptr;
}

zend_function *brenvix_in_place_enter(zend_object *closure, const HashTable *statics)
{
	zend_function *function = brenvix_closure_code(closure);

	if (statics) {
		zval *slot;
		ZEND_HASH_FOREACH_VAL(const_cast<HashTable *>(statics), slot) {
			zval *value = slot;
			if (Z_TYPE_P(value) == IS_INDIRECT) {
				value = Z_INDIRECT_P(value);
			}
			ZVAL_DEREF(value);
			/* resolved as it runs, against the worker's constants: copied */
			if (brenvix_is_constant(value)) {
				return nullptr;
			}
		} ZEND_HASH_FOREACH_END();
	}
	brenvix_copy_statics_from(&function->op_array, statics);
	brenvix_in_place_counted();
	return function;
}

void brenvix_in_place_leave(zend_object *closure)
{
	brenvix_release_function_statics(&brenvix_closure_code(closure)->op_array);
}
