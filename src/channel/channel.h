/* Channels: one persistent record shared by every thread that holds it,
 * each with a PHP object of its own for it. The copies of values know
 * them: a channel crosses as itself. */
#ifndef BRENVIX_CHANNEL_H
#define BRENVIX_CHANNEL_H

#include "compat.h"

struct brenvix_channel;

extern zend_class_entry *brenvix_channel_ce;

/* Module start-up: the class and the fork handlers. */
void brenvix_channel_startup();
void brenvix_channel_shutdown();

/* As a request ends (the owner's or a worker's): every channel it made
 * fails from now on, and every thread waiting on one wakes. */
void brenvix_channels_request_shutdown(void *context);

/* The record a value crosses as: a channel object of any thread, or the
 * mark a persistent copy holds (IS_PTR); null for any other value. */
static inline brenvix_channel *brenvix_channel_of(const zval *value)
{
	if (Z_TYPE_P(value) == IS_OBJECT && Z_OBJCE_P(value) == brenvix_channel_ce) {
		return *reinterpret_cast<brenvix_channel **>(reinterpret_cast<char *>(Z_OBJ_P(value)) - sizeof(void *));
	}
	return Z_TYPE_P(value) == IS_PTR ? static_cast<brenvix_channel *>(Z_PTR_P(value)) : nullptr;
}

/* A persistent copy's mark: one reference more, held by the copy. */
void brenvix_channel_mark(zval *dest, brenvix_channel *channel);
/* A request copy: this thread's own object for the record. */
void brenvix_channel_make_object(zval *dest, brenvix_channel *channel);
/* Lets go of one reference, in any thread. */
void brenvix_channel_release(brenvix_channel *channel);

/* The channels a persistent array copy holds marks of, one reference each,
 * which go when the copy is released. */
struct brenvix_carrier;
brenvix_carrier *brenvix_carrier_create(uint32_t channels);
void brenvix_carrier_add(brenvix_carrier *carrier, brenvix_channel *channel);
void brenvix_carrier_attach(brenvix_carrier *carrier, const HashTable *copy);
/* The copy goes: its channels' references with it. */
void brenvix_carriers_release(const HashTable *copy);

#endif
