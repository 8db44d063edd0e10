#include "copy/copy.h"

#include <cstring>
#include <vector>

/* Index slots of a table without a block: two invalid indexes, as the
 * engine's own; lookups find nothing and the first insertion allocates. */
static const uint32_t brenvix_uninitialized_bucket[-HT_MIN_MASK] = { HT_INVALID_IDX, HT_INVALID_IDX };

/* Copies walk nested tables with a list of their own instead of the C
 * stack, so any depth the engine can build is copied and freed. */
using brenvix_tables = std::vector<const HashTable *>;

/* A persistent copy of a table lives in one block, sized beforehand, that
 * starts with the top table: one allocation, and one free releases it.
 * Request copies are the engine's like any other value. */
struct brenvix_copier {
	zend_bool persistent;
	char *arena;
	std::vector<HashTable *> pending;

	void *alloc(size_t size)
	{
		if (!persistent) {
			return emalloc(size);
		}
		void *block = arena;
		arena += ZEND_MM_ALIGNED_SIZE(size);
		return block;
	}

	zend_string *string(const zend_string *source)
	{
		if (!persistent) {
			return zend_string_init(ZSTR_VAL(source), ZSTR_LEN(source), 0);
		}
		auto *s = static_cast<zend_string *>(alloc(_ZSTR_STRUCT_SIZE(ZSTR_LEN(source))));
		GC_SET_REFCOUNT(s, 1);
		GC_TYPE_INFO(s) = brenvix_string_type_info(1);
		ZSTR_H(s) = 0;
		ZSTR_LEN(s) = ZSTR_LEN(source);
		memcpy(ZSTR_VAL(s), ZSTR_VAL(source), ZSTR_LEN(source));
		ZSTR_VAL(s)[ZSTR_LEN(s)] = '\0';
		return s;
	}
};

static inline size_t brenvix_string_size(const zend_string *s)
{
	return ZEND_MM_ALIGNED_SIZE(_ZSTR_STRUCT_SIZE(ZSTR_LEN(s)));
}

static inline zval *brenvix_direct(zval *value)
{
	return Z_TYPE_P(value) == IS_INDIRECT ? Z_INDIRECT_P(value) : value;
}

/* Bytes of a persistent copy of a table and everything in it. */
static size_t brenvix_array_size(const HashTable *top)
{
	brenvix_tables pending{top};
	size_t size = 0;

	while (!pending.empty()) {
		const HashTable *ht = pending.back();
		pending.pop_back();
		size += ZEND_MM_ALIGNED_SIZE(sizeof(HashTable));
		if (ht->nNumUsed == 0) {
			continue;
		}
		size += ZEND_MM_ALIGNED_SIZE(HT_SIZE(ht));
		const Bucket *bucket = ht->arData;
		for (uint32_t i = 0; i < ht->nNumUsed; i++, bucket++) {
			zval *value = brenvix_direct(const_cast<zval *>(&bucket->val));
			if (Z_TYPE(bucket->val) == IS_UNDEF) {
				continue;
			}
			if (bucket->key) {
				size += brenvix_string_size(bucket->key);
			}
			if (Z_TYPE_P(value) == IS_STRING) {
				size += brenvix_string_size(Z_STR_P(value));
			} else if (Z_TYPE_P(value) == IS_ARRAY) {
				pending.push_back(Z_ARR_P(value));
			}
		}
	}
	return size;
}

/* Header and block copied as they lie, so every bucket keeps its position,
 * hash and chain and nothing is rehashed; keys and values still are the
 * source's until the table is patched. */
static HashTable *brenvix_table_shell(const HashTable *source, brenvix_copier *copier)
{
	zend_bool persistent = copier->persistent;
	auto *ht = static_cast<HashTable *>(copier->alloc(sizeof(HashTable)));

	memcpy(ht, source, XtOffsetOf(HashTable, pDestructor));
	/* A request copy holds only request values and is the engine's like
	 * any other array: its own destructor frees it, as deep as it goes. */
	ht->pDestructor = persistent ? brenvix_array_dtor : ZVAL_PTR_DTOR;
	ht->nNextFreeElement = 0;

	if (source->nNumUsed == 0) {
		brenvix_array_header(ht, persistent, false, false);
		ht->nTableMask = HT_MIN_MASK;
		HT_SET_DATA_ADDR(ht, brenvix_uninitialized_bucket);
		return ht;
	}
	brenvix_array_header(ht, persistent, true, brenvix_array_is_packed(source));
	void *block = copier->alloc(HT_SIZE(ht));
	memcpy(block, HT_GET_DATA_ADDR(source), HT_USED_SIZE(source));
	HT_SET_DATA_ADDR(ht, block);
	copier->pending.push_back(ht);
	return ht;
}

/* Copies one value in place; a table becomes a shell to patch later. */
static void brenvix_copy_slot(zval *dest, zval *source, brenvix_copier *copier)
{
	source = brenvix_direct(source);
	switch (Z_TYPE_P(source)) {
		case IS_NULL:
		case IS_FALSE:
		case IS_TRUE:
		case IS_LONG:
		case IS_DOUBLE:
			dest->value = source->value;
			Z_TYPE_INFO_P(dest) = Z_TYPE_INFO_P(source);
			return;
		case IS_STRING:
			Z_STR_P(dest) = copier->string(Z_STR_P(source));
			Z_TYPE_INFO_P(dest) = IS_STRING_EX;
			return;
		case IS_ARRAY:
			Z_ARR_P(dest) = brenvix_table_shell(Z_ARR_P(source), copier);
			Z_TYPE_INFO_P(dest) = brenvix_array_type_info(copier->persistent);
			return;
		default:
			Z_TYPE_INFO_P(dest) = zend_is_true(source) ? IS_TRUE : IS_FALSE;
			return;
	}
}

static zend_long brenvix_next_free_element(zend_ulong h)
{
	return static_cast<zend_long>(h) < ZEND_LONG_MAX ? static_cast<zend_long>(h) + 1 : ZEND_LONG_MAX;
}

template <typename Element>
static void brenvix_patch_table(HashTable *ht, brenvix_copier *copier, Element copy_element)
{
	uint32_t first = HT_INVALID_IDX;
	zend_long next = 0;
	bool string_keys = false;
	Bucket *bucket = ht->arData;

	for (uint32_t i = 0; i < ht->nNumUsed; i++, bucket++) {
		if (Z_TYPE(bucket->val) == IS_UNDEF) {
			continue;
		}
		if (first == HT_INVALID_IDX) {
			first = i;
		}
		if (bucket->key) {
			zend_string *key = copier->string(bucket->key);
			ZSTR_H(key) = bucket->h;
			bucket->key = key;
			string_keys = true;
		} else if (static_cast<zend_long>(bucket->h) >= next) {
			next = brenvix_next_free_element(bucket->h);
		}
		copy_element(&bucket->val);
	}
	ht->nInternalPointer = first == HT_INVALID_IDX ? brenvix_no_position(ht) : first;
	ht->nNextFreeElement = next;
	if (string_keys) {
		brenvix_array_drop_static_keys(ht);
	}
}

static void brenvix_patch_pending(brenvix_copier *copier)
{
	while (!copier->pending.empty()) {
		HashTable *ht = copier->pending.back();
		copier->pending.pop_back();
		brenvix_patch_table(ht, copier, [copier](zval *slot) {
			brenvix_copy_slot(slot, slot, copier);
		});
	}
}

zend_string *brenvix_copy_string(const zend_string *source, zend_bool persistent)
{
	return zend_string_init(ZSTR_VAL(source), ZSTR_LEN(source), persistent);
}

HashTable *brenvix_copy_array(const HashTable *source, zend_bool persistent)
{
	brenvix_copier copier{persistent, nullptr, {}};
	size_t size = 0;

	if (persistent) {
		size = brenvix_array_size(source);
		copier.arena = static_cast<char *>(pemalloc(size, 1));
	}
	char *start = copier.arena;
	HashTable *ht = brenvix_table_shell(source, &copier);
	brenvix_patch_pending(&copier);
	ZEND_ASSERT(!persistent || copier.arena == start + size);
	(void) start;
	return ht;
}

void brenvix_copy_value(zval *dest, zval *source, zend_bool persistent)
{
	source = brenvix_direct(source);
	switch (Z_TYPE_P(source)) {
		case IS_STRING:
			Z_STR_P(dest) = brenvix_copy_string(Z_STR_P(source), persistent);
			Z_TYPE_INFO_P(dest) = IS_STRING_EX;
			return;
		case IS_ARRAY:
			Z_ARR_P(dest) = brenvix_copy_array(Z_ARR_P(source), persistent);
			Z_TYPE_INFO_P(dest) = brenvix_array_type_info(persistent);
			return;
		default: {
			brenvix_copier scalars{persistent, nullptr, {}};
			brenvix_copy_slot(dest, source, &scalars);
			return;
		}
	}
}

/* Static and bound variables of a closure: references are resolved, and
 * constant expressions, which only the engine evaluates, are shared. */
HashTable *brenvix_copy_statics(const HashTable *source)
{
	brenvix_copier copier{0, nullptr, {}};

	HashTable *ht = brenvix_table_shell(source, &copier);
	copier.pending.clear();
	if (source->nNumUsed) {
		brenvix_patch_table(ht, &copier, [&copier](zval *slot) {
			zval *value = slot;
			ZVAL_DEREF(value);
			if (brenvix_is_constant(value)) {
				Z_ADDREF_P(value);
				ZVAL_COPY_VALUE(slot, value);
				return;
			}
			brenvix_copy_slot(slot, value, &copier);
		});
		brenvix_patch_pending(&copier);
	}
	return ht;
}

/* Strings and tables inside a persistent copy belong to its block and go
 * with it; request values go back to the engine, which also keeps its
 * cycle collector's records. */
void brenvix_array_dtor(zval *slot)
{
	if (!Z_REFCOUNTED_P(slot)) {
		return;
	}
	if ((Z_TYPE_P(slot) == IS_ARRAY && brenvix_array_is_persistent(Z_ARR_P(slot)))
		|| (Z_TYPE_P(slot) == IS_STRING && (GC_FLAGS(Z_STR_P(slot)) & IS_STR_PERSISTENT))) {
		return;
	}
	zval_ptr_dtor(slot);
}

void brenvix_release_value(zval *slot)
{
	if (Z_REFCOUNTED_P(slot)) {
		switch (Z_TYPE_P(slot)) {
			case IS_ARRAY:
				if (brenvix_array_is_persistent(Z_ARR_P(slot))) {
					pefree(Z_ARR_P(slot), 1);
				} else {
					zend_array_destroy(Z_ARR_P(slot));
				}
				break;
			case IS_STRING:
				zend_string_release(Z_STR_P(slot));
				break;
			default:
				zval_ptr_dtor(slot);
				break;
		}
	}
	ZVAL_UNDEF(slot);
}
