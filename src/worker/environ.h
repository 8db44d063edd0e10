/* What a worker has of the process's environment, locale, umask, working
 * directory and the CLI's streams: views of its own, or refusals. */
#ifndef BRENVIX_ENVIRON_H
#define BRENVIX_ENVIRON_H

#include "compat.h"

struct brenvix_runtime;

/* Persistent, made by the owner at construction and the worker's once
 * started: what the worker starts from. */
struct brenvix_inherited {
	char cwd[MAXPATHLEN];  /* the owner's working directory, or "" */
	bool std_streams;      /* the owner's script has STDIN, STDOUT and STDERR */
	void *locale;          /* the worker's start locale, which its thread's data refers to besides */
};

/* Module start-up: the engine's handlers the worker's own stand for. */
void brenvix_environ_module_startup();

/* In the owner: nullptr when out of memory, and then the worker starts as
 * a thread of the engine does. */
brenvix_inherited *brenvix_environ_capture();
void brenvix_environ_release(brenvix_inherited *inherited);

/* Within the worker: at its start, after each request's start-up, at each
 * request's shutdown, and at its end. */
void brenvix_environ_start(brenvix_runtime *runtime);
void brenvix_environ_request_opened();
void brenvix_environ_request_shutdown();
void brenvix_environ_stop();

#endif
