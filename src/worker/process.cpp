#include "worker/process.h"
#include "compat.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

/* --- signals ------------------------------------------------------------------
 * Signals sent to the process go to a thread that does not block them:
 * a worker blocks them all, from its first instruction on, so they reach
 * the threads that asked for them, with the handlers those installed. */

void brenvix_worker_signals(sigset_t *set)
{
	static const int faults[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS };

	sigfillset(set);
	for (int signo : faults) {
		sigdelset(set, signo);
	}
}

int brenvix_thread_create(pthread_t *thread, void *(*body)(void *), void *arg)
{
	sigset_t all, previous;

	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &previous);
	int failed = pthread_create(thread, nullptr, body, arg);
	pthread_sigmask(SIG_SETMASK, &previous, nullptr);
	return failed;
}

/* --- forks --------------------------------------------------------------------
 * A forked child has the forking thread alone. Its runtimes made before the
 * fork have no worker: they are unusable, and freed without a stop or a
 * join. TSRM still lists the dead workers: a new thread of the child may
 * get a dead one's thread id, and so its context, and the engine's
 * shutdown would run their globals' destructors on requests that never
 * ended. So as the child starts, each dead worker's entry is made one
 * that no thread matches and that holds no globals; what it held is kept,
 * unfreed, as memory of the child. */

/* TSRM's record of a thread (tsrm_tls_entry of TSRM.c, the same in 7.1 and
 * 7.4), at which a thread's context points. */
struct brenvix_tsrm_entry {
	void **storage;
	int count;
	THREAD_T thread_id;
	brenvix_tsrm_entry *next;
};

struct brenvix_process_node {
	void *context;
	void *held[2];    /* the worker's persistent configuration and the owner's state it took, which its thread's data alone refers to */
	brenvix_process_node *prev, *next;
	void **storage;   /* a dead worker's globals, once its entry is emptied */
	void *entry;      /* a copy of its entry, and of the globals TSRM keeps in it */
};

static pthread_mutex_t brenvix_process_mutex = PTHREAD_MUTEX_INITIALIZER;
static brenvix_process_node *brenvix_process_live;   /* workers of this process */
static brenvix_process_node *brenvix_process_dead;   /* those a fork left behind */
static unsigned brenvix_generation;

unsigned brenvix_process_generation()
{
	return brenvix_generation;
}

static void brenvix_process_prepare()
{
	pthread_mutex_lock(&brenvix_process_mutex);
}

static void brenvix_process_parent()
{
	pthread_mutex_unlock(&brenvix_process_mutex);
}

static void brenvix_process_bury(brenvix_process_node *node)
{
	auto *entry = static_cast<brenvix_tsrm_entry *>(node->context);
	size_t size = malloc_usable_size(entry);

	node->entry = malloc(size);
	if (node->entry) {
		memcpy(node->entry, entry, size);
	}
	node->storage = entry->storage;
	entry->storage = nullptr;
	entry->count = 0;
	entry->thread_id = THREAD_T();
}

/* The child's one thread, still holding the mutex the fork was made under. */
static void brenvix_process_child()
{
	brenvix_generation++;
	while (brenvix_process_live) {
		brenvix_process_node *node = brenvix_process_live;
		brenvix_process_live = node->next;
		brenvix_process_bury(node);
		node->prev = nullptr;
		node->next = brenvix_process_dead;
		brenvix_process_dead = node;
	}
	pthread_mutex_unlock(&brenvix_process_mutex);
}

brenvix_process_node *brenvix_process_enlist(void *context, void *configuration, void *inherited)
{
	auto *node = static_cast<brenvix_process_node *>(calloc(1, sizeof(brenvix_process_node)));
	if (!node) {
		return nullptr;
	}
	node->context = context;
	node->held[0] = configuration;
	node->held[1] = inherited;
	pthread_mutex_lock(&brenvix_process_mutex);
	node->next = brenvix_process_live;
	if (node->next) {
		node->next->prev = node;
	}
	brenvix_process_live = node;
	pthread_mutex_unlock(&brenvix_process_mutex);
	return node;
}

/* Only for a node of this process's own workers. */
void brenvix_process_delist(brenvix_process_node *node)
{
	if (!node) {
		return;
	}
	pthread_mutex_lock(&brenvix_process_mutex);
	if (node->prev) {
		node->prev->next = node->next;
	} else {
		brenvix_process_live = node->next;
	}
	if (node->next) {
		node->next->prev = node->prev;
	}
	pthread_mutex_unlock(&brenvix_process_mutex);
	free(node);
}

/* glibc drops the handlers when the module is unloaded. */
void brenvix_process_startup()
{
	pthread_atfork(brenvix_process_prepare, brenvix_process_parent, brenvix_process_child);
}
