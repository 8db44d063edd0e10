/* Floor of a runtime's life: what the engine itself costs for a thread with
 * an interpreter context and a request of its own, with nothing of the
 * module. Built against a host's libphp.so (the embed SAPI, release hosts
 * of PHP 8):
 *
 *   thread_floor          reads a count N per line on stdin and answers with
 *                         the nanoseconds that N threads took, one after
 *                         another, to be made (ts_resource(0), a request
 *                         started), reported ready to the main thread, told
 *                         to stop and joined (the request ended,
 *                         ts_free_thread()); a line of 0 ends it
 *   thread_floor rss N    opens N such threads at once and prints the KiB of
 *                         resident memory each added, as JSON
 */
#include <sapi/embed/php_embed.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct floor_thread {
	pthread_t id;
	pthread_mutex_t mutex;
	pthread_cond_t cond;
	int ready;
	int stop;
};

static void *floor_main(void *arg)
{
	struct floor_thread *t = arg;

	ts_resource(0);
	SG(options) |= SAPI_OPTION_NO_CHDIR;
	php_request_startup();
	pthread_mutex_lock(&t->mutex);
	t->ready = 1;
	pthread_cond_signal(&t->cond);
	while (!t->stop) {
		pthread_cond_wait(&t->cond, &t->mutex);
	}
	pthread_mutex_unlock(&t->mutex);
	php_request_shutdown(NULL);
	ts_free_thread();
	return NULL;
}

static void floor_open(struct floor_thread *t)
{
	memset(t, 0, sizeof *t);
	pthread_mutex_init(&t->mutex, NULL);
	pthread_cond_init(&t->cond, NULL);
	if (pthread_create(&t->id, NULL, floor_main, t) != 0) {
		fprintf(stderr, "thread_floor: cannot create a thread\n");
		exit(1);
	}
	pthread_mutex_lock(&t->mutex);
	while (!t->ready) {
		pthread_cond_wait(&t->cond, &t->mutex);
	}
	pthread_mutex_unlock(&t->mutex);
}

static void floor_close(struct floor_thread *t)
{
	pthread_mutex_lock(&t->mutex);
	t->stop = 1;
	pthread_cond_signal(&t->cond);
	pthread_mutex_unlock(&t->mutex);
	pthread_join(t->id, NULL);
	pthread_cond_destroy(&t->cond);
	pthread_mutex_destroy(&t->mutex);
}

static long rss_kib(void)
{
	char line[256];
	long kib = -1;
	FILE *status = fopen("/proc/self/status", "r");

	while (status && fgets(line, sizeof line, status)) {
		if (sscanf(line, "VmRSS: %ld", &kib) == 1) {
			break;
		}
	}
	if (status) {
		fclose(status);
	}
	return kib;
}

static long long now_ns(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long) ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(int argc, char **argv)
{
	struct floor_thread one;
	int rss = argc > 2 && strcmp(argv[1], "rss") == 0;

	php_embed_module.php_ini_ignore = 1;
	if (php_embed_init(0, NULL) == FAILURE) {
		fprintf(stderr, "thread_floor: the engine does not start\n");
		return 1;
	}
	/* the first thread sets up what every later one shares */
	floor_open(&one);
	floor_close(&one);
	if (rss) {
		long count = atol(argv[2]);
		struct floor_thread *threads = calloc((size_t) count, sizeof *threads);
		long before = rss_kib();
		for (long i = 0; i < count; i++) {
			floor_open(&threads[i]);
		}
		long after = rss_kib();
		for (long i = 0; i < count; i++) {
			floor_close(&threads[i]);
		}
		printf("{\"kib_per_thread\": %.1f}\n", (double) (after - before) / (double) count);
		free(threads);
	} else {
		char line[64];
		while (fgets(line, sizeof line, stdin)) {
			long count = atol(line);
			if (count <= 0) {
				break;
			}
			long long start = now_ns();
			for (long i = 0; i < count; i++) {
				floor_open(&one);
				floor_close(&one);
			}
			printf("%lld\n", now_ns() - start);
			fflush(stdout);
		}
	}
	php_embed_shutdown();
	return 0;
}
