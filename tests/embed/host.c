/*
 * A threaded host of the thread-safe engine, run the way FrankenPHP's worker
 * mode runs it: the engine starts once, then in each round
 *   - W worker threads each run ONE long request of the worker script, which
 *     asks the host for its requests (embed_request()) in a loop, M of them;
 *   - K threads each run R short requests of the request script, one
 *     request per run of the script.
 * Every thread has its own interpreter context (ts_resource), freed at its
 * end (ts_free_thread). A script reports each request it handled with
 * embed_result(); a request handed out and never reported
 * (its script died) counts as lost.
 *
 *   host -c INI -w W -m M -k K -r R [-R ROUNDS] [-n SAPI-NAME] WORKER.php REQUEST.php
 *
 * Prints a line per round and ends with
 *   embed: requests=N wrong=N expected=N logged=N lost=N rss_start=KB rss_end=KB
 * (logged: the expected failures that log a fatal error).
 * Exit status 0 when nothing was wrong or lost.
 */
#include "php.h"
#include "SAPI.h"
#include "php_main.h"
#include "php_variables.h"
#include "zend_stream.h"

#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char host_ini[] =
	"html_errors=0\n"
	"implicit_flush=1\n"
	"output_buffering=0\n"
	"max_execution_time=0\n"
	"max_input_time=-1\n";

/* What one run of a script may ask for and has reported. */
struct tally {
	long thread;
	long budget;
	long handed;
	long reported;
};

static __thread struct tally tally;

static atomic_long next_id;
static atomic_long requests;
static atomic_long wrong;
static atomic_long expected;
static atomic_long logged;
static atomic_long lost;

/* --- the SAPI -------------------------------------------------------------- */

static size_t host_ub_write(const char *str, size_t length)
{
	size_t left = length;

	while (left > 0) {
		ssize_t n = write(STDOUT_FILENO, str, left);
		if (n <= 0) {
			php_handle_aborted_connection();
			break;
		}
		str += n;
		left -= (size_t) n;
	}
	return length;
}

static void host_flush(void *server_context)
{
	(void) server_context;
}

static void host_send_header(sapi_header_struct *header, void *server_context)
{
	(void) header;
	(void) server_context;
}

static char *host_read_cookies(void)
{
	return NULL;
}

static void host_log_message(const char *message, int syslog_type)
{
	(void) syslog_type;
	fprintf(stderr, "%s\n", message);
}

static void host_register_variables(zval *track_vars)
{
	php_import_environment_variables(track_vars);
	/* none in brenvix's workers, whose requests run no file */
	if (SG(request_info).path_translated) {
		php_register_variable("SCRIPT_FILENAME", SG(request_info).path_translated, track_vars);
		php_register_variable("PHP_SELF", SG(request_info).path_translated, track_vars);
	}
}

static int host_startup(sapi_module_struct *module)
{
	return php_module_startup(module, NULL);
}

/* embed_request(): the next request of this run, or null when it had them all. */
ZEND_BEGIN_ARG_INFO_EX(arginfo_embed_request, 0, 0, 0)
ZEND_END_ARG_INFO()

static PHP_FUNCTION(embed_request)
{
	ZEND_PARSE_PARAMETERS_NONE();
	if (tally.handed >= tally.budget) {
		RETURN_NULL();
	}
	tally.handed++;
	array_init(return_value);
	add_assoc_long(return_value, "id", atomic_fetch_add(&next_id, 1));
	add_assoc_long(return_value, "seq", tally.handed);
	add_assoc_long(return_value, "thread", tally.thread);
}

/* embed_result(wrong, expected, logged): the current request is done, with
 * that many wrong results, failures caused on purpose, and of those the
 * ones that log a fatal error. */
ZEND_BEGIN_ARG_INFO_EX(arginfo_embed_result, 0, 0, 3)
	ZEND_ARG_INFO(0, wrong)
	ZEND_ARG_INFO(0, expected)
	ZEND_ARG_INFO(0, logged)
ZEND_END_ARG_INFO()

static PHP_FUNCTION(embed_result)
{
	zend_long w, e, l;

	ZEND_PARSE_PARAMETERS_START(3, 3)
		Z_PARAM_LONG(w)
		Z_PARAM_LONG(e)
		Z_PARAM_LONG(l)
	ZEND_PARSE_PARAMETERS_END();
	if (tally.reported >= tally.handed) {
		php_error_docref(NULL, E_WARNING, "no request to report");
		RETURN_FALSE;
	}
	tally.reported++;
	atomic_fetch_add(&requests, 1);
	atomic_fetch_add(&wrong, (long) w);
	atomic_fetch_add(&expected, (long) e);
	atomic_fetch_add(&logged, (long) l);
	RETURN_TRUE;
}

static const zend_function_entry host_functions[] = {
	ZEND_FE(embed_request, arginfo_embed_request)
	ZEND_FE(embed_result, arginfo_embed_result)
	ZEND_FE_END
};

static sapi_module_struct host_module = {
	"embed",                   /* name, set from -n */
	"brenvix embedding host",  /* pretty name */
	host_startup,
	php_module_shutdown_wrapper,
	NULL,                      /* activate */
	NULL,                      /* deactivate */
	host_ub_write,
	host_flush,
	NULL,                      /* get uid */
	NULL,                      /* getenv */
	php_error,
	NULL,                      /* header handler */
	NULL,                      /* send headers */
	host_send_header,
	NULL,                      /* read POST */
	host_read_cookies,
	host_register_variables,
	host_log_message,
	NULL,                      /* request time */
	NULL,                      /* terminate process */
	STANDARD_SAPI_MODULE_PROPERTIES
};

/* --- requests and threads -------------------------------------------------- */

/* One request of the engine running SCRIPT, which may ask for BUDGET requests. */
static void run_script(const char *script, long thread, long budget)
{
	zend_file_handle file;

	tally = (struct tally) { thread, budget, 0, 0 };
	SG(options) |= SAPI_OPTION_NO_CHDIR;
	SG(request_info).path_translated = (char *) script;
	if (php_request_startup() == FAILURE) {
		fprintf(stderr, "embed host: request startup failed in thread %ld\n", thread);
		atomic_fetch_add(&lost, budget);
		return;
	}
	SG(headers_sent) = 1;
	SG(request_info).no_headers = 1;
	zend_stream_init_filename(&file, script);
	php_execute_script(&file);
	zend_destroy_file_handle(&file);
	php_request_shutdown(NULL);
	SG(request_info).path_translated = NULL;
	if (tally.reported < budget) {
		fprintf(stderr, "embed host: %s in thread %ld reported %ld of %ld requests\n",
			script, thread, tally.reported, budget);
		atomic_fetch_add(&lost, budget - tally.reported);
	}
}

struct job {
	pthread_t id;
	long thread;
	const char *script;
	long runs;
	long budget;
};

static void *thread_main(void *arg)
{
	struct job *job = arg;

	ts_resource(0);
	for (long i = 0; i < job->runs; i++) {
		run_script(job->script, job->thread, job->budget);
	}
	ts_free_thread();
	return NULL;
}

/* Resident memory of the process, in kB. */
static long rss_kb(void)
{
	char line[256];
	long kb = -1;
	FILE *status = fopen("/proc/self/status", "r");

	if (!status) {
		return -1;
	}
	while (fgets(line, sizeof line, status)) {
		if (sscanf(line, "VmRSS: %ld", &kb) == 1) {
			break;
		}
	}
	fclose(status);
	return kb;
}

static long number(const char *text, const char *what)
{
	char *end;
	long n = strtol(text, &end, 10);

	if (*text == '\0' || *end != '\0' || n < 0) {
		fprintf(stderr, "embed host: %s must be a number, not '%s'\n", what, text);
		exit(2);
	}
	return n;
}

static void usage(void)
{
	fprintf(stderr, "usage: host -c INI -w W -m M -k K -r R [-R ROUNDS] [-n SAPI-NAME] WORKER.php REQUEST.php\n");
	exit(2);
}

int main(int argc, char **argv)
{
	const char *ini = NULL;
	long workers = 2, per_worker = 10, shorts = 2, per_short = 10, rounds = 1;
	int opt;

	while ((opt = getopt(argc, argv, "c:w:m:k:r:R:n:")) != -1) {
		switch (opt) {
		case 'c': ini = optarg; break;
		case 'w': workers = number(optarg, "-w"); break;
		case 'm': per_worker = number(optarg, "-m"); break;
		case 'k': shorts = number(optarg, "-k"); break;
		case 'r': per_short = number(optarg, "-r"); break;
		case 'R': rounds = number(optarg, "-R"); break;
		case 'n': host_module.name = optarg; break;
		default: usage();
		}
	}
	if (!ini || argc - optind != 2) {
		usage();
	}
	const char *worker_script = argv[optind];
	const char *request_script = argv[optind + 1];

	signal(SIGPIPE, SIG_IGN);
	php_tsrm_startup();
	zend_signal_startup();
	sapi_startup(&host_module);
	host_module.ini_entries = (char *) host_ini;    /* char * in 8.2, const char * in 8.4 */
	host_module.php_ini_path_override = (char *) ini;
	host_module.php_ini_ignore_cwd = 1;
	host_module.additional_functions = host_functions;
	if (host_module.startup(&host_module) == FAILURE) {
		fprintf(stderr, "embed host: module startup failed\n");
		return 1;
	}

	long rss_start = rss_kb();
	long threads = workers + shorts;
	struct job *jobs = calloc((size_t) (threads ? threads : 1), sizeof *jobs);

	printf("embed: %s SAPI \"%s\", %ld rounds of %ld worker threads x %ld requests and %ld threads x %ld short requests; VmRSS %ld kB\n",
		PHP_VERSION, host_module.name, rounds, workers, per_worker, shorts, per_short, rss_start);
	fflush(stdout);
	for (long round = 1; round <= rounds; round++) {
		for (long t = 0; t < threads; t++) {
			jobs[t] = (struct job) { 0, t, t < workers ? worker_script : request_script,
				t < workers ? 1 : per_short, t < workers ? per_worker : 1 };
			if (pthread_create(&jobs[t].id, NULL, thread_main, &jobs[t]) != 0) {
				fprintf(stderr, "embed host: cannot create thread %ld\n", t);
				return 1;
			}
		}
		for (long t = 0; t < threads; t++) {
			pthread_join(jobs[t].id, NULL);
		}
		printf("embed: round %ld: requests %ld, wrong %ld, expected failures %ld, lost %ld; VmRSS %ld kB\n",
			round, atomic_load(&requests), atomic_load(&wrong), atomic_load(&expected),
			atomic_load(&lost), rss_kb());
		fflush(stdout);
	}
	free(jobs);

	long rss_end = rss_kb();
	php_module_shutdown();
	sapi_shutdown();
	tsrm_shutdown();

	long total = workers * per_worker + shorts * per_short;
	printf("embed: requests=%ld wrong=%ld expected=%ld logged=%ld lost=%ld rss_start=%ld rss_end=%ld\n",
		atomic_load(&requests), atomic_load(&wrong), atomic_load(&expected),
		atomic_load(&logged), atomic_load(&lost), rss_start, rss_end);
	if (atomic_load(&requests) != total * rounds) {
		fprintf(stderr, "embed host: %ld requests reported, not %ld\n", atomic_load(&requests), total * rounds);
		return 1;
	}
	return atomic_load(&wrong) == 0 && atomic_load(&lost) == 0 ? 0 : 1;
}
