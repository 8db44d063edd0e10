#include "copy/copy.h"

#include <cstring>
#include <vector>

/* Index slots of a table without a block: two invalid indexes, as the
 * engine's own; lookups find nothing and the first insertion allocates. */
static const uint32_t brenvix_uninitialized_bucket[-HT_MIN_MASK] = { HT_INVALID_IDX, HT_INVALID_IDX };

/* Copies walk nested tables with a list of their own instead of the C
 * stack, so any depth the engine can build is copied and freed. */
using brenvix_tables = std::vector<HashTable *>;

zend_string *brenvix_copy_string(const zend_string *source, zend_bool persistent)
{
	return zend_string_init(ZSTR_VAL(source), ZSTR_LEN(source), persistent);
}

static zend_long brenvix_next_free_element(zend_ulong h)
{
	return static_cast<zend_long>(h) < ZEND_LONG_MAX ? static_cast<zend_long>(h) + 1 : ZEND_LONG_MAX;
}

/* Header and block copied as they lie, so every bucket keeps its position,
 * hash and chain and nothing is rehashed; keys and values still are the
 * source's until the table is patched. */
static HashTable *brenvix_table_shell(const HashTable *source, zend_bool persistent, brenvix_tables *pending)
{
	auto *ht = static_cast<HashTable *>(pemalloc(sizeof(HashTable), persistent));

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
	void *block = pemalloc(HT_SIZE(ht), persistent);
	memcpy(block, HT_GET_DATA_ADDR(source), HT_USED_SIZE(source));
	HT_SET_DATA_ADDR(ht, block);
	pending->push_back(ht);
	return ht;
}

/* Copies one value in place; a table becomes a shell to patch later. */
static void brenvix_copy_slot(zval *dest, zval *source, zend_bool persistent, brenvix_tables *pending)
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
			Z_ARR_P(dest) = brenvix_table_shell(Z_ARR_P(source), persistent, pending);
			Z_TYPE_INFO_P(dest) = brenvix_array_type_info(persistent);
			return;
		default:
			Z_TYPE_INFO_P(dest) = zend_is_true(source) ? IS_TRUE : IS_FALSE;
			return;
	}
}

template <typename Element>
static void brenvix_patch_table(HashTable *ht, zend_bool persistent, Element copy_element)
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
}

static void brenvix_patch_pending(brenvix_tables *pending, zend_bool persistent)
{
	while (!pending->empty()) {
		HashTable *ht = pending->back();
		pending->pop_back();
		brenvix_patch_table(ht, persistent, [persistent, pending](zval *slot) {
			brenvix_copy_slot(slot, slot, persistent, pending);
		});
	}
}

void brenvix_copy_value(zval *dest, zval *source, zend_bool persistent)
{
	brenvix_tables pending;

	brenvix_copy_slot(dest, source, persistent, &pending);
	brenvix_patch_pending(&pending, persistent);
}

HashTable *brenvix_copy_array(const HashTable *source, zend_bool persistent)
{
	brenvix_tables pending;

	HashTable *ht = brenvix_table_shell(source, persistent, &pending);
	brenvix_patch_pending(&pending, persistent);
	return ht;
}

/* Static and bound variables of a closure: references are resolved, and
 * constant expressions, which only the engine evaluates, are shared. */
HashTable *brenvix_copy_statics(const HashTable *source)
{
	brenvix_tables pending, nested;

	HashTable *ht = brenvix_table_shell(source, 0, &pending);
	if (!pending.empty()) {
		brenvix_patch_table(ht, 0, [&nested](zval *slot) {
			zval *value = slot;
			ZVAL_DEREF(value);
			if (brenvix_is_constant(value)) {
				Z_ADDREF_P(value);
				ZVAL_COPY_VALUE(slot, value);
				return;
			}
			brenvix_copy_slot(slot, value, 0, &nested);
		});
		brenvix_patch_pending(&nested, 0);
	}
	return ht;
}

static void brenvix_free_string(zend_string *s)
{
	if (!ZSTR_IS_INTERNED(s) && GC_DELREF(s) == 0) {
		pefree(s, GC_FLAGS(s) & IS_STR_PERSISTENT);
	}
}

/* A persistent copy and every table in it that nobody else holds. */
static void brenvix_free_persistent(HashTable *root)
{
	brenvix_tables pending{root};

	while (!pending.empty()) {
		HashTable *ht = pending.back();
		pending.pop_back();
		if (brenvix_array_has_block(ht)) {
			Bucket *bucket = ht->arData;
			for (uint32_t i = 0; i < ht->nNumUsed; i++, bucket++) {
				zval *value = &bucket->val;
				if (Z_TYPE_P(value) == IS_UNDEF) {
					continue;
				}
				if (bucket->key) {
					brenvix_free_string(bucket->key);
				}
				if (Z_TYPE_P(value) == IS_ARRAY && brenvix_array_is_persistent(Z_ARR_P(value))) {
					if (GC_DELREF(Z_ARR_P(value)) == 0) {
						pending.push_back(Z_ARR_P(value));
					}
				} else {
					brenvix_array_dtor(value);
				}
			}
			pefree(HT_GET_DATA_ADDR(ht), 1);
		}
		pefree(ht, 1);
	}
}

static void brenvix_free_array(HashTable *ht)
{
	if (brenvix_array_is_persistent(ht)) {
		brenvix_free_persistent(ht);
		return;
	}
	zend_hash_destroy(ht);
	efree(ht);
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
					brenvix_free_persistent(Z_ARR_P(slot));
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
