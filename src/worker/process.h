/* What a worker shares with the whole process: its signals and its forks. */
#ifndef BRENVIX_PROCESS_H
#define BRENVIX_PROCESS_H

#include <pthread.h>
#include <csignal>

struct brenvix_process_node;

/* Module start-up: the fork handlers. */
void brenvix_process_startup();

/* The signals a worker keeps blocked: all but those its own faults raise. */
void brenvix_worker_signals(sigset_t *set);

/* pthread_create() for a worker, which starts with every signal blocked. */
int brenvix_thread_create(pthread_t *thread, void *(*body)(void *), void *arg);

/* In the owner: a started worker's context joins the process's list, with
 * the persistent block it was handed (or nullptr), and leaves it once joined. */
brenvix_process_node *brenvix_process_enlist(void *context, void *configuration, void *inherited);
void brenvix_process_delist(brenvix_process_node *node);

/* Counts the forks that made this process; a runtime keeps the count of
 * the process that made it. */
unsigned brenvix_process_generation();

#endif
