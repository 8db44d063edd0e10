#include "copy/copy.h"
#include "channel/channel.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

/* Index slots of a table without a block: two invalid indexes, as the
 * engine's own; lookups find nothing and the first insertion allocates. */
static const uint32_t brenvix_uninitialized_bucket[-HT_MIN_MASK] = { HT_INVALID_IDX, HT_INVALID_IDX };

/* One walk serves the argument check, the size pass and the copies. It goes
 * depth first with a stack of its own instead of the C stack, so any depth
 * the engine can build is walked, and it keeps a map of the tables met so
 * far, so that each is visited once: a table met again is shared in a copy
 * as in its source, and a table met again inside itself (the engine can
 * build such an array) is refused by the check and is null in a copy.
 * The stack and the map are the walk's own, in the walking thread's request
 * memory, which a bailout releases with the request; nothing is written
 * into what the walk reads. */
enum brenvix_walk_mode : uint8_t { BRENVIX_CHECK, BRENVIX_SIZE, BRENVIX_COPY };

struct brenvix_frame {
	HashTable *source;
	HashTable *copy;        /* copies only */
	uint32_t position;
	uint32_t first;         /* first defined bucket of the copy */
	zend_long next;         /* next free element of the copy */
	uint32_t counted;       /* the check's counter when the table was entered */
	bool string_keys;
};

/* Frames that fit in the walk itself; deeper walks take request memory. */
constexpr uint32_t BRENVIX_FRAMES = 16;

/* The check refuses objects and resources, or objects alone. */
enum brenvix_refusing : uint8_t { BRENVIX_REFUSE_OBJECTS = 1, BRENVIX_REFUSE_RESOURCES = 2, BRENVIX_REFUSE_CHANNELS = 4 };

struct brenvix_walk {
	brenvix_walk_mode mode;
	zend_bool persistent;           /* copies: into persistent memory */
	uint8_t refusing;               /* check */
	uint32_t depth;
	uint32_t capacity;
	brenvix_frame *frames;
	brenvix_frame inline_frames[BRENVIX_FRAMES];
	bool mapped;                    /* seen is set up */
	HashTable seen;                 /* source table -> state, see brenvix_walk_seen */
	char *arena;                    /* persistent copies: one block */
	size_t size;                    /* size pass: bytes so far */
	bool objects;                   /* size pass: an object was met */
	uint32_t channels;              /* size pass: channels met */
	brenvix_carrier *carrier;       /* persistent copies: the channels marked */
	uint32_t counter;               /* check: number of the next value */
	zval refused;                   /* check: the value refused */
};

/* Entries of the map: null while the table is open (on the stack), then
 * its copy (copies) or how many values it counts for (check). */
static void brenvix_walk_init(brenvix_walk *walk, brenvix_walk_mode mode, zend_bool persistent)
{
	walk->mode = mode;
	walk->persistent = persistent;
	walk->refusing = 0;
	walk->depth = 0;
	walk->capacity = BRENVIX_FRAMES;
	walk->frames = walk->inline_frames;
	walk->mapped = false;
	walk->arena = nullptr;
	walk->size = 0;
	walk->objects = false;
	walk->channels = 0;
	walk->carrier = nullptr;
	walk->counter = 1;
	ZVAL_UNDEF(&walk->refused);
}

static void brenvix_walk_done(brenvix_walk *walk)
{
	if (walk->frames != walk->inline_frames) {
		efree(walk->frames);
	}
	if (walk->mapped) {
		zend_hash_destroy(&walk->seen);
	}
}

static zend_ulong brenvix_table_key(const HashTable *ht)
{
	return static_cast<zend_ulong>(reinterpret_cast<uintptr_t>(ht));
}

enum brenvix_seen : uint8_t { BRENVIX_NEW, BRENVIX_OPEN, BRENVIX_DONE };

/* The map is made when the first table inside a table is met: a walk of a
 * flat array needs none, and then only the top table is open. */
static brenvix_seen brenvix_walk_seen(brenvix_walk *walk, HashTable *ht, zval **state)
{
	if (!walk->mapped) {
		return walk->depth > 0 && walk->frames[0].source == ht ? BRENVIX_OPEN : BRENVIX_NEW;
	}
	*state = zend_hash_index_find(&walk->seen, brenvix_table_key(ht));
	if (!*state) {
		return BRENVIX_NEW;
	}
	return Z_TYPE_P(*state) == IS_NULL ? BRENVIX_OPEN : BRENVIX_DONE;
}

static void brenvix_walk_mark(brenvix_walk *walk, HashTable *ht, zval *state)
{
	if (!walk->mapped) {
		if (walk->depth == 0) {
			return;       /* the top table: found through the stack */
		}
		zend_hash_init(&walk->seen, 8, nullptr, nullptr, 0);
		walk->mapped = true;
		zval open;
		ZVAL_NULL(&open);
		zend_hash_index_add_new(&walk->seen, brenvix_table_key(walk->frames[0].source), &open);
	}
	zend_hash_index_update(&walk->seen, brenvix_table_key(ht), state);
}

static brenvix_frame *brenvix_walk_push(brenvix_walk *walk, HashTable *source)
{
	if (walk->depth == walk->capacity) {
		size_t bytes = sizeof(brenvix_frame) * walk->capacity;
		auto *frames = static_cast<brenvix_frame *>(safe_emalloc(2, bytes, 0));
		memcpy(frames, walk->frames, bytes);
		if (walk->frames != walk->inline_frames) {
			efree(walk->frames);
		}
		walk->frames = frames;
		walk->capacity *= 2;
	}
	zval open;
	ZVAL_NULL(&open);
	brenvix_walk_mark(walk, source, &open);
	brenvix_frame *frame = &walk->frames[walk->depth++];
	frame->source = source;
	frame->copy = nullptr;
	frame->position = 0;
	frame->first = HT_INVALID_IDX;
	frame->next = 0;
	frame->counted = walk->counter;
	frame->string_keys = false;
	return frame;
}

/* --- allocation ------------------------------------------------------------- */

static inline size_t brenvix_string_size(size_t length)
{
	return ZEND_MM_ALIGNED_SIZE(_ZSTR_STRUCT_SIZE(length));
}

static inline size_t brenvix_table_size(const HashTable *ht)
{
	return ZEND_MM_ALIGNED_SIZE(sizeof(HashTable)) + (ht->nNumUsed ? ZEND_MM_ALIGNED_SIZE(brenvix_table_data_size(ht)) : 0);
}

/* A block of 2 MiB or more is mapped afresh: by the engine's allocator (a
 * huge block, its own mapping, aligned to 2 MiB and unmapped when freed)
 * and by malloc. A copy into it would fault its pages in one at a time;
 * populated in one system call first, the copy runs at memory speed. A
 * huge block is also advised to take huge pages, which the system gives
 * where its operator allows them (transparent_hugepage "madvise" or
 * "always"); malloc's blocks are not, since it may keep their memory for
 * other blocks. Kernels before 5.14 refuse to populate (EINVAL), and then
 * it is not asked again; a failure otherwise (no memory) leaves the pages
 * to fault in as before. */
static void brenvix_populate(void *block, size_t size, bool own_mapping)
{
#ifdef MADV_POPULATE_WRITE
	static std::atomic<bool> refused{false};
	if (size <= ZEND_MM_MAX_LARGE_SIZE || refused.load(std::memory_order_relaxed)) {
		return;
	}
	static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
	uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
	uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
	if (end <= start) {
		return;
	}
# ifdef MADV_HUGEPAGE
	if (own_mapping) {
		madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
	}
# endif
	if (madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) {
		refused.store(true, std::memory_order_relaxed);
	}
#else
	(void) block;
	(void) size;
	(void) own_mapping;
#endif
}

/* A block of a request copy: past memory_limit the copy fails at once,
 * before it allocates (see brenvix_fallible_emalloc) */
static void *brenvix_request_alloc(size_t size)
{
	void *block = brenvix_fallible_emalloc(size);
	if (!block) {
		brenvix_memory_settle();
		zend_error_noreturn(E_ERROR, "Allowed memory size of " ZEND_LONG_FMT " bytes exhausted (tried to allocate %zu bytes)",
			PG(memory_limit), size);
	}
	brenvix_populate(block, size, true);
	return block;
}

static void *brenvix_walk_alloc(brenvix_walk *walk, size_t size)
{
	if (!walk->persistent) {
		return brenvix_request_alloc(size);
	}
	void *block = walk->arena;
	walk->arena += ZEND_MM_ALIGNED_SIZE(size);
	return block;
}

static zend_string *brenvix_walk_string(brenvix_walk *walk, const zend_string *source)
{
	auto *s = static_cast<zend_string *>(brenvix_walk_alloc(walk, _ZSTR_STRUCT_SIZE(ZSTR_LEN(source))));
	GC_SET_REFCOUNT(s, 1);
	GC_TYPE_INFO(s) = brenvix_string_type_info(walk->persistent);
	ZSTR_H(s) = 0;
	ZSTR_LEN(s) = ZSTR_LEN(source);
	memcpy(ZSTR_VAL(s), ZSTR_VAL(source), ZSTR_LEN(source));
	ZSTR_VAL(s)[ZSTR_LEN(s)] = '\0';
	return s;
}

/* Header and block copied as they lie, so every bucket keeps its position,
 * hash and chain and nothing is rehashed; keys and values still are the
 * source's until the walk has patched them. */
static HashTable *brenvix_table_shell(brenvix_walk *walk, const HashTable *source)
{
	zend_bool persistent = walk->persistent;
	auto *ht = static_cast<HashTable *>(brenvix_walk_alloc(walk, sizeof(HashTable)));

	/* all but the header, the table's first field, whose count and flags
	 * brenvix_array_header sets: the owner may be counting a literal of its
	 * code as a worker copies it */
	memcpy(reinterpret_cast<char *>(ht) + sizeof(zend_refcounted_h),
		reinterpret_cast<const char *>(source) + sizeof(zend_refcounted_h),
		XtOffsetOf(HashTable, pDestructor) - sizeof(zend_refcounted_h));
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
	brenvix_array_header(ht, persistent, true, brenvix_table_packed(source));
	void *block = brenvix_walk_alloc(walk, brenvix_table_data_size(ht));
	memcpy(block, HT_GET_DATA_ADDR(source), brenvix_table_used_size(source));
	HT_SET_DATA_ADDR(ht, block);
	return ht;
}

/* --- one value ---------------------------------------------------------------- */

/* A table met in a slot: walked now if new, shared if done, and cut where
 * it holds itself. dest is written by copies only. */
static void brenvix_walk_table(brenvix_walk *walk, zval *dest, HashTable *ht)
{
	if (ht->nNumUsed == 0) {
		/* holds nothing: nothing to share or to cut */
		if (walk->mode == BRENVIX_COPY) {
			ZVAL_ARR(dest, brenvix_table_shell(walk, ht));
			Z_TYPE_INFO_P(dest) = brenvix_array_type_info(walk->persistent);
		} else if (walk->mode == BRENVIX_SIZE) {
			walk->size += brenvix_table_size(ht);
		} else {
			walk->counter++;
		}
		return;
	}
	zval *state = nullptr;
	brenvix_seen seen = brenvix_walk_seen(walk, ht, &state);
	if (seen == BRENVIX_OPEN) {
		/* inside itself */
		if (walk->mode == BRENVIX_COPY) {
			ZVAL_NULL(dest);
		} else if (walk->mode == BRENVIX_CHECK) {
			ZVAL_ARR(&walk->refused, ht);
		}
		return;
	}
	if (seen == BRENVIX_DONE) {
		if (walk->mode == BRENVIX_COPY) {
			HashTable *copy = static_cast<HashTable *>(Z_PTR_P(state));
			GC_ADDREF(copy);
			ZVAL_ARR(dest, copy);
			Z_TYPE_INFO_P(dest) = brenvix_array_type_info(walk->persistent);
		} else if (walk->mode == BRENVIX_CHECK) {
			walk->counter += static_cast<uint32_t>(Z_LVAL_P(state));
		}
		return;
	}
	brenvix_frame *frame = brenvix_walk_push(walk, ht);
	if (walk->mode == BRENVIX_COPY) {
		frame->copy = brenvix_table_shell(walk, ht);
		ZVAL_ARR(dest, frame->copy);
		Z_TYPE_INFO_P(dest) = brenvix_array_type_info(walk->persistent);
	} else if (walk->mode == BRENVIX_SIZE) {
		walk->size += brenvix_table_size(ht);
	}
}

/* A channel crosses as itself: a mark in a persistent copy, an object of
 * the copying thread's in a request copy. */
static void brenvix_walk_channel(brenvix_walk *walk, zval *dest, zval *source, brenvix_channel *channel)
{
	if (walk->mode == BRENVIX_COPY) {
		if (!walk->persistent) {
			brenvix_channel_make_object(dest, channel);
			return;
		}
		brenvix_channel_mark(dest, channel);
		if (walk->carrier) {
			brenvix_carrier_add(walk->carrier, channel);
		}
	} else if (walk->mode == BRENVIX_SIZE) {
		/* a mark takes no memory of its own */
		walk->size += walk->persistent ? 0 : sizeof(zend_object) + sizeof(void *);
		walk->channels++;
	} else if (walk->refusing & BRENVIX_REFUSE_CHANNELS) {
		ZVAL_COPY_VALUE(&walk->refused, source);
	} else {
		walk->counter++;
	}
}

/* The value a slot holds, walked. A copy writes only the value and the
 * type word of dest (a bucket's chain link stays), after every read of the
 * source, so dest may be the source's own slot. */
static void brenvix_walk_slot(brenvix_walk *walk, zval *dest, zval *source)
{
	source = brenvix_crossing_value(source);
	switch (Z_TYPE_P(source)) {
		case IS_ARRAY:
			brenvix_walk_table(walk, dest, Z_ARR_P(source));
			return;
		case IS_STRING:
			if (walk->mode == BRENVIX_COPY) {
				Z_STR_P(dest) = brenvix_walk_string(walk, Z_STR_P(source));
				Z_TYPE_INFO_P(dest) = IS_STRING_EX;
			} else if (walk->mode == BRENVIX_SIZE) {
				walk->size += brenvix_string_size(Z_STRLEN_P(source));
			} else {
				walk->counter++;
			}
			return;
		case IS_NULL:
		case IS_FALSE:
		case IS_TRUE:
		case IS_LONG:
		case IS_DOUBLE:
			if (walk->mode == BRENVIX_COPY) {
				dest->value = source->value;
				Z_TYPE_INFO_P(dest) = Z_TYPE_INFO_P(source);
			} else if (walk->mode == BRENVIX_CHECK) {
				walk->counter++;
			}
			return;
		default:
			if (brenvix_channel *channel = brenvix_channel_of(source)) {
				brenvix_walk_channel(walk, dest, source, channel);
				return;
			}
			if (walk->mode == BRENVIX_COPY) {
				/* the truth value, judged in the thread that owns the value */
				Z_TYPE_INFO_P(dest) = zend_is_true(source) ? IS_TRUE : IS_FALSE;
			} else if (walk->mode == BRENVIX_SIZE) {
				walk->objects |= Z_TYPE_P(source) == IS_OBJECT;
			} else {
				bool refuse = (Z_TYPE_P(source) == IS_OBJECT && (walk->refusing & BRENVIX_REFUSE_OBJECTS))
					|| (Z_TYPE_P(source) == IS_RESOURCE && (walk->refusing & BRENVIX_REFUSE_RESOURCES));
				if (refuse) {
					ZVAL_COPY_VALUE(&walk->refused, source);
				} else {
					walk->counter++;
				}
			}
			return;
	}
}

/* --- the walk ------------------------------------------------------------------- */

static zend_long brenvix_next_free_element(zend_ulong h)
{
	return static_cast<zend_long>(h) < ZEND_LONG_MAX ? static_cast<zend_long>(h) + 1 : ZEND_LONG_MAX;
}

static void brenvix_walk_leave(brenvix_walk *walk)
{
	brenvix_frame *frame = &walk->frames[walk->depth - 1];
	zval done;

	if (walk->mode == BRENVIX_COPY) {
		HashTable *ht = frame->copy;
		ht->nInternalPointer = frame->first == HT_INVALID_IDX ? brenvix_no_position(ht) : frame->first;
		ht->nNextFreeElement = frame->next;
		if (frame->string_keys) {
			HT_FLAGS(ht) &= ~HASH_FLAG_STATIC_KEYS;
		}
		ZVAL_PTR(&done, ht);
	} else {
		/* a nested table counts as one value more, after its own */
		if (walk->depth > 1 && walk->mode == BRENVIX_CHECK) {
			walk->counter++;
		}
		ZVAL_LONG(&done, walk->counter - frame->counted);
	}
	HashTable *source = frame->source;
	walk->depth--;
	if (walk->mapped) {
		brenvix_walk_mark(walk, source, &done);
	}
}

/* Walks the open tables until the stack is back at depth, or until the
 * check refuses a value. top, if given, walks the values of the table at
 * that depth instead of brenvix_walk_slot. */
template <typename Top>
static void brenvix_walk_run(brenvix_walk *walk, uint32_t depth, Top top)
{
	while (walk->depth > depth && Z_TYPE(walk->refused) == IS_UNDEF) {
		uint32_t index = walk->depth - 1;
		brenvix_frame *frame = &walk->frames[index];
		HashTable *ht = frame->source;

		if (frame->position == ht->nNumUsed) {
			brenvix_walk_leave(walk);
			continue;
		}
		uint32_t i = frame->position++;
		zend_string **key;
		zend_ulong h;
		if (walk->mode != BRENVIX_COPY) {
			zval *value = brenvix_table_element(ht, i, &key, &h);
			if (Z_TYPE_P(value) == IS_UNDEF) {
				continue;
			}
			if (key && *key && walk->mode == BRENVIX_SIZE) {
				walk->size += brenvix_string_size(ZSTR_LEN(*key));
			}
			/* may push a frame: nothing of *frame is used after it */
			brenvix_walk_slot(walk, nullptr, value);
			continue;
		}
		/* a copy patches its elements, copied as they lie, in place */
		zval *value = brenvix_table_element(frame->copy, i, &key, &h);
		if (Z_TYPE_P(value) == IS_UNDEF) {
			continue;
		}
		if (frame->first == HT_INVALID_IDX) {
			frame->first = i;
		}
		if (key && *key) {
			zend_string *copy = brenvix_walk_string(walk, *key);
			ZSTR_H(copy) = h;
			*key = copy;
			frame->string_keys = true;
		} else if (static_cast<zend_long>(h) >= frame->next) {
			frame->next = brenvix_next_free_element(h);
		}
		if (index == depth) {
			top(value);
		} else {
			brenvix_walk_slot(walk, value, value);
		}
	}
}

static void brenvix_walk_all(brenvix_walk *walk)
{
	brenvix_walk_run(walk, 0, [walk](zval *slot) {
		brenvix_walk_slot(walk, slot, slot);
	});
}

/* --- what the walk serves -------------------------------------------------------- */

bool brenvix_check_arguments(zval *argv, uint32_t *position, zval *refused)
{
	brenvix_walk walk;

	brenvix_walk_init(&walk, BRENVIX_CHECK, 0);
	walk.refusing = BRENVIX_REFUSE_OBJECTS | BRENVIX_REFUSE_RESOURCES;
	brenvix_walk_table(&walk, nullptr, Z_ARRVAL_P(argv));
	brenvix_walk_all(&walk);
	*position = walk.counter;
	ZVAL_COPY_VALUE(refused, &walk.refused);
	brenvix_walk_done(&walk);
	return Z_TYPE_P(refused) == IS_UNDEF;
}

bool brenvix_check_sendable(zval *value, zval *refused)
{
	brenvix_walk walk;

	brenvix_walk_init(&walk, BRENVIX_CHECK, 0);
	walk.refusing = BRENVIX_REFUSE_OBJECTS | BRENVIX_REFUSE_RESOURCES | BRENVIX_REFUSE_CHANNELS;
	brenvix_walk_slot(&walk, nullptr, brenvix_crossing_value(value));
	brenvix_walk_all(&walk);
	ZVAL_COPY_VALUE(refused, &walk.refused);
	brenvix_walk_done(&walk);
	return Z_TYPE_P(refused) == IS_UNDEF;
}

size_t brenvix_copy_size(zval *value, bool *objects)
{
	brenvix_walk walk;

	brenvix_walk_init(&walk, BRENVIX_SIZE, 0);
	brenvix_walk_slot(&walk, nullptr, value);
	brenvix_walk_all(&walk);
	size_t size = walk.size;
	*objects = walk.objects;
	brenvix_walk_done(&walk);
	return size;
}

/* A request copy raises at once what its allocations noted: the memory
 * error is the copy's, never left for the code that runs next. */
static void brenvix_walk_finish(brenvix_walk *walk)
{
	zend_bool persistent = walk->persistent;

	brenvix_walk_done(walk);
	if (!persistent) {
		brenvix_memory_settle();
	}
}

zend_string *brenvix_copy_string(const zend_string *source, zend_bool persistent)
{
	if (persistent) {
		zend_string *copy = zend_string_alloc(ZSTR_LEN(source), 1);
		brenvix_populate(copy, _ZSTR_STRUCT_SIZE(ZSTR_LEN(source)), false);
		memcpy(ZSTR_VAL(copy), ZSTR_VAL(source), ZSTR_LEN(source));
		ZSTR_VAL(copy)[ZSTR_LEN(source)] = '\0';
		return copy;
	}
	brenvix_walk walk;
	brenvix_walk_init(&walk, BRENVIX_COPY, 0);
	zend_string *copy = brenvix_walk_string(&walk, source);
	brenvix_walk_finish(&walk);
	return copy;
}

/* A persistent copy lives in one block, sized by a pass over the same walk
 * beforehand; the map and the stack that pass grew serve the copy, so the
 * copy allocates nothing that a bailout could leave behind. */
static void brenvix_copy_walked(zval *dest, zval *source, zend_bool persistent)
{
	brenvix_walk walk;

	brenvix_walk_init(&walk, BRENVIX_SIZE, persistent);
	if (persistent) {
		brenvix_walk_slot(&walk, nullptr, source);
		brenvix_walk_all(&walk);
		if (walk.mapped) {
			zend_hash_clean(&walk.seen);
		}
		walk.arena = static_cast<char *>(pemalloc(walk.size ? walk.size : 1, 1));
		if (walk.channels) {
			walk.carrier = brenvix_carrier_create(walk.channels);
		}
		brenvix_populate(walk.arena, walk.size, false);
	}
	char *start = walk.arena;
	walk.mode = BRENVIX_COPY;
	brenvix_walk_slot(&walk, dest, source);
	brenvix_walk_all(&walk);
	ZEND_ASSERT(!persistent || walk.arena == start + walk.size);
	(void) start;
	if (walk.carrier) {
		brenvix_carrier_attach(walk.carrier, Z_ARR_P(dest));
	}
	brenvix_walk_finish(&walk);
}

HashTable *brenvix_copy_array(const HashTable *source, zend_bool persistent)
{
	zval from, to;

	ZVAL_ARR(&from, const_cast<HashTable *>(source));
	brenvix_copy_walked(&to, &from, persistent);
	return Z_ARR(to);
}

void brenvix_copy_value(zval *dest, zval *source, zend_bool persistent)
{
	zval *value = brenvix_crossing_value(source);

	switch (Z_TYPE_P(value)) {
		case IS_ARRAY:
			brenvix_copy_walked(dest, value, persistent);
			return;
		case IS_STRING:
			Z_STR_P(dest) = brenvix_copy_string(Z_STR_P(value), persistent);
			Z_TYPE_INFO_P(dest) = IS_STRING_EX;
			return;
		default: {
			/* holds no memory */
			brenvix_walk walk;
			brenvix_walk_init(&walk, BRENVIX_COPY, persistent);
			brenvix_walk_slot(&walk, dest, value);
			return;
		}
	}
}

/* Static and bound variables of a closure: references are resolved, and
 * constant expressions, which only the engine evaluates, are copied whole. */
HashTable *brenvix_copy_statics(const HashTable *source)
{
	brenvix_walk walk;
	zval from, to;

	brenvix_walk_init(&walk, BRENVIX_COPY, 0);
	ZVAL_ARR(&from, const_cast<HashTable *>(source));
	brenvix_walk_table(&walk, &to, Z_ARR(from));
	brenvix_walk_run(&walk, 0, [&walk](zval *slot) {
		zval *value = slot;
		ZVAL_DEREF(value);
		if (brenvix_is_constant(value)) {
			brenvix_copy_constant(slot, value);
			return;
		}
		brenvix_walk_slot(&walk, slot, value);
	});
	brenvix_walk_finish(&walk);
	return Z_ARR(to);
}

/* Installed on persistent copies only: everything in one belongs to its
 * block, which brenvix_release_value frees whole. */
void brenvix_array_dtor(zval *slot)
{
	(void) slot;
}

void brenvix_release_value(zval *slot)
{
	if (Z_TYPE_P(slot) == IS_ARRAY && Z_REFCOUNTED_P(slot) && brenvix_array_is_persistent(Z_ARR_P(slot))) {
		/* the slot is the only holder of its block */
		brenvix_carriers_release(Z_ARR_P(slot));
		pefree(Z_ARR_P(slot), 1);
	} else if (Z_TYPE_P(slot) == IS_PTR) {
		/* a persistent copy's channel */
		brenvix_channel_release(static_cast<brenvix_channel *>(Z_PTR_P(slot)));
	} else {
		/* a request value may have other holders */
		zval_ptr_dtor(slot);
	}
	ZVAL_UNDEF(slot);
}
