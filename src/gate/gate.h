/* The gate: one mutex, one condition variable and a word of state bits
 * through which a runtime's owner thread and its worker hand work over.
 * Plain POSIX; no engine headers. */
#ifndef BRENVIX_GATE_H
#define BRENVIX_GATE_H

#include <pthread.h>
#include <time.h>
#include <atomic>
#include <cstdint>

constexpr uint32_t BRENVIX_STARTED  = 0x1;
constexpr uint32_t BRENVIX_OUTPUT   = 0x2;   /* the worker hands its output over */
constexpr uint32_t BRENVIX_RUN      = 0x10;
constexpr uint32_t BRENVIX_TAKEN    = 0x20;  /* the owner has written it */
constexpr uint32_t BRENVIX_RETURNED = 0x100;
constexpr uint32_t BRENVIX_STOP     = 0x1000;
constexpr uint32_t BRENVIX_STOPPED  = 0x10000;
constexpr uint32_t BRENVIX_JOINED   = 0x100000;
constexpr uint32_t BRENVIX_UNLOADED = 0x1000000;  /* the bootstrap failed as the request opened again */
constexpr uint32_t BRENVIX_FAILED   = 0x10000000;

/* enter() refuses while any of these is set */
constexpr uint32_t BRENVIX_UNUSABLE = BRENVIX_FAILED | BRENVIX_STOP | BRENVIX_STOPPED | BRENVIX_JOINED;
/* close() refuses, and destruction neither stops nor joins, while either is set */
constexpr uint32_t BRENVIX_DEAD = BRENVIX_FAILED | BRENVIX_JOINED;
/* what the worker's loop waits for */
constexpr uint32_t BRENVIX_WORK = BRENVIX_RUN | BRENVIX_STOP;
/* bits that end any wait after a wake-up */
constexpr uint32_t BRENVIX_HALT = BRENVIX_STOP | BRENVIX_STOPPED;

static_assert(BRENVIX_DEAD == 0x10100000, "mask of close()");
static_assert(BRENVIX_WORK == 0x1010, "mask of the worker loop");
static_assert(BRENVIX_HALT == 0x11000, "mask of stop bits");

struct brenvix_gate {
	pthread_mutex_t mutex;
	pthread_cond_t cond;
	std::atomic<uint32_t> state;
};

static_assert(std::atomic<uint32_t>::is_always_lock_free, "state word must be lock-free");

/* A new gate with state 0, or nullptr when it cannot be allocated or initialised. */
brenvix_gate *brenvix_gate_create();
void brenvix_gate_free(brenvix_gate *gate);
/* Frees a gate whose other thread vanished (a forked child's copy): it may
 * have held the mutex or waited on the condition, so neither is destroyed. */
void brenvix_gate_abandon(brenvix_gate *gate);

int brenvix_gate_lock(brenvix_gate *gate);
void brenvix_gate_unlock(brenvix_gate *gate);

/* state & mask, read once, without the mutex */
uint32_t brenvix_gate_test(const brenvix_gate *gate, uint32_t mask);

/* Waits for any bit of mask and consumes the bits found; -1 on failure or
 * when woken while a stop bit is set. */
int32_t brenvix_gate_await(brenvix_gate *gate, uint32_t mask);

/* As await, until the deadline of CLOCK_MONOTONIC: 0 once it passed with
 * no bit of mask set. */
int32_t brenvix_gate_await_until(brenvix_gate *gate, uint32_t mask, const struct timespec *deadline);

/* The time of CLOCK_MONOTONIC seconds from now, which may be a fraction;
 * one far ahead stops at the largest time there is. */
struct timespec brenvix_gate_deadline(double seconds);

void brenvix_gate_raise(brenvix_gate *gate, uint32_t bits);
void brenvix_gate_raise_held(brenvix_gate *gate, uint32_t bits);
void brenvix_gate_clear(brenvix_gate *gate, uint32_t bits);

#endif
