/* Output kept for a caller that does not wait for it: up to a bound in
 * memory, the rest in an unlinked temporary file, so that the process
 * holds a bounded amount of it however much a job writes, and a worker
 * never waits for a caller that may never collect. */
#ifndef BRENVIX_SPOOL_H
#define BRENVIX_SPOOL_H

#include "compat.h"
#include "held/held.h"

/* Bytes kept in memory before the rest goes to the file */
constexpr size_t BRENVIX_SPOOL_MEMORY = 1024 * 1024;
/* The pieces the caller writes it in */
constexpr size_t BRENVIX_SPOOL_PIECE = 64 * 1024;

/* What was written, in order: data, then the file's bytes. One thread
 * writes into it at a time, the one that keeps it, then hands it over. */
struct brenvix_spool {
	char *data;
	size_t length;
	size_t size;
	size_t held;       /* bytes of data counted in a holder */
	int fd;            /* -1 until it spills */
	size_t spilled;    /* bytes in the file */
	size_t dropped;    /* bytes no file could take */
};

void brenvix_spool_init(brenvix_spool *spool);
/* Appends, into memory while it fits the bound and, with a holder, what
 * the holder lets it count; then into the file. */
void brenvix_spool_add(brenvix_spool *spool, const char *str, size_t length, brenvix_holder *holder);
/* Moves it into to, which is empty; leaves it empty. */
void brenvix_spool_move(brenvix_spool *to, brenvix_spool *from);
/* In the caller: writes it through the caller's output layer, in pieces. */
void brenvix_spool_write(const brenvix_spool *spool);
/* Empties it, keeping its memory; closes the file. */
void brenvix_spool_reset(brenvix_spool *spool);
/* Frees it, letting go of what it counted in holder. */
void brenvix_spool_free(brenvix_spool *spool, brenvix_holder *holder);

static inline bool brenvix_spool_empty(const brenvix_spool *spool)
{
	return spool->length == 0 && spool->spilled == 0 && spool->dropped == 0;
}

#endif
