#include "copy/copy.h"
#include "module/module.h"

#include <cstring>

/* A string the copy may hold: interned strings live as long as any
 * worker, every other one is copied into this request. */
static zend_string *brenvix_local_string(zend_string *s)
{
	if (ZSTR_IS_INTERNED(s)) {
		return s;
	}
	zend_string *copy = brenvix_copy_string(s, 0);
	ZSTR_H(copy) = ZSTR_H(s);
	return copy;
}

static void brenvix_copy_literals(zend_op_array *copy)
{
	zval *literal = copy->literals;
	zval *end = literal + copy->last_literal;

	for (; literal < end; literal++) {
		if (!Z_REFCOUNTED_P(literal)) {
			continue;
		}
		if (brenvix_is_string_literal(literal)) {
			Z_STR_P(literal) = brenvix_local_string(Z_STR_P(literal));
		} else if (Z_TYPE_P(literal) == IS_ARRAY) {
			Z_ARR_P(literal) = brenvix_copy_array(Z_ARR_P(literal), 0);
		} else {
			/* constant expressions: read-only, evaluated into values of the worker */
			Z_ADDREF_P(literal);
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

template <typename T>
static T *brenvix_copy_block(const T *source, int count)
{
	auto *block = static_cast<T *>(safe_emalloc(count, sizeof(T), 0));
	memcpy(block, source, sizeof(T) * count);
	return block;
}

zend_op_array *brenvix_copy_function(const zend_op_array *function)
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
	copy->doc_comment = nullptr;
	copy->filename = brenvix_local_string(function->filename);

	brenvix_copy_code(copy, function);
	if (copy->literals && copy->last_literal > 0) {
		brenvix_copy_literals(copy);
	}
	if (copy->arg_info) {
		brenvix_copy_arg_info(copy);
	}
	copy->live_range = function->live_range && function->last_live_range > 0
		? brenvix_copy_block(function->live_range, function->last_live_range) : nullptr;
	copy->try_catch_array = function->try_catch_array && function->last_try_catch > 0
		? brenvix_copy_block(function->try_catch_array, function->last_try_catch) : nullptr;
	if (copy->vars && copy->last_var > 0) {
		brenvix_copy_vars(copy);
	} else {
		copy->vars = nullptr;
	}
	if (function->static_variables) {
		/* the values the closure holds now, its references resolved */
		copy->static_variables = brenvix_copy_statics(brenvix_static_variables(function));
	}
	brenvix_init_caches(copy);
	return copy;
}

void brenvix_free_function(zend_op_array *copy)
{
	zend_string *filename = copy->filename;

	destroy_op_array(copy);
	if (!ZSTR_IS_INTERNED(filename)) {
		zend_string_release(filename);
	}
	efree(copy);
}
