#include "copy/copy.h"

#include <cstring>
#include <vector>

/* Index slots of a table without a block: two invalid indexes, as the
 * engine's own; lookups find nothing and the first insertion allocates. */
static const uint32_t brenvix_uninitialized_bucket[-HT_MIN_MASK] = { HT_INVALID_IDX, HT_INVALID_IDX };

/* Copies walk nested tables depth first with a stack of their own instead
 * of the C stack, so any depth the engine can build is copied. A table met
 * again inside itself (the engine can build such an array) is copied as
 * null there, once. */
struct brenvix_level {
	HashTable *source;
	HashTable *copy;        /* null while measuring */
	uint32_t position;
	uint32_t first;
	zend_long next;
	bool string_keys;
};

/* A persistent copy of a table lives in one block, sized beforehand, that
 * starts with the top table: one allocation, and one free releases it.
 * Request copies are the engine's like any other value. */
struct brenvix_copier {
	zend_bool persistent;
	char *arena;
	std::vector<brenvix_level> levels;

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

static inline size_t brenvix_table_size(const HashTable *ht)
{
	return ZEND_MM_ALIGNED_SIZE(sizeof(HashTable)) + (ht->nNumUsed ? ZEND_MM_ALIGNED_SIZE(HT_SIZE(ht)) : 0);
}

/* Bytes of a persistent copy of a table and everything in it: the same
 * walk as the copy's, with the same marks. */
static size_t brenvix_array_size(HashTable *top)
{
	std::vector<brenvix_level> levels;
	size_t size = brenvix_table_size(top);

	if (top->nNumUsed == 0 || !brenvix_table_enter(top)) {
		return size;
	}
	levels.push_back({top, nullptr, 0, 0, 0, false});
	while (!levels.empty()) {
		brenvix_level &level = levels.back();
		if (level.position == level.source->nNumUsed) {
			brenvix_table_leave(level.source);
			levels.pop_back();
			continue;
		}
		Bucket *bucket = level.source->arData + level.position++;
		if (Z_TYPE(bucket->val) == IS_UNDEF) {
			continue;
		}
		if (bucket->key) {
			size += brenvix_string_size(bucket->key);
		}
		zval *value = brenvix_crossing_value(&bucket->val);
		if (Z_TYPE_P(value) == IS_STRING) {
			size += brenvix_string_size(Z_STR_P(value));
		} else if (Z_TYPE_P(value) == IS_ARRAY) {
			HashTable *nested = Z_ARR_P(value);
			if (nested->nNumUsed == 0) {
				size += brenvix_table_size(nested);
			} else if (brenvix_table_enter(nested)) {
				size += brenvix_table_size(nested);
				levels.push_back({nested, nullptr, 0, 0, 0, false});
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
	brenvix_array_header(ht, persistent, true, HT_FLAGS(source) & HASH_FLAG_PACKED);
	void *block = copier->alloc(HT_SIZE(ht));
	memcpy(block, HT_GET_DATA_ADDR(source), HT_USED_SIZE(source));
	HT_SET_DATA_ADDR(ht, block);
	return ht;
}

/* A copy of a table whose walk starts now: an empty one is done at once. */
static HashTable *brenvix_table_begin(HashTable *source, brenvix_copier *copier)
{
	HashTable *copy = brenvix_table_shell(source, copier);
	if (source->nNumUsed) {
		copier->levels.push_back({source, copy, 0, HT_INVALID_IDX, 0, false});
	}
	return copy;
}

/* Copies a value that holds no table: scalars, strings and the booleans
 * that stand for everything else. */
static void brenvix_copy_plain(zval *dest, zval *source, brenvix_copier *copier)
{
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
		default:
			Z_TYPE_INFO_P(dest) = zend_is_true(source) ? IS_TRUE : IS_FALSE;
			return;
	}
}

/* Copies one value in place; a table's copy is begun, or is null where the
 * table is already being copied around it. */
static void brenvix_copy_slot(zval *dest, zval *source, brenvix_copier *copier)
{
	source = brenvix_crossing_value(source);
	if (Z_TYPE_P(source) != IS_ARRAY) {
		brenvix_copy_plain(dest, source, copier);
		return;
	}
	HashTable *nested = Z_ARR_P(source);
	if (nested->nNumUsed && !brenvix_table_enter(nested)) {
		Z_TYPE_INFO_P(dest) = IS_NULL;
		return;
	}
	Z_ARR_P(dest) = brenvix_table_begin(nested, copier);
	Z_TYPE_INFO_P(dest) = brenvix_array_type_info(copier->persistent);
}

static zend_long brenvix_next_free_element(zend_ulong h)
{
	return static_cast<zend_long>(h) < ZEND_LONG_MAX ? static_cast<zend_long>(h) + 1 : ZEND_LONG_MAX;
}

/* Patches the copies on the stack, deepest first, until the stack is back
 * at depth; copy_top copies the values of the table at that depth. */
template <typename Element>
static void brenvix_copy_levels(brenvix_copier *copier, size_t depth, Element copy_top)
{
	while (copier->levels.size() > depth) {
		size_t index = copier->levels.size() - 1;
		brenvix_level *level = &copier->levels[index];
		HashTable *ht = level->copy;

		if (level->position == ht->nNumUsed) {
			ht->nInternalPointer = level->first == HT_INVALID_IDX ? brenvix_no_position(ht) : level->first;
			ht->nNextFreeElement = level->next;
			if (level->string_keys) {
				HT_FLAGS(ht) &= ~HASH_FLAG_STATIC_KEYS;
			}
			brenvix_table_leave(level->source);
			copier->levels.pop_back();
			continue;
		}
		uint32_t i = level->position++;
		Bucket *bucket = ht->arData + i;
		if (Z_TYPE(bucket->val) == IS_UNDEF) {
			continue;
		}
		if (level->first == HT_INVALID_IDX) {
			level->first = i;
		}
		if (bucket->key) {
			zend_string *key = copier->string(bucket->key);
			ZSTR_H(key) = bucket->h;
			bucket->key = key;
			level->string_keys = true;
		} else if (static_cast<zend_long>(bucket->h) >= level->next) {
			level->next = brenvix_next_free_element(bucket->h);
		}
		/* may push a level: nothing of *level is used after it */
		if (index == depth) {
			copy_top(&bucket->val);
		} else {
			brenvix_copy_slot(&bucket->val, &bucket->val, copier);
		}
	}
}

static void brenvix_copy_all(brenvix_copier *copier)
{
	brenvix_copy_levels(copier, 0, [copier](zval *slot) {
		brenvix_copy_slot(slot, slot, copier);
	});
}

zend_string *brenvix_copy_string(const zend_string *source, zend_bool persistent)
{
	return zend_string_init(ZSTR_VAL(source), ZSTR_LEN(source), persistent);
}

HashTable *brenvix_copy_array(const HashTable *source, zend_bool persistent)
{
	auto *top = const_cast<HashTable *>(source);
	brenvix_copier copier{persistent, nullptr, {}};
	size_t size = 0;

	if (persistent) {
		size = brenvix_array_size(top);
		copier.arena = static_cast<char *>(pemalloc(size, 1));
	}
	char *start = copier.arena;
	if (top->nNumUsed) {
		brenvix_table_enter(top);
	}
	HashTable *ht = brenvix_table_begin(top, &copier);
	brenvix_copy_all(&copier);
	ZEND_ASSERT(!persistent || copier.arena == start + size);
	(void) start;
	return ht;
}

void brenvix_copy_value(zval *dest, zval *source, zend_bool persistent)
{
	source = brenvix_crossing_value(source);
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
			brenvix_copier plain{persistent, nullptr, {}};
			brenvix_copy_plain(dest, source, &plain);
			return;
		}
	}
}

/* Static and bound variables of a closure: references are resolved, and
 * constant expressions, which only the engine evaluates, are copied whole. */
HashTable *brenvix_copy_statics(const HashTable *source)
{
	auto *top = const_cast<HashTable *>(source);
	brenvix_copier copier{0, nullptr, {}};

	if (top->nNumUsed) {
		brenvix_table_enter(top);
	}
	HashTable *ht = brenvix_table_begin(top, &copier);
	brenvix_copy_levels(&copier, 0, [&copier](zval *slot) {
		zval *value = slot;
		ZVAL_DEREF(value);
		if (brenvix_is_constant(value)) {
			brenvix_copy_constant(slot, value);
			return;
		}
		brenvix_copy_slot(slot, value, &copier);
	});
	return ht;
}

/* Installed on persistent copies only: everything in one belongs to its
 * block, which brenvix_release_value frees whole. */
void brenvix_array_dtor(zval *slot)
{
	(void) slot;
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
