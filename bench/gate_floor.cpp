// Floor of a job's round trip: two threads hand a token back and forth,
// with nothing else.
//
//   gate_floor        through the module's own gate (src/gate/gate.cpp):
//                     A raises RUN and awaits RETURNED, B awaits RUN|STOP
//                     and raises RETURNED
//   gate_floor unlocked-signal
//                     the same gate, but a raise signals after unlocking
//   gate_floor spin   through a spin-then-sleep hand-off (below), to show
//                     what waiting without a sleep would give
//   gate_floor copy BYTES
//                     floor of moving a payload of BYTES: through the
//                     module's gate, A hands B a buffer of BYTES, B copies
//                     it into a buffer of its own and hands that back, and
//                     A copies it into its own; both buffers are mapped and
//                     touched once, before the first round trip, so this is
//                     a copy at memory speed, the least any copy can cost
//   gate_floor copy-fresh BYTES
//                     the same, but every copy goes into a freshly mapped
//                     buffer and unmaps the one it replaced, so every copy
//                     maps and first-touches its pages (what the engine
//                     does for a block of 2 MiB or more)
//                     A copy between some CPUs of a virtual machine, or
//                     next to a busy neighbour, runs several times slower
//                     than between others, and a floor is the least that
//                     the copies cost: before each batch both copy modes
//                     pin their two threads to the fastest pair in a short
//                     trial of a few of the CPUs allowed (others each
//                     batch), and answer N times the tenth percentile of
//                     the batch's round trips
//
// Reads a count N per line on stdin and answers with the nanoseconds that
// N round trips took; a line of 0 or the end of input ends it.
#include "gate/gate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mman.h>

using brenvix_clock = std::chrono::steady_clock;

struct handoff {
	virtual ~handoff() = default;
	virtual void raise(uint32_t bits) = 0;
	virtual uint32_t await(uint32_t mask) = 0;
};

struct gate_handoff : handoff {
	brenvix_gate *gate = brenvix_gate_create();
	~gate_handoff() override { brenvix_gate_free(gate); }
	void raise(uint32_t bits) override { brenvix_gate_raise(gate, bits); }
	uint32_t await(uint32_t mask) override
	{
		int32_t found = brenvix_gate_await(gate, mask);
		return found < 0 ? BRENVIX_STOP : static_cast<uint32_t>(found);
	}
};

/* The module's gate with one change: a raise signals after it has
 * unlocked, so that the woken thread does not block again on the mutex. */
struct unlocked_signal_handoff : gate_handoff {
	void raise(uint32_t bits) override
	{
		pthread_mutex_lock(&gate->mutex);
		gate->state.fetch_or(bits, std::memory_order_release);
		pthread_mutex_unlock(&gate->mutex);
		pthread_cond_signal(&gate->cond);
	}
};

/* Spins on the state word for up to 50 us before it sleeps on the
 * condition variable; a raise takes the mutex only when someone sleeps. */
struct spin_handoff : handoff {
	std::atomic<uint32_t> state{0};
	std::atomic<uint32_t> sleepers{0};
	pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
	pthread_cond_t cond = PTHREAD_COND_INITIALIZER;

	uint32_t take(uint32_t mask)
	{
		uint32_t found = state.load() & mask;
		if (found) {
			state.fetch_and(~found);
		}
		return found;
	}
	void raise(uint32_t bits) override
	{
		state.fetch_or(bits);
		if (sleepers.load()) {
			pthread_mutex_lock(&mutex);
			pthread_cond_broadcast(&cond);
			pthread_mutex_unlock(&mutex);
		}
	}
	uint32_t await(uint32_t mask) override
	{
		auto deadline = brenvix_clock::now() + std::chrono::microseconds(50);
		for (unsigned i = 1;; i++) {
			if (uint32_t found = take(mask)) {
				return found;
			}
			__builtin_ia32_pause();
			if (i % 64 == 0 && brenvix_clock::now() > deadline) {
				break;
			}
		}
		pthread_mutex_lock(&mutex);
		sleepers.fetch_add(1);
		uint32_t found;
		while (!(found = take(mask))) {
			pthread_cond_wait(&cond, &mutex);
		}
		sleepers.fetch_sub(1);
		pthread_mutex_unlock(&mutex);
		return found;
	}
};

/* A buffer of size bytes, mapped afresh; nullptr when it cannot be. */
static char *fresh_buffer(size_t size)
{
	void *buffer = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	return buffer == MAP_FAILED ? nullptr : static_cast<char *>(buffer);
}

/* A buffer of size bytes aligned to 2 MiB and advised to take huge pages
 * where the system allows them, so that no copy is slowed by its pages'
 * size; freed with munmap(size) like a fresh one. */
static char *warm_buffer(size_t size)
{
	const size_t huge = 2 << 20;
	char *mapped = fresh_buffer(size + huge);
	if (!mapped) {
		return nullptr;
	}
	char *aligned = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(mapped) + huge - 1) & ~(huge - 1));
	if (aligned > mapped) {
		munmap(mapped, aligned - mapped);
	}
	munmap(aligned + size, mapped + size + huge - (aligned + size));
#ifdef MADV_HUGEPAGE
	madvise(aligned, size, MADV_HUGEPAGE);
#endif
	return aligned;
}

/* The copy of source into a fresh buffer, the old one unmapped (or into
 * old itself when warm); exits when no buffer can be mapped. */
static char *copy_over(char *old, const char *source, size_t size, bool warm = false)
{
	if (warm && old) {
		memcpy(old, source, size);
		return old;
	}
	char *copy = warm ? warm_buffer(size) : fresh_buffer(size);
	if (!copy) {
		fprintf(stderr, "gate_floor: cannot map %zu bytes\n", size);
		exit(1);
	}
	memcpy(copy, source, size);
	if (old) {
		munmap(old, size);
	}
	return copy;
}

/* What the two threads share: the gate, and in copy mode the buffer
 * handed over, written by one thread only while the other waits. */
struct floor_state {
	handoff *gate;
	size_t size;
	bool warm;
	char *handed = nullptr;
};

static void *serve(void *record)
{
	auto *state = static_cast<floor_state *>(record);
	char *own = nullptr;
	if (state->warm) {
		own = copy_over(nullptr, std::string(state->size, 'y').data(), state->size, true);
	}
	for (;;) {
		uint32_t found = state->gate->await(BRENVIX_WORK);
		if (found & BRENVIX_STOP) {
			break;
		}
		if (state->size) {
			own = copy_over(own, state->handed, state->size, state->warm);
			state->handed = own;
		}
		state->gate->raise(BRENVIX_RETURNED);
	}
	if (own) {
		munmap(own, state->size);
	}
	return nullptr;
}

static long long elapsed_ns(brenvix_clock::time_point start)
{
	return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(brenvix_clock::now() - start).count());
}

/* Nanoseconds of count round trips, each moving the payload when there is
 * one (then count times the tenth percentile of them); own is the caller's
 * buffer. */
static long long round_trips(floor_state &state, char *&own, long count)
{
	auto start = brenvix_clock::now();
	std::vector<long long> each;
	if (state.size) {
		each.reserve(static_cast<size_t>(count));
	}
	for (long i = 0; i < count; i++) {
		auto one = brenvix_clock::now();
		state.handed = own;
		state.gate->raise(BRENVIX_RUN);
		state.gate->await(BRENVIX_RETURNED);
		if (state.size) {
			own = copy_over(own, state.handed, state.size, state.warm);
			each.push_back(elapsed_ns(one));
		}
	}
	if (each.empty()) {
		return elapsed_ns(start);
	}
	auto tenth = each.begin() + static_cast<long>(each.size() / 10);
	std::nth_element(each.begin(), tenth, each.end());
	return *tenth * count;
}

static bool pin(pthread_t thread, int cpu)
{
	cpu_set_t set;
	CPU_ZERO(&set);
	CPU_SET(cpu, &set);
	return pthread_setaffinity_np(thread, sizeof set, &set) == 0;
}

/* Pins this thread and the serving one to the fastest pair, in a trial of
 * two round trips each, of five of the CPUs allowed, from the turn-th on. */
static void pin_fastest_pair(floor_state &state, char *&own, pthread_t server, const cpu_set_t &allowed, int turn)
{
	int all[CPU_SETSIZE];
	int count = 0;
	for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
		if (CPU_ISSET(cpu, &allowed)) {
			all[count++] = cpu;
		}
	}
	if (count < 2) {
		return;
	}
	int cpus[5];
	int chosen = count < 5 ? count : 5;
	for (int i = 0; i < chosen; i++) {
		cpus[i] = all[(turn + i) % count];
	}
	long long best = -1;
	int best_a = -1, best_b = -1;
	for (int a = 0; a < chosen; a++) {
		for (int b = 0; b < chosen; b++) {
			if (a == b || !pin(pthread_self(), cpus[a]) || !pin(server, cpus[b])) {
				continue;
			}
			long long ns = round_trips(state, own, 2);
			if (best < 0 || ns < best) {
				best = ns, best_a = cpus[a], best_b = cpus[b];
			}
		}
	}
	if (best_a >= 0) {
		pin(pthread_self(), best_a);
		pin(server, best_b);
	}
}

int main(int argc, char **argv)
{
	const char *mode = argc > 1 ? argv[1] : "gate";
	size_t size = 0;
	bool warm = strcmp(mode, "copy") == 0;
	handoff *gate;
	if (warm || strcmp(mode, "copy-fresh") == 0) {
		long long bytes = argc > 2 ? strtoll(argv[2], nullptr, 10) : 0;
		if (bytes <= 0) {
			fprintf(stderr, "gate_floor: copy needs a size in bytes\n");
			return 2;
		}
		size = static_cast<size_t>(bytes);
		gate = new gate_handoff;
	} else if (strcmp(mode, "spin") == 0) {
		gate = new spin_handoff;
	} else if (strcmp(mode, "unlocked-signal") == 0) {
		gate = new unlocked_signal_handoff;
	} else if (strcmp(mode, "gate") == 0) {
		gate = new gate_handoff;
	} else {
		fprintf(stderr, "gate_floor: no mode %s (gate, unlocked-signal, spin, copy, copy-fresh)\n", mode);
		return 2;
	}
	auto *blocking = dynamic_cast<gate_handoff *>(gate);
	if (blocking && !blocking->gate) {
		fprintf(stderr, "gate_floor: cannot create a gate\n");
		return 1;
	}
	floor_state state{gate, size, warm};
	char *own = nullptr;
	if (size) {
		own = copy_over(nullptr, std::string(size, 'x').data(), size, warm);
	}
	pthread_t thread;
	if (pthread_create(&thread, nullptr, serve, &state) != 0) {
		fprintf(stderr, "gate_floor: cannot create a thread\n");
		return 1;
	}
	cpu_set_t allowed;
	bool pinning = size && sched_getaffinity(0, sizeof allowed, &allowed) == 0;
	char line[64];
	for (int turn = 0; fgets(line, sizeof line, stdin); turn++) {
		long count = strtol(line, nullptr, 10);
		if (count <= 0) {
			break;
		}
		if (pinning) {
			pin_fastest_pair(state, own, thread, allowed, turn);
		}
		printf("%lld\n", round_trips(state, own, count));
		fflush(stdout);
	}
	gate->raise(BRENVIX_STOP);
	pthread_join(thread, nullptr);
	if (own) {
		munmap(own, size);
	}
	delete gate;
	return 0;
}
