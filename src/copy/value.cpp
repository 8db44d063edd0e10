#include "copy/copy.h"

#include <cstring>

/* Index slots of a table without a block: two invalid indexes, as the
 * engine's own; lookups find nothing and the first insertion allocates. */
static const uint32_t brenvix_uninitialized_bucket[-HT_MIN_MASK] = { HT_INVALID_IDX, HT_INVALID_IDX };

zend_string *brenvix_copy_string(const zend_string *source, zend_bool persistent)
{
	return zend_string_init(ZSTR_VAL(source), ZSTR_LEN(source), persistent);
}

static zend_long brenvix_next_free_element(zend_ulong h)
{
	return static_cast<zend_long>(h) < ZEND_LONG_MAX ? static_cast<zend_long>(h) + 1 : ZEND_LONG_MAX;
}

/* Header and block copied as they lie, so every bucket keeps its position,
 * hash and chain and nothing is rehashed; then keys and values are patched
 * in place by copy_element. */
template <typename Element>
static HashTable *brenvix_copy_table(const HashTable *source, zend_bool persistent, Element copy_element)
{
	auto *ht = static_cast<HashTable *>(pemalloc(sizeof(HashTable), persistent));

	memcpy(ht, source, XtOffsetOf(HashTable, pDestructor));
	ht->pDestructor = brenvix_array_dtor;
	ht->nNextFreeElement = 0;

	if (source->nNumUsed == 0) {
		brenvix_array_header(ht, persistent, false, false);
		ht->nTableMask = HT_MIN_MASK;
		HT_SET_DATA_ADDR(ht, brenvix_uninitialized_bucket);
		return ht;
	}

	brenvix_array_header(ht, persistent, true, brenvix_array_is_packed(source));
	void *block = pemalloc(HT_SIZE(ht), persistent);
	memcpy(block, HT_GET_DATA_ADDR(source), HT_USED_SIZE(source));
	HT_SET_DATA_ADDR(ht, block);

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
			zend_string *key = brenvix_copy_string(bucket->key, persistent);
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
	return ht;
}

HashTable *brenvix_copy_array(const HashTable *source, zend_bool persistent)
{
	return brenvix_copy_table(source, persistent, [persistent](zval *slot) {
		brenvix_copy_value(slot, slot, persistent);
	});
}

/* Static and bound variables of a closure: references are resolved, and
 * constant expressions, which only the engine evaluates, are shared. */
HashTable *brenvix_copy_statics(const HashTable *source)
{
	return brenvix_copy_table(source, 0, [](zval *slot) {
		zval *value = slot;
		ZVAL_DEREF(value);
		if (brenvix_is_constant(value)) {
			Z_ADDREF_P(value);
			ZVAL_COPY_VALUE(slot, value);
			return;
		}
		brenvix_copy_value(slot, value, 0);
	});
}

void brenvix_copy_value(zval *dest, zval *source, zend_bool persistent)
{
	if (Z_TYPE_P(source) == IS_INDIRECT) {
		source = Z_INDIRECT_P(source);
	}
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
			Z_STR_P(dest) = brenvix_copy_string(Z_STR_P(source), persistent);
			Z_TYPE_INFO_P(dest) = IS_STRING_EX;
			return;
		case IS_ARRAY:
			Z_ARR_P(dest) = brenvix_copy_array(Z_ARR_P(source), persistent);
			Z_TYPE_INFO_P(dest) = brenvix_array_type_info(persistent);
			return;
		default:
			Z_TYPE_INFO_P(dest) = zend_is_true(source) ? IS_TRUE : IS_FALSE;
			return;
	}
}

static void brenvix_free_array(HashTable *ht)
{
	zend_hash_destroy(ht);
	pefree(ht, brenvix_array_is_persistent(ht));
}

static void brenvix_free_string(zend_string *s)
{
	if (!ZSTR_IS_INTERNED(s) && GC_DELREF(s) == 0) {
		pefree(s, GC_FLAGS(s) & IS_STR_PERSISTENT);
	}
}

/* Persistent copies are released here; request copies that user code held
 * go back to the engine, which also keeps its cycle collector's records. */
void brenvix_array_dtor(zval *slot)
{
	if (!Z_REFCOUNTED_P(slot)) {
		return;
	}
	switch (Z_TYPE_P(slot)) {
		case IS_ARRAY:
			if (brenvix_array_is_persistent(Z_ARR_P(slot))) {
				if (GC_DELREF(Z_ARR_P(slot)) == 0) {
					brenvix_free_array(Z_ARR_P(slot));
				}
				return;
			}
			break;
		case IS_STRING:
			if (GC_FLAGS(Z_STR_P(slot)) & IS_STR_PERSISTENT) {
				brenvix_free_string(Z_STR_P(slot));
				return;
			}
			break;
	}
	zval_ptr_dtor(slot);
}

void brenvix_release_value(zval *slot)
{
	if (Z_REFCOUNTED_P(slot)) {
		switch (Z_TYPE_P(slot)) {
			case IS_ARRAY:
				brenvix_free_array(Z_ARR_P(slot));
				break;
			case IS_STRING:
				brenvix_free_string(Z_STR_P(slot));
				break;
			default:
				zval_ptr_dtor(slot);
				break;
		}
	}
	ZVAL_UNDEF(slot);
}
