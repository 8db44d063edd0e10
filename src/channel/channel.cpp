#include "channel/channel.h"
#include "module/module.h"
#include "copy/copy.h"
#include "gate/gate.h"
#include "held/held.h"
#include "worker/process.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <sched.h>
#include <unistd.h>

/* One value in a channel: a persistent copy, counted against the sender's
 * request until it is received or the channel goes. */
struct brenvix_channel_item {
	brenvix_channel_item *next;
	uint64_t number;            /* the channel's count of values sent, as it was sent */
	zval value;
	size_t bytes;
	brenvix_holder *holder;
};

/* The record. Everything but refs is read and written under the mutex.
 * refs counts the objects of every thread and the marks of persistent
 * copies; waiting counts the threads blocked in it, receiving those of
 * them in recv(): once every holder waits, nothing can wake them. An
 * unbuffered sender waits until its value is taken, and the receiver that
 * takes it counts it as no longer waiting. */
struct brenvix_channel {
	pthread_mutex_t mutex;
	pthread_cond_t cond;
	std::atomic<uint32_t> refs;
	std::atomic<uint32_t> changes;   /* counts every change a waiter may wait for */
	uint32_t waiting;
	uint32_t receiving;
	uint32_t count;
	uint64_t sent;
	zend_long capacity;
	brenvix_channel_item *head;
	brenvix_channel_item *tail;
	bool closed;                /* by close(): what is left is received still */
	bool dead;                  /* its request ended: every call fails */
	unsigned generation;        /* the forks behind the process that made it */
	void *context;              /* the thread whose request made it */
	brenvix_channel *earlier;   /* every channel of the process, under brenvix_channels_mutex */
	brenvix_channel *later;
};

struct brenvix_channel_object {
	brenvix_channel *channel;
	zend_object std;
};

static_assert(offsetof(brenvix_channel_object, std) == sizeof(void *), "brenvix_channel_of reads the record before the object");

zend_class_entry *brenvix_channel_ce;
static zend_object_handlers brenvix_channel_handlers;

static pthread_mutex_t brenvix_channels_mutex = PTHREAD_MUTEX_INITIALIZER;
static brenvix_channel *brenvix_channels;

/* A waiting thread looks at its job's interrupt this often */
constexpr long BRENVIX_CHANNEL_SLICE_NS = 20 * 1000 * 1000;

/* Before it first sleeps, a waiter watches the record's changes a while,
 * with the mutex free: a hand-over mostly completes within microseconds,
 * while sleeping and waking cost system calls on either side. It spins
 * only where the other thread can run meanwhile, then yields. */
constexpr unsigned BRENVIX_CHANNEL_SPINS = 64;
constexpr unsigned BRENVIX_CHANNEL_YIELDS = 128;
static const bool brenvix_channel_spinning = sysconf(_SC_NPROCESSORS_ONLN) > 1;

static void brenvix_channel_changed(brenvix_channel *channel)
{
	channel->changes.fetch_add(1, std::memory_order_release);
	pthread_cond_broadcast(&channel->cond);
}

static void brenvix_channel_spin(brenvix_channel *channel)
{
	uint32_t seen = channel->changes.load(std::memory_order_relaxed);
	pthread_mutex_unlock(&channel->mutex);
	for (unsigned i = 0; i < BRENVIX_CHANNEL_SPINS + BRENVIX_CHANNEL_YIELDS; i++) {
		if (channel->changes.load(std::memory_order_acquire) != seen) {
			break;
		}
		if (i < BRENVIX_CHANNEL_SPINS) {
#if defined(__x86_64__) || defined(__i386__)
			__builtin_ia32_pause();
#elif defined(__aarch64__)
			__asm__ __volatile__("yield");
#endif
		} else {
			sched_yield();
		}
	}
	pthread_mutex_lock(&channel->mutex);
}

static brenvix_channel_object *brenvix_channel_object_from(zend_object *object)
{
	return reinterpret_cast<brenvix_channel_object *>(reinterpret_cast<char *>(object) - XtOffsetOf(brenvix_channel_object, std));
}

static bool brenvix_channel_inherited(const brenvix_channel *channel)
{
	return channel->generation != brenvix_process_generation();
}

/* --- the record ------------------------------------------------------------- */

static brenvix_channel *brenvix_channel_create(zend_long capacity)
{
	auto *channel = static_cast<brenvix_channel *>(pecalloc(1, sizeof(brenvix_channel), 1));
	pthread_condattr_t attr;

	if (pthread_condattr_init(&attr) != 0) {
		pefree(channel, 1);
		return nullptr;
	}
	bool failed = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) != 0
		|| pthread_cond_init(&channel->cond, &attr) != 0;
	pthread_condattr_destroy(&attr);
	if (failed) {
		pefree(channel, 1);
		return nullptr;
	}
	if (pthread_mutex_init(&channel->mutex, nullptr) != 0) {
		pthread_cond_destroy(&channel->cond);
		pefree(channel, 1);
		return nullptr;
	}
	new (&channel->refs) std::atomic<uint32_t>(1);
	new (&channel->changes) std::atomic<uint32_t>(0);
	channel->capacity = capacity;
	channel->generation = brenvix_process_generation();
	channel->context = ts_resource_ex(0, nullptr);

	pthread_mutex_lock(&brenvix_channels_mutex);
	channel->later = brenvix_channels;
	if (channel->later) {
		channel->later->earlier = channel;
	}
	brenvix_channels = channel;
	pthread_mutex_unlock(&brenvix_channels_mutex);
	return channel;
}

static void brenvix_item_free(brenvix_channel_item *item)
{
	brenvix_release_persistent(&item->value);
	brenvix_unhold(item->holder, item->bytes);
	pefree(item, 1);
}

/* Under brenvix_channels_mutex */
static void brenvix_channel_unlist(brenvix_channel *channel)
{
	if (channel->earlier) {
		channel->earlier->later = channel->later;
	} else {
		brenvix_channels = channel->later;
	}
	if (channel->later) {
		channel->later->earlier = channel->earlier;
	}
}

static void brenvix_channel_free(brenvix_channel *channel)
{
	while (brenvix_channel_item *item = channel->head) {
		channel->head = item->next;
		brenvix_item_free(item);
	}
	pthread_cond_destroy(&channel->cond);
	pthread_mutex_destroy(&channel->mutex);
	pefree(channel, 1);
}

static void brenvix_channel_addref(brenvix_channel *channel)
{
	channel->refs.fetch_add(1, std::memory_order_relaxed);
}

/* Under the record's mutex, so that a waiter sees the count it judges by
 * change; and under the list's, so that the thread that frees the record
 * comes after every other thread's last use of its mutex, by a lock that
 * outlives it. */
void brenvix_channel_release(brenvix_channel *channel)
{
	/* a forked child's record may have its mutex held by a thread gone */
	if (brenvix_channel_inherited(channel)) {
		return;
	}
	pthread_mutex_lock(&brenvix_channels_mutex);
	pthread_mutex_lock(&channel->mutex);
	bool last = channel->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
	if (channel->waiting) {
		brenvix_channel_changed(channel);
	}
	pthread_mutex_unlock(&channel->mutex);
	if (last) {
		brenvix_channel_unlist(channel);
	}
	pthread_mutex_unlock(&brenvix_channels_mutex);
	if (last) {
		brenvix_channel_free(channel);
	}
}

void brenvix_channels_request_shutdown(void *context)
{
	pthread_mutex_lock(&brenvix_channels_mutex);
	for (brenvix_channel *channel = brenvix_channels; channel; channel = channel->later) {
		if (channel->context != context || brenvix_channel_inherited(channel)) {
			continue;
		}
		pthread_mutex_lock(&channel->mutex);
		channel->dead = true;
		channel->context = nullptr;
		brenvix_channel_changed(channel);
		pthread_mutex_unlock(&channel->mutex);
	}
	pthread_mutex_unlock(&brenvix_channels_mutex);
}


/* --- carriers: the channels of persistent copies ------------------------------ */

struct brenvix_carrier {
	brenvix_carrier *next;
	const HashTable *copy;
	uint32_t count;
	uint32_t capacity;
	brenvix_channel *channels[1];
};

static pthread_mutex_t brenvix_carriers_mutex = PTHREAD_MUTEX_INITIALIZER;
static brenvix_carrier *brenvix_carriers;
static std::atomic<uint32_t> brenvix_carried;

/* Both lists are held across a fork: the child finds them whole. */
static void brenvix_channels_prepare()
{
	pthread_mutex_lock(&brenvix_channels_mutex);
	pthread_mutex_lock(&brenvix_carriers_mutex);
}

static void brenvix_channels_after()
{
	pthread_mutex_unlock(&brenvix_carriers_mutex);
	pthread_mutex_unlock(&brenvix_channels_mutex);
}

brenvix_carrier *brenvix_carrier_create(uint32_t channels)
{
	size_t size = XtOffsetOf(brenvix_carrier, channels) + sizeof(brenvix_channel *) * channels;
	auto *carrier = static_cast<brenvix_carrier *>(pecalloc(1, size, 1));
	carrier->capacity = channels;
	return carrier;
}

void brenvix_carrier_add(brenvix_carrier *carrier, brenvix_channel *channel)
{
	ZEND_ASSERT(carrier->count < carrier->capacity);
	carrier->channels[carrier->count++] = channel;
}

void brenvix_carrier_attach(brenvix_carrier *carrier, const HashTable *copy)
{
	carrier->copy = copy;
	pthread_mutex_lock(&brenvix_carriers_mutex);
	carrier->next = brenvix_carriers;
	brenvix_carriers = carrier;
	brenvix_carried.fetch_add(1, std::memory_order_relaxed);
	pthread_mutex_unlock(&brenvix_carriers_mutex);
}

void brenvix_carriers_release(const HashTable *copy)
{
	if (brenvix_carried.load(std::memory_order_relaxed) == 0) {
		return;
	}
	brenvix_carrier *found = nullptr;
	pthread_mutex_lock(&brenvix_carriers_mutex);
	for (brenvix_carrier **at = &brenvix_carriers; *at; at = &(*at)->next) {
		if ((*at)->copy == copy) {
			found = *at;
			*at = found->next;
			brenvix_carried.fetch_sub(1, std::memory_order_relaxed);
			break;
		}
	}
	pthread_mutex_unlock(&brenvix_carriers_mutex);
	if (found) {
		for (uint32_t i = 0; i < found->count; i++) {
			brenvix_channel_release(found->channels[i]);
		}
		pefree(found, 1);
	}
}

void brenvix_channel_mark(zval *dest, brenvix_channel *channel)
{
	brenvix_channel_addref(channel);
	ZVAL_PTR(dest, channel);
}

/* --- the objects -------------------------------------------------------------- */

static zend_object *brenvix_channel_new(zend_class_entry *ce)
{
	auto *object = static_cast<brenvix_channel_object *>(
		ecalloc(1, sizeof(brenvix_channel_object) + zend_object_properties_size(ce)));

	zend_object_std_init(&object->std, ce);
	object->std.handlers = &brenvix_channel_handlers;
	return &object->std;
}

void brenvix_channel_make_object(zval *dest, brenvix_channel *channel)
{
	zend_object *object = brenvix_channel_new(brenvix_channel_ce);
	brenvix_channel_addref(channel);
	brenvix_channel_object_from(object)->channel = channel;
	ZVAL_OBJ(dest, object);
}

static void brenvix_channel_object_free(zend_object *object)
{
	brenvix_channel_object *own = brenvix_channel_object_from(object);
	if (brenvix_channel *channel = own->channel) {
		own->channel = nullptr;
		brenvix_channel_release(channel);
	}
	zend_object_std_dtor(object);
}

/* --- waiting ------------------------------------------------------------------- */

enum brenvix_waited : uint8_t { BRENVIX_READY, BRENVIX_LATE, BRENVIX_HOPELESS, BRENVIX_INTERRUPTED, BRENVIX_TIMED_OUT };

static bool brenvix_interrupted()
{
#if PHP_VERSION_ID >= 80200
	return zend_atomic_bool_load_ex(&EG(vm_interrupt));
#else
	return EG(vm_interrupt);
#endif
}

/* Under the mutex, until ready() holds; hopeless() when nothing can make
 * it hold. A job waits in slices: its runtime's cancel and time limit
 * raise the engine's interrupt, which ends the wait. */
template <typename Ready, typename Hopeless>
static brenvix_waited brenvix_channel_wait(brenvix_channel *channel, const struct timespec *deadline,
	Ready ready, Hopeless hopeless)
{
	brenvix_waited waited;
	bool spun = !brenvix_channel_spinning;

	for (;;) {
		if (ready()) {
			waited = BRENVIX_READY;
			break;
		}
		if (channel->dead || hopeless()) {
			waited = BRENVIX_HOPELESS;
			break;
		}
		if (brenvix_interrupted()) {
			waited = brenvix_timed_out() ? BRENVIX_TIMED_OUT : BRENVIX_INTERRUPTED;
			break;
		}
		if (!spun) {
			spun = true;
			brenvix_channel_spin(channel);
			continue;
		}
		struct timespec now, until;
		clock_gettime(CLOCK_MONOTONIC, &now);
		if (deadline && (now.tv_sec > deadline->tv_sec
				|| (now.tv_sec == deadline->tv_sec && now.tv_nsec >= deadline->tv_nsec))) {
			waited = BRENVIX_LATE;
			break;
		}
		until = now;
		until.tv_nsec += BRENVIX_CHANNEL_SLICE_NS;
		if (until.tv_nsec >= 1000000000) {
			until.tv_sec++;
			until.tv_nsec -= 1000000000;
		}
		if (deadline && (until.tv_sec > deadline->tv_sec
				|| (until.tv_sec == deadline->tv_sec && until.tv_nsec > deadline->tv_nsec))) {
			until = *deadline;
		}
		pthread_cond_timedwait(&channel->cond, &channel->mutex, &until);
	}
	return waited;
}

/* Every holder but those waiting: none left means nobody can wake them. */
static bool brenvix_channel_forsaken(const brenvix_channel *channel)
{
	return channel->refs.load(std::memory_order_relaxed) <= channel->waiting;
}

/* An interrupt that is not the job's time limit: the engine's interrupt
 * function runs now, which ends a cancelled job; otherwise the call goes on. */
static void brenvix_channel_interrupt()
{
#if PHP_VERSION_ID >= 80200
	zend_atomic_bool_store_ex(&EG(vm_interrupt), false);
#else
	EG(vm_interrupt) = 0;
#endif
	if (zend_interrupt_function) {
		zend_interrupt_function(EG(current_execute_data));
	}
}

/* Throws why a wait ended without its value. */
static void brenvix_channel_failed(brenvix_waited waited)
{
	if (waited == BRENVIX_LATE || waited == BRENVIX_TIMED_OUT) {
		brenvix_throw("brenvix timed out");
	} else {
		brenvix_throw("brenvix channel closed");
	}
}

/* --- the methods ---------------------------------------------------------------- */

static brenvix_channel *brenvix_channel_this(zend_execute_data *execute_data)
{
	brenvix_channel *channel = brenvix_channel_object_from(Z_OBJ(EX(This)))->channel;
	if (!channel || brenvix_channel_inherited(channel)) {
		brenvix_throw("brenvix unusable");
		return nullptr;
	}
	return channel;
}

static PHP_METHOD(Channel, __construct)
{
	brenvix_channel_object *own = brenvix_channel_object_from(Z_OBJ(EX(This)));
	zval *given = nullptr;

	if (own->channel) {
		brenvix_throw("brenvix already constructed");
		return;
	}
	if (zend_parse_parameters_ex(ZEND_PARSE_PARAMS_QUIET, ZEND_NUM_ARGS(), "|z", &given) != SUCCESS
		|| (given && Z_TYPE_P(given) != IS_LONG)) {
		brenvix_throw("optional capacity expected");
		return;
	}
	zend_long capacity = given ? Z_LVAL_P(given) : 0;
	if (capacity < 0 || capacity > UINT32_MAX) {
		brenvix_throw("capacity must be 0 or more");
		return;
	}
	own->channel = brenvix_channel_create(capacity);
	if (!own->channel) {
		brenvix_throw("cannot create brenvix channel");
	}
}

/* The value sent as number, still queued; null once received. */
static brenvix_channel_item *brenvix_channel_holds(const brenvix_channel *channel, uint64_t number)
{
	for (brenvix_channel_item *at = channel->head; at; at = at->next) {
		if (at->number == number) {
			return at;
		}
	}
	return nullptr;
}

static void brenvix_channel_unlink(brenvix_channel *channel, brenvix_channel_item *item)
{
	brenvix_channel_item **at = &channel->head;
	brenvix_channel_item *before = nullptr;
	while (*at != item) {
		before = *at;
		at = &(*at)->next;
	}
	*at = item->next;
	if (channel->tail == item) {
		channel->tail = before;
	}
	channel->count--;
}

static void brenvix_channel_append(brenvix_channel *channel, brenvix_channel_item *item)
{
	item->next = nullptr;
	if (channel->tail) {
		channel->tail->next = item;
	} else {
		channel->head = item;
	}
	channel->tail = item;
	channel->count++;
	item->number = ++channel->sent;
	brenvix_channel_changed(channel);
}

/* A persistent copy of the value, counted against this request: null,
 * with an Error thrown, for what cannot cross; past the memory limit the
 * request fails as its own allocation would. */
static brenvix_channel_item *brenvix_channel_item_of(zval *value)
{
	zval refused;
	if (!brenvix_check_sendable(value, &refused)) {
		brenvix_channel *inner = brenvix_channel_of(&refused);
		zend_throw_error(nullptr, "illegal variable (%s) sent through brenvix channel",
			inner ? "channel" : Z_TYPE(refused) == IS_ARRAY ? "recursion" : zend_get_type_by_const(Z_TYPE(refused)));
		return nullptr;
	}
	bool objects;
	size_t bytes = brenvix_copy_size(value, &objects) + sizeof(brenvix_channel_item);
	brenvix_holder *holder = brenvix_holder_current();
	if (!brenvix_hold(holder, bytes)) {
		zend_error_noreturn(E_ERROR, "Allowed memory size of " ZEND_LONG_FMT " bytes exhausted (tried to allocate %zu bytes)",
			PG(memory_limit), bytes);
	}
	auto *item = static_cast<brenvix_channel_item *>(pemalloc(sizeof(brenvix_channel_item), 1));
	item->next = nullptr;
	item->bytes = bytes;
	item->holder = holder;
	brenvix_copy_value(&item->value, value, 1);
	return item;
}

/* The channel of a call of send() or recv() and the call's deadline, if
 * it has one; null, with an exception thrown, when either is refused. */
static brenvix_channel *brenvix_channel_call(zend_execute_data *execute_data, zval *timeout,
	struct timespec *deadline, bool *limited)
{
	double seconds;
	if (!brenvix_timeout_of(timeout, &seconds)) {
		return nullptr;
	}
	brenvix_channel *channel = brenvix_channel_this(execute_data);
	*limited = seconds >= 0;
	*deadline = brenvix_gate_deadline(*limited ? seconds : 0);
	return channel;
}

static PHP_METHOD(Channel, send)
{
	zval *value;
	zval *timeout = nullptr;

	if (zend_parse_parameters_ex(ZEND_PARSE_PARAMS_QUIET, ZEND_NUM_ARGS(), "z|z", &value, &timeout) != SUCCESS) {
		brenvix_throw("value, or value and timeout expected");
		return;
	}
	struct timespec deadline;
	bool limited;
	brenvix_channel *channel = brenvix_channel_call(execute_data, timeout, &deadline, &limited);
	if (!channel) {
		return;
	}
	for (;;) {
		brenvix_channel_item *item = brenvix_channel_item_of(value);
		if (!item) {
			return;
		}
		pthread_mutex_lock(&channel->mutex);
		brenvix_waited waited;
		if (channel->closed || channel->dead) {
			waited = BRENVIX_HOPELESS;
		} else if (channel->capacity > 0) {
			/* buffered: waits for room, and leaves the value there */
			channel->waiting++;
			waited = brenvix_channel_wait(channel, limited ? &deadline : nullptr,
				[channel] { return channel->closed || channel->count < channel->capacity; },
				[channel] { return channel->receiving == 0 && brenvix_channel_forsaken(channel); });
			channel->waiting--;
			if (waited == BRENVIX_READY && channel->closed) {
				waited = BRENVIX_HOPELESS;
			}
			if (waited == BRENVIX_READY) {
				brenvix_channel_append(channel, item);
				item = nullptr;
			}
		} else {
			/* unbuffered: the value waits with its sender until received */
			brenvix_channel_append(channel, item);
			uint64_t number = item->number;
			channel->waiting++;
			waited = brenvix_channel_wait(channel, limited ? &deadline : nullptr,
				[channel, number] { return !brenvix_channel_holds(channel, number); },
				[channel] { return channel->closed || (channel->receiving == 0 && brenvix_channel_forsaken(channel)); });
			if (waited == BRENVIX_READY) {
				item = nullptr;
			} else if (brenvix_channel_holds(channel, number)) {
				channel->waiting--;
				brenvix_channel_unlink(channel, item);
			} else {
				/* received as the wait ended */
				waited = BRENVIX_READY;
				item = nullptr;
			}
		}
		pthread_mutex_unlock(&channel->mutex);
		if (item) {
			brenvix_item_free(item);
		}
		if (waited == BRENVIX_READY) {
			return;
		}
		if (waited != BRENVIX_INTERRUPTED) {
			brenvix_channel_failed(waited);
			return;
		}
		brenvix_channel_interrupt();
	}
}

static PHP_METHOD(Channel, recv)
{
	zval *timeout = nullptr;

	if (zend_parse_parameters_ex(ZEND_PARSE_PARAMS_QUIET, ZEND_NUM_ARGS(), "|z", &timeout) != SUCCESS) {
		brenvix_throw("optional timeout in seconds expected");
		return;
	}
	struct timespec deadline;
	bool limited;
	brenvix_channel *channel = brenvix_channel_call(execute_data, timeout, &deadline, &limited);
	if (!channel) {
		return;
	}
	brenvix_channel_item *item = nullptr;
	for (;;) {
		pthread_mutex_lock(&channel->mutex);
		channel->waiting++;
		channel->receiving++;
		brenvix_waited waited = brenvix_channel_wait(channel, limited ? &deadline : nullptr,
			[channel] { return channel->head != nullptr || channel->closed; },
			/* a sender waiting for room finds room, with nothing queued */
			[channel] { return channel->waiting == channel->receiving && brenvix_channel_forsaken(channel); });
		channel->waiting--;
		channel->receiving--;
		if (waited == BRENVIX_READY && !channel->head) {
			waited = BRENVIX_HOPELESS;
		}
		if (waited == BRENVIX_READY) {
			item = channel->head;
			brenvix_channel_unlink(channel, item);
			if (channel->capacity == 0) {
				/* its sender waits no more */
				channel->waiting--;
			}
			/* its sender, or one waiting for room */
			brenvix_channel_changed(channel);
		}
		pthread_mutex_unlock(&channel->mutex);
		if (waited == BRENVIX_READY) {
			break;
		}
		if (waited != BRENVIX_INTERRUPTED) {
			brenvix_channel_failed(waited);
			return;
		}
		brenvix_channel_interrupt();
	}
	/* the item is this call's: a bailout in the copy lets go of it too */
	volatile bool bailed = false;
	zend_try {
		brenvix_copy_value(return_value, &item->value, 0);
	} zend_catch {
		bailed = true;
	} zend_end_try();
	brenvix_item_free(item);
	if (bailed) {
		zend_bailout();
	}
}

static PHP_METHOD(Channel, close)
{
	brenvix_channel *channel = brenvix_channel_this(execute_data);
	if (!channel) {
		return;
	}
	pthread_mutex_lock(&channel->mutex);
	channel->closed = true;
	brenvix_channel_changed(channel);
	pthread_mutex_unlock(&channel->mutex);
}

ZEND_BEGIN_ARG_INFO_EX(brenvix_channel_construct, 0, 0, 0)
	ZEND_ARG_TYPE_INFO(0, capacity, IS_LONG, 0)
ZEND_END_ARG_INFO()

BRENVIX_BEGIN_RETURNS_VOID_TAKING(brenvix_channel_send, 1)
	ZEND_ARG_INFO(0, value)
	BRENVIX_ARG_SECONDS(timeout)
ZEND_END_ARG_INFO()

BRENVIX_BEGIN_RETURNS_ANY(brenvix_channel_recv, 0)
	BRENVIX_ARG_SECONDS(timeout)
ZEND_END_ARG_INFO()

BRENVIX_BEGIN_RETURNS_VOID(brenvix_channel_close)
	BRENVIX_ARGS_IGNORED()
ZEND_END_ARG_INFO()

static const zend_function_entry brenvix_channel_methods[] = {
	PHP_ME(Channel, __construct, brenvix_channel_construct, ZEND_ACC_PUBLIC)
	PHP_ME(Channel, send, brenvix_channel_send, ZEND_ACC_PUBLIC)
	PHP_ME(Channel, recv, brenvix_channel_recv, ZEND_ACC_PUBLIC)
	PHP_ME(Channel, close, brenvix_channel_close, ZEND_ACC_PUBLIC)
	PHP_FE_END
};

void brenvix_channel_startup()
{
	memcpy(&brenvix_channel_handlers, zend_get_std_object_handlers(), sizeof(zend_object_handlers));
	brenvix_channel_handlers.offset = XtOffsetOf(brenvix_channel_object, std);
	brenvix_channel_handlers.free_obj = brenvix_channel_object_free;
	brenvix_channel_handlers.clone_obj = nullptr;

	zend_class_entry ce;
	INIT_CLASS_ENTRY(ce, "brenvix\\Channel", brenvix_channel_methods);
	brenvix_channel_ce = zend_register_internal_class(&ce);
	brenvix_channel_ce->create_object = brenvix_channel_new;
	brenvix_channel_ce->ce_flags |= ZEND_ACC_FINAL;
	brenvix_class_not_serializable(brenvix_channel_ce);
	brenvix_methods_check_own_arguments(brenvix_channel_ce, true);
	pthread_atfork(brenvix_channels_prepare, brenvix_channels_after, brenvix_channels_after);
}

void brenvix_channel_shutdown()
{
	brenvix_methods_check_own_arguments(brenvix_channel_ce, false);
}
