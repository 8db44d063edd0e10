/* What brenvix keeps in persistent memory for one request: the arguments
 * of its queued jobs, the results and output it has not collected, the
 * values it has sent into channels. It is counted against that request's
 * memory_limit beside what the request's heap uses, since the engine's
 * own count never sees persistent memory. A holder lives as long as its
 * request or anything still counted in it, whichever is longer; any
 * thread may let go of what it counts. */
#ifndef BRENVIX_HELD_H
#define BRENVIX_HELD_H

#include "compat.h"

#include <atomic>

struct brenvix_holder {
	std::atomic<size_t> bytes;
	std::atomic<uint32_t> refs;    /* its request's, while it lasts, and each holding's */
	std::atomic<size_t> limit;     /* its request's memory_limit at its last hold */
};

/* The calling thread's request's holder, made at the first call. */
brenvix_holder *brenvix_holder_current();

/* In the holder's own request: counts bytes more, with a reference for
 * them, unless they, with what it holds and what its heap uses, would pass
 * its memory_limit; then false, and nothing is counted. */
bool brenvix_hold(brenvix_holder *holder, size_t bytes);

/* In any thread: lets go of bytes a brenvix_hold() counted, and of its
 * reference; the holder may be gone once this returns. */
void brenvix_unhold(brenvix_holder *holder, size_t bytes);

/* In any thread, within a hold that keeps the holder: counts bytes more,
 * unless what it holds would pass the memory_limit its request had at its
 * last brenvix_hold() (another thread cannot see that request's heap);
 * then false, and nothing is counted. What it counts goes with the hold's
 * brenvix_unhold(), or earlier with brenvix_hold_less(). */
bool brenvix_hold_more(brenvix_holder *holder, size_t bytes);
void brenvix_hold_less(brenvix_holder *holder, size_t bytes);

/* What this request holds; 0 before its first hold. */
size_t brenvix_held();

/* As the request ends: lets go of its reference. */
void brenvix_holder_request_shutdown();

#endif
