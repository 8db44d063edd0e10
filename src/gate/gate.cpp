#include "gate/gate.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <new>
#include <sched.h>
#include <unistd.h>

/* How often a waiter looks at the state word before it sleeps: a job's
 * hand-over mostly completes within microseconds, while sleeping and waking
 * cost system calls and a context switch on either side. After the first
 * looks it yields, so that a thread it waits for on the same CPU can run. */
static constexpr unsigned BRENVIX_SPINS = 64;
static constexpr unsigned BRENVIX_YIELDS = 128;

static inline void brenvix_cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#elif defined(__aarch64__)
	__asm__ __volatile__("yield");
#endif
}

/* Spinning only pays where the other thread can run meanwhile. */
static const bool brenvix_spin = sysconf(_SC_NPROCESSORS_ONLN) > 1;

/* Returns once a bit of mask or a stop bit shows, or after the spins; the
 * caller then takes the mutex and decides as it would have without. */
static void brenvix_gate_spin(const brenvix_gate *gate, uint32_t mask)
{
	if (!brenvix_spin) {
		return;
	}
	for (unsigned i = 0; i < BRENVIX_SPINS + BRENVIX_YIELDS; i++) {
		if (gate->state.load(std::memory_order_acquire) & (mask | BRENVIX_HALT)) {
			return;
		}
		if (i < BRENVIX_SPINS) {
			brenvix_cpu_relax();
		} else {
			sched_yield();
		}
	}
}

brenvix_gate *brenvix_gate_create()
{
	void *block = calloc(1, sizeof(brenvix_gate));
	if (!block) {
		return nullptr;
	}
	brenvix_gate *gate = new (block) brenvix_gate;
	gate->state.store(0, std::memory_order_relaxed);

	pthread_mutexattr_t attributes;
	if (pthread_mutexattr_init(&attributes) != 0) {
		free(block);
		return nullptr;
	}
	int failed = pthread_mutex_init(&gate->mutex, &attributes);
	pthread_mutexattr_destroy(&attributes);
	if (failed) {
		free(block);
		return nullptr;
	}
	/* timed waits count on the monotonic clock, which nobody sets */
	pthread_condattr_t condition;
	if (pthread_condattr_init(&condition) != 0) {
		pthread_mutex_destroy(&gate->mutex);
		free(block);
		return nullptr;
	}
	failed = pthread_condattr_setclock(&condition, CLOCK_MONOTONIC)
		|| pthread_cond_init(&gate->cond, &condition);
	pthread_condattr_destroy(&condition);
	if (failed) {
		pthread_mutex_destroy(&gate->mutex);
		free(block);
		return nullptr;
	}
	return gate;
}

void brenvix_gate_free(brenvix_gate *gate)
{
	if (!gate) {
		return;
	}
	pthread_mutex_destroy(&gate->mutex);
	pthread_cond_destroy(&gate->cond);
	gate->~brenvix_gate();
	free(gate);
}

void brenvix_gate_abandon(brenvix_gate *gate)
{
	if (gate) {
		gate->~brenvix_gate();
		free(gate);
	}
}

int brenvix_gate_lock(brenvix_gate *gate)
{
	return pthread_mutex_lock(&gate->mutex);
}

void brenvix_gate_unlock(brenvix_gate *gate)
{
	pthread_mutex_unlock(&gate->mutex);
}

uint32_t brenvix_gate_test(const brenvix_gate *gate, uint32_t mask)
{
	return gate->state.load(std::memory_order_acquire) & mask;
}

/* One wait for both: with no deadline it waits as long as it takes. */
static int32_t brenvix_gate_wait(brenvix_gate *gate, uint32_t mask, const struct timespec *deadline)
{
	brenvix_gate_spin(gate, mask);
	if (pthread_mutex_lock(&gate->mutex) != 0) {
		return -1;
	}
	uint32_t found = gate->state.load(std::memory_order_relaxed) & mask;
	while (!found) {
		int failed = deadline ? pthread_cond_timedwait(&gate->cond, &gate->mutex, deadline)
			: pthread_cond_wait(&gate->cond, &gate->mutex);
		if (failed == ETIMEDOUT) {
			/* a bit raised as the time ran out still counts */
			found = gate->state.load(std::memory_order_relaxed) & mask;
			if (!found) {
				pthread_mutex_unlock(&gate->mutex);
				return 0;
			}
			break;
		}
		if (failed != 0) {
			pthread_mutex_unlock(&gate->mutex);
			return -1;
		}
		uint32_t state = gate->state.load(std::memory_order_relaxed);
		if (state & BRENVIX_HALT) {
			pthread_mutex_unlock(&gate->mutex);
			return -1;
		}
		found = state & mask;
	}
	gate->state.fetch_and(~found, std::memory_order_relaxed);
	if (pthread_mutex_unlock(&gate->mutex) != 0) {
		return -1;
	}
	return static_cast<int32_t>(found);
}

int32_t brenvix_gate_await(brenvix_gate *gate, uint32_t mask)
{
	return brenvix_gate_wait(gate, mask, nullptr);
}

int32_t brenvix_gate_await_until(brenvix_gate *gate, uint32_t mask, const struct timespec *deadline)
{
	return brenvix_gate_wait(gate, mask, deadline);
}

struct timespec brenvix_gate_deadline(double seconds)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	constexpr time_t most = std::numeric_limits<time_t>::max();
	if (!(seconds > 0)) {
		return now;
	}
	if (seconds >= static_cast<double>(most - now.tv_sec - 1)) {
		now.tv_sec = most;
		now.tv_nsec = 999999999;
		return now;
	}
	time_t whole = static_cast<time_t>(seconds);
	long nanoseconds = now.tv_nsec + static_cast<long>((seconds - static_cast<double>(whole)) * 1e9);
	now.tv_sec += whole + nanoseconds / 1000000000;
	now.tv_nsec = nanoseconds % 1000000000;
	return now;
}

void brenvix_gate_raise_held(brenvix_gate *gate, uint32_t bits)
{
	gate->state.fetch_or(bits, std::memory_order_release);
	pthread_cond_signal(&gate->cond);
}

/* Raise and clear have no result: should the mutex fail, the change is
 * still made, atomically, and signalled, so that no waiter is left hanging. */
void brenvix_gate_raise(brenvix_gate *gate, uint32_t bits)
{
	bool locked = pthread_mutex_lock(&gate->mutex) == 0;
	brenvix_gate_raise_held(gate, bits);
	if (locked) {
		pthread_mutex_unlock(&gate->mutex);
	}
}

void brenvix_gate_clear(brenvix_gate *gate, uint32_t bits)
{
	bool locked = pthread_mutex_lock(&gate->mutex) == 0;
	gate->state.fetch_and(~bits, std::memory_order_release);
	pthread_cond_signal(&gate->cond);
	if (locked) {
		pthread_mutex_unlock(&gate->mutex);
	}
}
