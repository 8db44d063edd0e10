#include "held/held.h"

#include <new>

/* one request at a time runs on a thread */
static thread_local brenvix_holder *brenvix_current_holder;

brenvix_holder *brenvix_holder_current()
{
	if (!brenvix_current_holder) {
		auto *holder = static_cast<brenvix_holder *>(pemalloc(sizeof(brenvix_holder), 1));
		new (&holder->bytes) std::atomic<size_t>(0);
		new (&holder->refs) std::atomic<uint32_t>(1);
		new (&holder->limit) std::atomic<size_t>(static_cast<size_t>(PG(memory_limit)));
		brenvix_current_holder = holder;
	}
	return brenvix_current_holder;
}

static void brenvix_holder_release(brenvix_holder *holder)
{
	if (holder->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		pefree(holder, 1);
	}
}

bool brenvix_hold(brenvix_holder *holder, size_t bytes)
{
	size_t limit = static_cast<size_t>(PG(memory_limit));
	size_t held = holder->bytes.load(std::memory_order_relaxed);
	size_t used = zend_memory_usage(false);

	/* no limit is -1, the largest size */
	if (bytes > limit || held > limit - bytes || used > limit - bytes - held) {
		return false;
	}
	holder->bytes.fetch_add(bytes, std::memory_order_relaxed);
	holder->refs.fetch_add(1, std::memory_order_relaxed);
	holder->limit.store(limit, std::memory_order_relaxed);
	return true;
}

bool brenvix_hold_more(brenvix_holder *holder, size_t bytes)
{
	size_t limit = holder->limit.load(std::memory_order_relaxed);
	size_t held = holder->bytes.load(std::memory_order_relaxed);

	do {
		if (bytes > limit || held > limit - bytes) {
			return false;
		}
	} while (!holder->bytes.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
	return true;
}

void brenvix_hold_less(brenvix_holder *holder, size_t bytes)
{
	holder->bytes.fetch_sub(bytes, std::memory_order_relaxed);
}

void brenvix_unhold(brenvix_holder *holder, size_t bytes)
{
	holder->bytes.fetch_sub(bytes, std::memory_order_relaxed);
	brenvix_holder_release(holder);
}

size_t brenvix_held()
{
	return brenvix_current_holder ? brenvix_current_holder->bytes.load(std::memory_order_relaxed) : 0;
}

void brenvix_holder_request_shutdown()
{
	if (brenvix_holder *holder = brenvix_current_holder) {
		brenvix_current_holder = nullptr;
		brenvix_holder_release(holder);
	}
}
