/* The record behind every runtime: its states, its jobs and their queue. */
#ifndef BRENVIX_RUNTIME_H
#define BRENVIX_RUNTIME_H

#include "compat.h"
#include "gate/gate.h"
#include "failure/failure.h"
#include "held/held.h"
#include "output/spool.h"
#include "worker/process.h"

#include <atomic>

struct brenvix_inherited;
struct brenvix_pool;
struct brenvix_runtime;

/* The worker keeps its copies of the last functions it ran, for their next
 * jobs. The owner holds each one's code, so that while it is kept the
 * code's address names that code alone. */
constexpr uint32_t BRENVIX_KEPT = 8;

struct brenvix_kept_code {
	zend_op_array held;    /* the owner's hold on the code; held.opcodes null when free */
	uint32_t flags;        /* the function's, which its copy follows */
	uint64_t used;         /* the job that ran it last */
	uint64_t made;         /* the job that brought this code: a copy made of another is stale */
};

/* The owner's view of a runtime; only the owner changes it. */
enum brenvix_runtime_state : uint8_t {
	BRENVIX_NEVER_STARTED,   /* made, its constructor has not started a worker */
	BRENVIX_RUNNING,         /* its worker takes jobs */
	BRENVIX_BROKEN,          /* it has no gate, or its worker is gone with it */
	BRENVIX_CLOSED,          /* its worker has run every job it was given and is joined */
};

/* A job's life. The owner makes it queued and may make a queued one
 * cancelled, under the gate's mutex; the worker makes it running as it
 * takes it and done once it has left everything the owner reads. A running
 * job the owner cancels stays running until the worker is done with it,
 * and is marked apart (brenvix_job.stopped). */
enum brenvix_job_state : uint8_t {
	BRENVIX_JOB_QUEUED,
	BRENVIX_JOB_RUNNING,
	BRENVIX_JOB_DONE,
	BRENVIX_JOB_CANCELLED,
};

/* One job, in persistent memory. The owner makes it and frees it. A job
 * of enter() is waited for: it borrows the closure and the arguments of
 * the waiting caller, and leaves its result in the worker's request. A
 * job of run() owns everything the worker reads of it: a hold on the
 * code, which nothing changes while it is held, and persistent copies of
 * the static and bound variables and of the arguments; its result is a
 * persistent copy and its output is kept in it. What it holds for the
 * caller is counted in the caller's holder. */
struct brenvix_job {
	brenvix_job *next;            /* in the queue, under the gate's mutex */
	brenvix_job *prev;
	brenvix_gate *home;           /* whose mutex guards its state, and which hears it end */
	brenvix_runtime *taker;       /* the worker's runtime that took it, under that mutex */
	struct brenvix_waiter *waiter;  /* its owner thread's, told as it ends */
	brenvix_runtime *record;      /* the runtime or pool it was given to, which counts it settled */
	bool counted;                 /* under the home's mutex: settled, in record->settled */
	bool collected;               /* under the home's mutex: its value was given, or its future went */
	brenvix_job *later;           /* the owner's: the next job in its list */
	uint32_t refs;                /* the owner's: its future's and its list's */
	std::atomic<uint8_t> state;
	std::atomic<bool> stopped;    /* cancelled while running: written by the owner under the gate's mutex */
	bool waited;
	bool written;                 /* the owner's: its output is written */
	bool failed;                  /* the worker's, read once done */
	uint32_t kept_slot;           /* the worker's kept copy that runs it */
	uint64_t kept_made;           /* its slot's code as given (brenvix_kept_code.made) */
	zend_function *entry;         /* waited: the closure's function */
	zend_op_array held;           /* run(): the owner's hold on the code */
	HashTable *statics;           /* run(): the variables' copy, or null */
	zval argv;                    /* borrowed or persistent; or undefined */
	zval result;                  /* run(): persistent, or undefined */
	size_t result_size;           /* about the bytes its request copy takes */
	brenvix_holder *holder;       /* run(): the caller's, which counts held bytes for it */
	size_t held_bytes;            /* counted in it: written by the owner until submitted, by the worker while it runs */
	brenvix_failure failure;      /* why it failed */
	brenvix_spool output;         /* run(): what it wrote */
	bool output_flush;            /* it flushed */
};

struct brenvix_runtime {
	pthread_t thread;
	void *parent;          /* the owner thread's interpreter context */
	void *child;           /* the worker's interpreter context */
	brenvix_gate *gate;
	brenvix_runtime_state state;
	uint64_t jobs;
	brenvix_kept_code kept[BRENVIX_KEPT];
	brenvix_job *queue;    /* jobs to run, oldest first, under the gate's mutex */
	brenvix_job *queue_last;
	brenvix_job *listed;   /* the owner's: its jobs whose output is not written, oldest first */
	brenvix_job *listed_last;
	brenvix_job *entered;  /* the owner's: enter()'s job, while enter() has it */
	zval retval;           /* a waited job's result in the worker's request, or undefined */
	size_t retval_size;    /* about the bytes its copy takes, as the worker measured it */
	zval configuration;    /* persistent, as the worker applies it; the worker's once started */
	brenvix_failure bootstrap;  /* why the bootstrap failed at start, written before STARTED */
	brenvix_inherited *inherited;  /* persistent, of the owner's state; the worker's once started */
	struct brenvix_output *output;  /* what the worker wrote, for the owner to write */
	bool writing;          /* the owner writes it: the runtime is unusable meanwhile */
	unsigned generation;   /* the forks behind the process that made it */
	brenvix_process_node *node;   /* its worker in the process's list, once started */
	brenvix_runtime *earlier;     /* the owner thread's running runtimes */
	brenvix_runtime *later;
	/* A pool's record (front) takes jobs and keeps code as a runtime does,
	 * and has no worker: its members take its jobs from its queue. */
	brenvix_pool *pool;           /* the pool of a member, or of the pool's record */
	bool front;
	/* events(): a pipe readable while settled > 0, both under the gate's mutex */
	uint32_t settled;             /* jobs of run() settled whose futures are not collected */
	bool events_made;
	int events_read;
	int events_write;
	zend_object std;
};

static inline brenvix_runtime *brenvix_runtime_from(zend_object *object)
{
	return reinterpret_cast<brenvix_runtime *>(reinterpret_cast<char *>(object) - XtOffsetOf(brenvix_runtime, std));
}

/* Made before a fork that made this process: its worker stayed behind. */
static inline bool brenvix_left_behind(const brenvix_runtime *runtime)
{
	return runtime->generation != brenvix_process_generation();
}

/* Can the owner hand it a job? Not once its bootstrap failed after a bailout. */
static inline bool brenvix_runtime_usable(const brenvix_runtime *runtime)
{
	return runtime->state == BRENVIX_RUNNING && !runtime->writing && !brenvix_left_behind(runtime)
		&& !brenvix_gate_test(runtime->gate, BRENVIX_UNLOADED);
}

/* In the constructor, once the worker has started: false, with the worker
 * joined and "brenvix bootstrap failed" thrown, when its bootstrap failed. */
bool brenvix_runtime_bootstrapped(brenvix_runtime *runtime);

/* --- in the owner --------------------------------------------------------- */

/* A new job, referred to once (by its maker), listed by none. */
brenvix_job *brenvix_job_create(bool waited);
void brenvix_job_release(brenvix_job *job);
/* A job's state, as the owner may read it while the worker runs */
uint8_t brenvix_job_state(const brenvix_runtime *runtime, const brenvix_job *job);
/* Lists and queues a job, which the worker may take at once. */
void brenvix_job_submit(brenvix_runtime *runtime, brenvix_job *job);
/* Waits until the worker is done with it; a job of enter() has its output
 * handed over meanwhile, after what the jobs before it wrote. With a
 * deadline (CLOCK_MONOTONIC), false once it passed with the job not done. */
bool brenvix_job_await(brenvix_runtime *runtime, brenvix_job *job, const struct timespec *deadline = nullptr);
/* Writes what the listed jobs up to this one wrote, in their order, and
 * lets go of them; with null, of every listed job that is done. */
void brenvix_jobs_write(brenvix_runtime *runtime, const brenvix_job *upto);
/* Takes a queued job out of the queue, letting go of what it holds, or
 * has the worker stop a running one: true when it will never complete.
 * Never waits for the worker; costs the same whatever the queue holds. */
bool brenvix_job_cancel(brenvix_runtime *runtime, brenvix_job *job);
/* Cancelled, queued or running: its value is "brenvix job cancelled". The
 * owner alone marks a job stopped; its state is read as brenvix_job_state
 * reads it. */
static inline bool brenvix_job_cancelled(const brenvix_runtime *runtime, const brenvix_job *job)
{
	return job->stopped.load(std::memory_order_relaxed)
		|| brenvix_job_state(runtime, job) == BRENVIX_JOB_CANCELLED;
}
/* A job of run()'s future gave its value (or its failure), or went: it
 * no longer counts as settled for events(). */
void brenvix_job_collect(brenvix_runtime *runtime, brenvix_job *job);
/* A new readable stream of the runtime's or pool's events pipe, made at
 * the first call; false, with an exception thrown, when it cannot be. */
bool brenvix_events_stream(brenvix_runtime *runtime, zval *return_value);
/* As the record is freed, its worker joined */
void brenvix_events_release(brenvix_runtime *runtime);

/* Once the worker is joined, or gone: lets go of every listed job, with
 * their output written when write is true. */
void brenvix_jobs_forget(brenvix_runtime *runtime, bool write);

/* An optional time-out argument (null: none, else seconds, 0 or more) in
 * *seconds, negative for none; false, with an exception thrown, when the
 * value is not one. */
bool brenvix_timeout_of(zval *given, double *seconds);

/* The class brenvix\Future and run() */
extern zend_class_entry *brenvix_future_ce;
void brenvix_future_startup();
void brenvix_run(brenvix_runtime *runtime, zend_execute_data *execute_data, zval *return_value);

/* One for each owner thread: every worker that ends a job of the thread's
 * tells it, while the thread waits in Future::select(), so that the
 * thread waits for jobs of any runtime or pool at once, whatever their
 * number. */
struct brenvix_waiter {
	pthread_mutex_t mutex;
	pthread_cond_t cond;
	uint64_t ended;                /* under the mutex: jobs told of */
	std::atomic<bool> waiting;     /* the owner is in a wait */
	unsigned generation;           /* the forks behind the process that made it */
};

/* The calling owner thread's waiter, made at its first use; null when it
 * cannot be made. */
brenvix_waiter *brenvix_waiter_own();
/* As the owner's request ends, once every worker is joined */
void brenvix_waiter_request_shutdown();

/* Under the gate's mutex: takes a queued job out of its queue */
void brenvix_queue_unlink(brenvix_runtime *runtime, brenvix_job *job);

/* --- in the worker -------------------------------------------------------- */

/* The next job, oldest first, of its own queue or its pool's; null once
 * the owner stops it and none is left. stopping: the stop was seen, false
 * at first. */
brenvix_job *brenvix_job_take(brenvix_runtime *runtime, brenvix_gate *gate, bool *stopping);
/* The worker is done with the job and never reads or writes it again;
 * true when the owner cancelled it while it ran. */
bool brenvix_job_finish(brenvix_job *job);
/* Has the owner cancelled the running job? Read under its home's mutex. */
bool brenvix_job_stopping(const brenvix_job *job);

#endif
