/*
 * Runs a script's jobs on several runtimes behind one brenvix\Pool object. A job given to run()
 * joins the queue of the pool's front, and a member's worker takes it out in brenvix_pool_take(),
 * all under the mutex of the front's gate. A pool stays on its thread's list from construction
 * until it is closed or freed, so the end of the request can close what the script left open.
 * Closing waits for the jobs first and stops the members after, since only a member can run what
 * is queued.
 */
#include "pool/pool.h"
#include "module/module.h"
#include "output/output.h"
#include "submit/submit.h"

zend_class_entry *brenvix_pool_ce;
static zend_object_handlers brenvix_pool_handlers;

/* The most runtimes one pool makes */
constexpr zend_long BRENVIX_POOL_MOST = 1024;

/* the owner thread's open pools, newest first */
static thread_local brenvix_pool *brenvix_pools_open;

static brenvix_pool *brenvix_pool_from(zend_object *object)
{
	// The object sits inside the record and not at its start, so the way back is to subtract its
	// offset. The handlers' offset set at startup must name the same field.
	return reinterpret_cast<brenvix_pool *>(reinterpret_cast<char *>(object) - XtOffsetOf(brenvix_pool, front.std));
}

static void brenvix_pool_enlist(brenvix_pool *pool)
{
	pool->earlier = nullptr;
	pool->later = brenvix_pools_open;
	if (pool->later) {
		pool->later->earlier = pool;
	}
	brenvix_pools_open = pool;
}

// Harmless for a pool that is not listed: with both links null and another pool at the head,
// nothing changes.
static void brenvix_pool_delist(brenvix_pool *pool)
{
	if (pool->earlier) {
		pool->earlier->later = pool->later;
	} else if (brenvix_pools_open == pool) {
		brenvix_pools_open = pool->later;
	}
	if (pool->later) {
		pool->later->earlier = pool->earlier;
	}
	pool->earlier = pool->later = nullptr;
}

/* --- the members' side ------------------------------------------------------- */

void brenvix_pool_signal(brenvix_pool *pool)
{
	// One job needs one member, so a signal is enough. If every member is busy the signal is lost
	// without harm, because each looks at the queue before it waits.
	pthread_cond_signal(&pool->work);
}

void brenvix_pool_wake(brenvix_runtime *member)
{
	if (!member->pool || member->front) {
		return;
	}
	brenvix_gate *gate = member->pool->front.gate;
	brenvix_gate_lock(gate);
	// All members wait on the same condition. A signal could wake one whose own stop is not
	// raised; it would go back to waiting while the stopped one slept on.
	pthread_cond_broadcast(&member->pool->work);
	brenvix_gate_unlock(gate);
}

/* The member's stop bit is raised before the broadcast, under the mutex
 * this waits with: it is seen before the wait or wakes it. A stopped
 * member runs what is queued still: the pool's close lets the queue
 * empty first. */
brenvix_job *brenvix_pool_take(brenvix_runtime *member)
{
	brenvix_pool *pool = member->pool;
	brenvix_runtime *front = &pool->front;
	brenvix_gate *gate = front->gate;

	brenvix_gate_lock(gate);
	for (;;) {
		if (brenvix_job *job = front->queue) {
			brenvix_queue_unlink(front, job);
			// Set before the job counts as running, under the same mutex: brenvix_job_cancel()
			// interrupts the taker's thread as soon as it reads that state.
			job->taker = member;
			job->state.store(BRENVIX_JOB_RUNNING, std::memory_order_release);
			brenvix_gate_unlock(gate);
			return job;
		}
		if (brenvix_gate_test(member->gate, BRENVIX_STOP)) {
			brenvix_gate_unlock(gate);
			return nullptr;
		}
		// The wait gives up the mutex and holds it again on return. Waking promises nothing, as
		// another member may have taken the job, so the loop looks at queue and stop afresh.
		pthread_cond_wait(&pool->work, &gate->mutex);
	}
}

/* --- the owner's side --------------------------------------------------------- */

static zend_object *brenvix_pool_create(zend_class_entry *ce)
{
	// Zeroed, with room after the record for the properties that the engine keeps behind the
	// object; this is why front has to be the last field.
	auto *pool = static_cast<brenvix_pool *>(
		ecalloc(1, sizeof(brenvix_pool) + zend_object_properties_size(ce)));
	brenvix_runtime *front = &pool->front;

	zend_object_std_init(&front->std, ce);
	front->std.handlers = &brenvix_pool_handlers;
	front->gate = brenvix_gate_create();
	// A failure is only noted here, and the constructor throws for it. The condition is
	// initialized only if the gate exists, and work_made later tells whether it may be destroyed.
	pool->work_made = front->gate && pthread_cond_init(&pool->work, nullptr) == 0;
	front->state = pool->work_made ? BRENVIX_NEVER_STARTED : BRENVIX_BROKEN;
	front->parent = ts_resource_ex(0, nullptr);
	front->generation = brenvix_process_generation();
	front->pool = pool;
	front->front = true;
	ZVAL_UNDEF(&front->retval);
	ZVAL_UNDEF(&front->configuration);
	return &front->std;
}

/* What is queued runs on every member; then the members stop one at a
 * time, so that their requests do not end at once, and every job's output
 * is written in the order of the jobs: the futures give their values still. */
static void brenvix_pool_closing(brenvix_pool *pool)
{
	brenvix_runtime *front = &pool->front;

	// Taken off first, so that a bailout further down cannot bring
	// brenvix_pools_request_shutdown() back to this same pool again and again.
	brenvix_pool_delist(pool);
	for (brenvix_job *job = front->listed; job; job = job->later) {
		// Without a member nothing would ever end a job, so there is no waiting at size 0. A
		// cancelled job has no result to wait for.
		if (pool->size > 0 && !brenvix_job_cancelled(front, job)) {
			brenvix_job_await(front, job);
		}
	}
	for (uint32_t i = 0; i < pool->size; i++) {
		brenvix_runtime *member = brenvix_runtime_from(pool->members[i]);
		if (member->state == BRENVIX_RUNNING && !brenvix_left_behind(member)) {
			brenvix_runtime_closing(member);
		}
	}
	// From here on brenvix_job_state() reads without the mutex, so this comes after the members
	// are closed.
	front->state = BRENVIX_CLOSED;
	brenvix_jobs_forget(front, true);
	brenvix_kept_release(front);
}

static void brenvix_pool_members_release(brenvix_pool *pool)
{
	zend_object **members = pool->members;
	uint32_t size = pool->size;

	// Emptied before the first release, so that whatever a release sets off finds a pool with no
	// members and not an array of objects already let go of.
	pool->members = nullptr;
	pool->size = 0;
	for (uint32_t i = 0; i < size; i++) {
		OBJ_RELEASE(members[i]);
	}
	efree(members);
}

static void brenvix_pool_free(zend_object *object)
{
	brenvix_pool *pool = brenvix_pool_from(object);
	brenvix_runtime *front = &pool->front;
	bool behind = brenvix_left_behind(front);

	if (behind) {
		brenvix_pool_delist(pool);
	} else if (front->state == BRENVIX_RUNNING) {
		brenvix_pool_closing(pool);
	}
	front->state = BRENVIX_BROKEN;
	if (pool->members) {
		brenvix_pool_members_release(pool);
	}
	// After a close the list is already empty. In a forked child the jobs are dropped without
	// writing their output.
	brenvix_jobs_forget(front, !behind);
	brenvix_kept_release(front);
	brenvix_events_release(front);
	/* a forked child's copy may have been held or waited on as it was made */
	if (pool->work_made && !behind) {
		pthread_cond_destroy(&pool->work);
	}
	if (behind) {
		brenvix_gate_abandon(front->gate);
	} else {
		brenvix_gate_free(front->gate);
	}
	front->gate = nullptr;
	zend_object_std_dtor(object);
}

static brenvix_pool *brenvix_pool_this(zend_execute_data *execute_data)
{
	return brenvix_pool_from(Z_OBJ(EX(This)));
}

/* A runtime of the pool's settings, made by its own constructor: false,
 * with its exception thrown, when it cannot be. */
static bool brenvix_pool_member(brenvix_pool *pool, zval *settings, zend_object **made)
{
	zval member, retval;
	object_init_ex(&member, brenvix_runtime_ce);
	brenvix_runtime *runtime = brenvix_runtime_from(Z_OBJ(member));
	// Has to precede the constructor: brenvix_job_take() chooses between the pool's queue and the
	// runtime's own by this field.
	runtime->pool = pool;

	zend_fcall_info fci = empty_fcall_info;
	zend_fcall_info_cache fcc;
	fci.size = sizeof(fci);
	ZVAL_UNDEF(&fci.function_name);
	fci.retval = &retval;
	fci.params = settings;
	fci.param_count = 1;
	fci.object = Z_OBJ(member);
	brenvix_fcc_init(&fcc, brenvix_runtime_ce->constructor);
	fcc.object = Z_OBJ(member);
	fcc.called_scope = brenvix_runtime_ce;
	ZVAL_UNDEF(&retval);
	zend_call_function(&fci, &fcc);
	zval_ptr_dtor(&retval);
	if (EG(exception) || runtime->state != BRENVIX_RUNNING) {
		zval_ptr_dtor(&member);
		return false;
	}
	*made = Z_OBJ(member);
	// The object's one reference now belongs to the caller's slot, hence no release of the local
	// value on this path.
	return true;
}

static PHP_METHOD(Pool, __construct)
{
	brenvix_pool *pool = brenvix_pool_this(execute_data);
	brenvix_runtime *front = &pool->front;
	zend_long size = 0;
	zval *settings = nullptr;

	if (brenvix_left_behind(front)) {
		brenvix_throw("brenvix unusable");
		return;
	}
	if (!pool->work_made) {
		brenvix_throw("cannot create brenvix gate");
		return;
	}
	if (front->state != BRENVIX_NEVER_STARTED || pool->members) {
		brenvix_throw("brenvix already constructed");
		return;
	}
	if (zend_parse_parameters_ex(ZEND_PARSE_PARAMS_QUIET, ZEND_NUM_ARGS(), "l|a", &size, &settings) != SUCCESS) {
		brenvix_throw("size, or size and settings array expected");
		return;
	}
	if (size < 1 || size > BRENVIX_POOL_MOST) {
		zend_throw_exception_ex(brenvix_exception_ce, 0, "pool size must be from 1 to %d", static_cast<int>(BRENVIX_POOL_MOST));
		return;
	}
	if (BRENVIX_G(in_worker)) {
		brenvix_throw("brenvixes cannot create brenvixes");
		return;
	}
	zval empty;
	array_init(&empty);
	pool->members = static_cast<zend_object **>(ecalloc(static_cast<size_t>(size), sizeof(zend_object *)));
	/* the members made so far are closed with the pool should one fail */
	front->state = BRENVIX_RUNNING;
	// Listed before any member exists: should a bailout cut the loop short, the end of the request
	// still finds the pool and closes the members counted so far.
	brenvix_pool_enlist(pool);
	for (zend_long i = 0; i < size; i++) {
		// The slot is chosen by the count of members made, which grows only on success. If the
		// third of 4 fails, size is 2 and the close stops members 0 and 1.
		if (!brenvix_pool_member(pool, settings ? settings : &empty, &pool->members[pool->size])) {
			brenvix_pool_closing(pool);
			front->state = BRENVIX_BROKEN;
			break;
		}
		pool->size++;
	}
	zval_ptr_dtor(&empty);
}

static PHP_METHOD(Pool, run)
{
	// The future keeps a reference to the front's object, which is the pool's own, so a pool lives
	// as long as any future of its jobs.
	brenvix_run(&brenvix_pool_this(execute_data)->front, execute_data, return_value);
}

static PHP_METHOD(Pool, events)
{
	brenvix_runtime *front = &brenvix_pool_this(execute_data)->front;

	if (!brenvix_runtime_usable(front)) {
		brenvix_throw("brenvix unusable");
		return;
	}
	// Jobs submitted through the front have it as their record, whichever member runs them, so one
	// stream serves the whole pool.
	brenvix_events_stream(front, return_value);
}

static PHP_METHOD(Pool, close)
{
	brenvix_pool *pool = brenvix_pool_this(execute_data);

	if (!brenvix_runtime_usable(&pool->front)) {
		brenvix_throw("brenvix unusable");
		return;
	}
	brenvix_pool_closing(pool);
	RETURN_NULL();
}

/* A bailout while the pool closes leaves it closed as far as it got. */
static void brenvix_pool_close_at_end(brenvix_pool *pool)
{
	// The bailout is caught here so that the loop over the open pools goes on to the next one.
	zend_try {
		brenvix_pool_closing(pool);
	} zend_end_try();
}

void brenvix_pools_request_shutdown()
{
	// Each turn takes the head off the list, either directly or as the first step of closing, so
	// the loop ends.
	while (brenvix_pool *pool = brenvix_pools_open) {
		if (brenvix_left_behind(&pool->front) || pool->front.state != BRENVIX_RUNNING) {
			brenvix_pool_delist(pool);
			continue;
		}
		pool->front.writing = false;
		brenvix_pool_close_at_end(pool);
	}
}

ZEND_BEGIN_ARG_INFO_EX(brenvix_pool_construct, 0, 0, 1)
	ZEND_ARG_TYPE_INFO(0, size, IS_LONG, 0)
	BRENVIX_ARG_ARRAY(settings)
ZEND_END_ARG_INFO()

BRENVIX_BEGIN_RETURNS_OBJECT(brenvix_pool_run, 1, brenvix\\Future)
	BRENVIX_ARG_CLOSURE(job)
	BRENVIX_ARG_ARRAY(args)
ZEND_END_ARG_INFO()

BRENVIX_BEGIN_RETURNS_VOID(brenvix_pool_close)
	BRENVIX_ARGS_IGNORED()
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_INFO_EX(brenvix_pool_events, 0, 0, 0)
	BRENVIX_ARGS_IGNORED()
ZEND_END_ARG_INFO()

static const zend_function_entry brenvix_pool_methods[] = {
	PHP_ME(Pool, __construct, brenvix_pool_construct, ZEND_ACC_PUBLIC)
	PHP_ME(Pool, run, brenvix_pool_run, ZEND_ACC_PUBLIC)
	PHP_ME(Pool, close, brenvix_pool_close, ZEND_ACC_PUBLIC)
	PHP_ME(Pool, events, brenvix_pool_events, ZEND_ACC_PUBLIC)
	PHP_FE_END
};

void brenvix_pool_startup()
{
	memcpy(&brenvix_pool_handlers, zend_get_std_object_handlers(), sizeof(zend_object_handlers));
	// Tells the engine where the allocation begins, which it needs to free the whole record once
	// free_obj has run.
	brenvix_pool_handlers.offset = XtOffsetOf(brenvix_pool, front.std);
	brenvix_pool_handlers.free_obj = brenvix_pool_free;
	// Without this handler the engine refuses to clone; a copy would share the gate, the members
	// and the list links.
	brenvix_pool_handlers.clone_obj = nullptr;

	zend_class_entry ce;
	INIT_CLASS_ENTRY(ce, "brenvix\\Pool", brenvix_pool_methods);
	brenvix_pool_ce = zend_register_internal_class(&ce);
	brenvix_pool_ce->create_object = brenvix_pool_create;
	brenvix_pool_ce->ce_flags |= ZEND_ACC_FINAL;
	brenvix_class_not_serializable(brenvix_pool_ce);
	brenvix_methods_check_own_arguments(brenvix_pool_ce, true);
}
