// The gate between a runtime's owner thread and its worker.
#include "gate/gate.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace {

struct GateDeleter {
	void operator()(brenvix_gate *gate) const { brenvix_gate_free(gate); }
};
using Gate = std::unique_ptr<brenvix_gate, GateDeleter>;

Gate make_gate()
{
	Gate gate(brenvix_gate_create());
	EXPECT_NE(gate, nullptr);
	return gate;
}

constexpr uint32_t ALL = ~0u;

// Whether the kernel has the thread asleep. A waiter does nothing but call
// await, and nothing else holds the gate's mutex, so a sleeping waiter is
// one inside pthread_cond_wait.
bool sleeping(pid_t tid)
{
	std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
	std::string line;
	std::getline(stat, line);
	std::string::size_type end = line.rfind(')');
	return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// Calls brenvix_gate_await on another thread, or brenvix_gate_await_until
// where a deadline is given.
class Waiter {
public:
	Waiter(brenvix_gate *gate, uint32_t mask, const struct timespec *deadline = nullptr)
		: thread_([this, gate, mask, deadline] {
			  tid_.store(static_cast<pid_t>(syscall(SYS_gettid)));
			  result_ = deadline ? brenvix_gate_await_until(gate, mask, deadline) : brenvix_gate_await(gate, mask);
			  done_.store(true);
		  })
	{
	}
	~Waiter()
	{
		if (thread_.joinable()) {
			thread_.join();
		}
	}
	bool done() const { return done_.load(); }

	// Returns once the waiter sleeps in its wait, or has returned.
	void wait_until_blocked() const
	{
		while (!done()) {
			pid_t tid = tid_.load();
			if (tid && sleeping(tid)) {
				return;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}

	int32_t join()
	{
		thread_.join();
		return result_;
	}

private:
	int32_t result_ = 0;
	std::atomic<pid_t> tid_{0};
	std::atomic<bool> done_{false};
	std::thread thread_;
};

TEST(Gate, StartsEmpty)
{
	Gate gate = make_gate();
	EXPECT_EQ(brenvix_gate_test(gate.get(), ALL), 0u);
	ASSERT_EQ(brenvix_gate_lock(gate.get()), 0);
	brenvix_gate_unlock(gate.get());
}

TEST(Gate, TestReadsWithoutConsuming)
{
	Gate gate = make_gate();
	brenvix_gate_raise(gate.get(), BRENVIX_RUN | BRENVIX_FAILED);
	EXPECT_EQ(brenvix_gate_test(gate.get(), BRENVIX_RUN), BRENVIX_RUN);
	EXPECT_EQ(brenvix_gate_test(gate.get(), BRENVIX_DEAD), BRENVIX_FAILED);
	EXPECT_EQ(brenvix_gate_test(gate.get(), BRENVIX_STARTED | BRENVIX_STOP), 0u);
	EXPECT_EQ(brenvix_gate_test(gate.get(), ALL), BRENVIX_RUN | BRENVIX_FAILED);
}

TEST(Gate, ClearDropsOnlyTheGivenBits)
{
	Gate gate = make_gate();
	brenvix_gate_raise(gate.get(), BRENVIX_STARTED | BRENVIX_RUN | BRENVIX_RETURNED);
	brenvix_gate_clear(gate.get(), BRENVIX_STARTED | BRENVIX_RUN | BRENVIX_JOINED);
	EXPECT_EQ(brenvix_gate_test(gate.get(), ALL), BRENVIX_RETURNED);
	brenvix_gate_clear(gate.get(), BRENVIX_RETURNED);
	EXPECT_EQ(brenvix_gate_test(gate.get(), ALL), 0u);
}

// Bits already raised when await is called: it returns at once with the
// bits of its mask that it found, and clears exactly those.
struct Consumption {
	const char *name;
	uint32_t raised;
	uint32_t mask;
	uint32_t returned;
	uint32_t left;
};

class GateConsumption : public ::testing::TestWithParam<Consumption> {};

TEST_P(GateConsumption, AwaitReturnsAndClearsTheBitsFound)
{
	const Consumption &c = GetParam();
	for (bool one_call : {true, false}) {
		SCOPED_TRACE(one_call ? "raised in one call" : "raised bit by bit");
		Gate gate = make_gate();
		if (one_call) {
			brenvix_gate_raise(gate.get(), c.raised);
		} else {
			for (uint32_t bit = 1; bit; bit <<= 1) {
				if (c.raised & bit) {
					brenvix_gate_raise(gate.get(), bit);
				}
			}
		}
		EXPECT_EQ(brenvix_gate_await(gate.get(), c.mask), static_cast<int32_t>(c.returned));
		EXPECT_EQ(brenvix_gate_test(gate.get(), ALL), c.left);
	}
}

INSTANTIATE_TEST_SUITE_P(Gate, GateConsumption, ::testing::Values(
	Consumption{"OneBit", BRENVIX_RUN, BRENVIX_RUN, BRENVIX_RUN, 0},
	Consumption{"OthersStay", BRENVIX_RUN | BRENVIX_RETURNED | BRENVIX_FAILED, BRENVIX_RUN,
		BRENVIX_RUN, BRENVIX_RETURNED | BRENVIX_FAILED},
	Consumption{"SeveralOfTheMask", BRENVIX_STARTED | BRENVIX_RUN | BRENVIX_RETURNED,
		BRENVIX_RUN | BRENVIX_RETURNED | BRENVIX_JOINED, BRENVIX_RUN | BRENVIX_RETURNED, BRENVIX_STARTED},
	Consumption{"PartOfTheMask", BRENVIX_FAILED, BRENVIX_UNUSABLE, BRENVIX_FAILED, 0},
	Consumption{"WorkWithStop", BRENVIX_RUN | BRENVIX_STOP, BRENVIX_WORK, BRENVIX_WORK, 0},
	Consumption{"StopAlreadyRaised", BRENVIX_STOP | BRENVIX_STARTED, BRENVIX_WORK, BRENVIX_STOP, BRENVIX_STARTED},
	Consumption{"StoppedAlreadyRaised", BRENVIX_STOPPED, BRENVIX_STOPPED, BRENVIX_STOPPED, 0}),
	[](const ::testing::TestParamInfo<Consumption> &info) { return std::string(info.param.name); });

TEST(Gate, WaiterReturnsWhenItsBitIsRaised)
{
	Gate gate = make_gate();
	Waiter waiter(gate.get(), BRENVIX_RUN);
	waiter.wait_until_blocked();
	brenvix_gate_raise(gate.get(), BRENVIX_RUN);
	EXPECT_EQ(waiter.join(), static_cast<int32_t>(BRENVIX_RUN));
	EXPECT_EQ(brenvix_gate_test(gate.get(), ALL), 0u);
}

// Bits raised together, under one hold of the mutex, reach the waiter
// together: it returns all of them that its mask names.
TEST(Gate, WaiterGetsEveryBitRaisedWhileItSleeps)
{
	for (bool held : {false, true}) {
		SCOPED_TRACE(held ? "raise_held under the lock" : "one raise");
		Gate gate = make_gate();
		Waiter waiter(gate.get(), BRENVIX_RUN | BRENVIX_RETURNED);
		waiter.wait_until_blocked();
		if (held) {
			ASSERT_EQ(brenvix_gate_lock(gate.get()), 0);
			brenvix_gate_raise_held(gate.get(), BRENVIX_RUN);
			brenvix_gate_raise_held(gate.get(), BRENVIX_STARTED);
			brenvix_gate_raise_held(gate.get(), BRENVIX_RETURNED);
			brenvix_gate_unlock(gate.get());
		} else {
			brenvix_gate_raise(gate.get(), BRENVIX_RUN | BRENVIX_STARTED | BRENVIX_RETURNED);
		}
		EXPECT_EQ(waiter.join(), static_cast<int32_t>(BRENVIX_RUN | BRENVIX_RETURNED));
		EXPECT_EQ(brenvix_gate_test(gate.get(), ALL), BRENVIX_STARTED);
	}
}

// A stop bit raised while a waiter sleeps ends its wait with -1, even when
// a bit of its mask comes with it; nothing is consumed.
struct Halt {
	const char *name;
	uint32_t mask;
	uint32_t raised;
};

class GateHalt : public ::testing::TestWithParam<Halt> {};

TEST_P(GateHalt, EndsTheWaitWithMinusOne)
{
	const Halt &c = GetParam();
	Gate gate = make_gate();
	Waiter waiter(gate.get(), c.mask);
	waiter.wait_until_blocked();
	brenvix_gate_raise(gate.get(), c.raised);
	EXPECT_EQ(waiter.join(), -1);
	EXPECT_EQ(brenvix_gate_test(gate.get(), ALL), c.raised);
}

INSTANTIATE_TEST_SUITE_P(Gate, GateHalt, ::testing::Values(
	Halt{"Stop", BRENVIX_RETURNED, BRENVIX_STOP},
	Halt{"Stopped", BRENVIX_RETURNED, BRENVIX_STOPPED},
	Halt{"StopInTheMask", BRENVIX_WORK, BRENVIX_STOP},
	Halt{"StoppedInTheMask", BRENVIX_STOPPED, BRENVIX_STOPPED},
	Halt{"StopWithTheAwaitedBit", BRENVIX_RUN, BRENVIX_RUN | BRENVIX_STOP},
	Halt{"StoppedWithTheAwaitedBit", BRENVIX_RETURNED, BRENVIX_RETURNED | BRENVIX_STOPPED}),
	[](const ::testing::TestParamInfo<Halt> &info) { return std::string(info.param.name); });

// A change that does not touch the waiter's mask wakes it; it goes back to
// waiting and returns only the bit it waits for once that comes.
struct Disturbance {
	const char *name;
	std::function<void(brenvix_gate *)> act;
	uint32_t left;
};

class GateDisturbance : public ::testing::TestWithParam<Disturbance> {};

TEST_P(GateDisturbance, WaiterKeepsWaitingForItsBit)
{
	const Disturbance &c = GetParam();
	Gate gate = make_gate();
	Waiter waiter(gate.get(), BRENVIX_RUN);
	waiter.wait_until_blocked();
	c.act(gate.get());
	// Give the wake-up time to arrive; the checks below hold whether or
	// not it has.
	std::this_thread::sleep_for(std::chrono::milliseconds(10));
	waiter.wait_until_blocked();
	EXPECT_FALSE(waiter.done());
	brenvix_gate_raise(gate.get(), BRENVIX_RUN);
	EXPECT_EQ(waiter.join(), static_cast<int32_t>(BRENVIX_RUN));
	EXPECT_EQ(brenvix_gate_test(gate.get(), ALL), c.left);
}

INSTANTIATE_TEST_SUITE_P(Gate, GateDisturbance, ::testing::Values(
	Disturbance{"RaiseOfAnotherBit", [](brenvix_gate *g) { brenvix_gate_raise(g, BRENVIX_RETURNED); },
		BRENVIX_RETURNED},
	Disturbance{"RaiseOfSeveralOtherBits", [](brenvix_gate *g) {
			brenvix_gate_raise(g, BRENVIX_STARTED);
			brenvix_gate_raise(g, BRENVIX_JOINED | BRENVIX_FAILED);
		}, BRENVIX_STARTED | BRENVIX_JOINED | BRENVIX_FAILED},
	Disturbance{"ClearOfAnotherBit", [](brenvix_gate *g) {
			brenvix_gate_raise(g, BRENVIX_FAILED);
			brenvix_gate_clear(g, BRENVIX_FAILED);
		}, 0},
	Disturbance{"ClearOfTheAwaitedBit", [](brenvix_gate *g) { brenvix_gate_clear(g, BRENVIX_RUN); }, 0}),
	[](const ::testing::TestParamInfo<Disturbance> &info) { return std::string(info.param.name); });

// The timed wait: 0 once the deadline passed with nothing of its mask
// raised, the bits found otherwise, consumed as await consumes them.
double monotonic_seconds()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(Gate, TimedWaitEndsAtItsDeadline)
{
	Gate gate = make_gate();
	brenvix_gate_raise(gate.get(), BRENVIX_STARTED);
	for (double seconds : {0.0, 0.05, 0.2}) {
		SCOPED_TRACE(seconds);
		double start = monotonic_seconds();
		struct timespec deadline = brenvix_gate_deadline(seconds);
		EXPECT_EQ(brenvix_gate_await_until(gate.get(), BRENVIX_RETURNED, &deadline), 0);
		double waited = monotonic_seconds() - start;
		EXPECT_GE(waited, seconds);
		EXPECT_LT(waited, seconds + 1.0);
		EXPECT_EQ(brenvix_gate_test(gate.get(), ALL), BRENVIX_STARTED);
	}
}

TEST(Gate, TimedWaitTakesBitsRaisedBeforeOrDuring)
{
	Gate gate = make_gate();
	brenvix_gate_raise(gate.get(), BRENVIX_RETURNED | BRENVIX_STARTED);
	struct timespec now = brenvix_gate_deadline(0);
	EXPECT_EQ(brenvix_gate_await_until(gate.get(), BRENVIX_RETURNED, &now), static_cast<int32_t>(BRENVIX_RETURNED));
	EXPECT_EQ(brenvix_gate_test(gate.get(), ALL), BRENVIX_STARTED);

	std::thread raiser([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		brenvix_gate_raise(gate.get(), BRENVIX_RETURNED);
	});
	struct timespec later = brenvix_gate_deadline(30);
	double start = monotonic_seconds();
	EXPECT_EQ(brenvix_gate_await_until(gate.get(), BRENVIX_RETURNED, &later), static_cast<int32_t>(BRENVIX_RETURNED));
	EXPECT_LT(monotonic_seconds() - start, 10.0);
	raiser.join();
}

// The stop comes while the timed wait sleeps (a thread that only slept
// 20 ms first could raise it, on a loaded machine, before the wait began)
TEST(Gate, TimedWaitEndsOnAStop)
{
	Gate gate = make_gate();
	struct timespec later = brenvix_gate_deadline(30);
	Waiter waiter(gate.get(), BRENVIX_RETURNED, &later);
	waiter.wait_until_blocked();
	brenvix_gate_raise(gate.get(), BRENVIX_STOP);
	EXPECT_EQ(waiter.join(), -1);
}

// A deadline far ahead is the largest time there is, never one in the past.
TEST(Gate, DeadlineOfAnyLength)
{
	struct timespec now = brenvix_gate_deadline(0);
	struct timespec half = brenvix_gate_deadline(0.5);
	struct timespec far = brenvix_gate_deadline(1e300);
	EXPECT_GE(now.tv_nsec, 0);
	EXPECT_LT(half.tv_nsec, 1000000000);
	double gap = static_cast<double>(half.tv_sec - now.tv_sec) + static_cast<double>(half.tv_nsec - now.tv_nsec) / 1e9;
	EXPECT_GE(gap, 0.5);
	EXPECT_LT(gap, 0.6);
	EXPECT_EQ(far.tv_sec, std::numeric_limits<time_t>::max());
}

// The owner's and the worker's use of a gate: jobs handed over one at a
// time, then a stop. No hand-over may be lost or doubled.
TEST(Gate, HandsJobsOverAndStops)
{
	constexpr int jobs = 2000;
	Gate gate = make_gate();
	int ran = 0;
	std::atomic<int> busy{0};

	std::thread worker([&] {
		brenvix_gate_raise(gate.get(), BRENVIX_STARTED);
		for (;;) {
			int32_t bits = brenvix_gate_await(gate.get(), BRENVIX_WORK);
			if (bits < 0 || (bits & BRENVIX_STOP)) {
				break;
			}
			EXPECT_EQ(bits, static_cast<int32_t>(BRENVIX_RUN));
			EXPECT_EQ(busy.fetch_add(1), 0);
			++ran;
			busy.fetch_sub(1);
			brenvix_gate_raise(gate.get(), BRENVIX_RETURNED);
		}
		brenvix_gate_raise(gate.get(), BRENVIX_STOPPED);
	});

	ASSERT_EQ(brenvix_gate_await(gate.get(), BRENVIX_STARTED), static_cast<int32_t>(BRENVIX_STARTED));
	for (int i = 0; i < jobs; ++i) {
		brenvix_gate_raise(gate.get(), BRENVIX_RUN);
		ASSERT_EQ(brenvix_gate_await(gate.get(), BRENVIX_RETURNED), static_cast<int32_t>(BRENVIX_RETURNED));
		EXPECT_EQ(busy.load(), 0);
	}
	brenvix_gate_raise(gate.get(), BRENVIX_STOP);
	// STOPPED either was there already (and is consumed) or ends the wait.
	int32_t stopped = brenvix_gate_await(gate.get(), BRENVIX_STOPPED);
	EXPECT_TRUE(stopped == -1 || stopped == static_cast<int32_t>(BRENVIX_STOPPED)) << stopped;
	worker.join();

	EXPECT_EQ(ran, jobs);
	EXPECT_EQ(brenvix_gate_test(gate.get(), BRENVIX_RUN | BRENVIX_RETURNED), 0u);
}

} // namespace
