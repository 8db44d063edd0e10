#include "worker/environ.h"
#include "module/module.h"
#include "worker/worker.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

/* The environment, the locale and the umask belong to the whole process,
 * which the owner and every other runtime share; the working directory of
 * a thread-safe engine is each thread's own. What a job does with them:
 * - putenv() sets or removes a variable in an overlay of the worker's
 *   request, which getenv() reads first; the process's environment is not
 *   touched, and the overlay goes with the request;
 * - setlocale() changes the worker thread's own locale (uselocale()), which
 *   starts as a copy of the process's at the worker's start and is put back
 *   to it as the request ends;
 * - umask() reads the process's mask, and refuses to change it;
 * - the working directory starts, with each request, as the owner's was
 *   when it created the runtime;
 * - under the CLI the job has STDIN, STDOUT and STDERR, as the script has:
 *   streams of the worker's own on duplicates of the process's descriptors. */

#if defined(LC_ALL_MASK) && defined(_NL_LOCALE_NAME)
# define BRENVIX_THREAD_LOCALE 1
#endif

struct brenvix_environ_state {
	brenvix_inherited *inherited;
	HashTable *overlay;     /* putenv() of this request: name => value, or null where removed */
#ifdef BRENVIX_THREAD_LOCALE
	locale_t start_locale;  /* the worker's at its start, or 0 where none could be made */
	locale_t job_locale;    /* what setlocale() made of it in this request, or 0 */
#endif
};

static thread_local brenvix_environ_state brenvix_environ;

static ZEND_COLD void brenvix_refuse_here()
{
	zend_error(E_WARNING, "%s() cannot be used in a brenvix job", get_active_function_name());
}

/* --- getenv() and putenv() ---------------------------------------------------- */

static brenvix_handler brenvix_engine_getenv;

static void brenvix_overlay_apply(HashTable *variables)
{
	zend_string *name;
	zval *value;

	ZEND_HASH_FOREACH_STR_KEY_VAL(brenvix_environ.overlay, name, value) {
		if (Z_TYPE_P(value) == IS_STRING) {
			Z_ADDREF_P(value);
			zend_symtable_update(variables, name, value);
		} else {
			zend_symtable_del(variables, name);
		}
	} ZEND_HASH_FOREACH_END();
}

/* As the engine's: the SAPI's variables first, unless local_only, then the
 * environment, in which the overlay stands before the process's. */
static ZEND_NAMED_FUNCTION(brenvix_getenv)
{
	char *name = nullptr;
	size_t length = 0;
	zend_bool local_only = 0;

	if (!brenvix_environ.overlay
		|| zend_parse_parameters_ex(ZEND_PARSE_PARAMS_QUIET, ZEND_NUM_ARGS(), "|sb", &name, &length, &local_only) != SUCCESS) {
		brenvix_engine_getenv(INTERNAL_FUNCTION_PARAM_PASSTHRU);
		return;
	}
	if (!name) {
		brenvix_engine_getenv(INTERNAL_FUNCTION_PARAM_PASSTHRU);
		if (Z_TYPE_P(return_value) == IS_ARRAY) {
			brenvix_overlay_apply(Z_ARRVAL_P(return_value));
		}
		return;
	}
	zval *value = zend_hash_str_find(brenvix_environ.overlay, name, strlen(name));
	if (!value) {
		brenvix_engine_getenv(INTERNAL_FUNCTION_PARAM_PASSTHRU);
		return;
	}
	if (!local_only) {
		char *given = sapi_getenv(name, length);
		if (given) {
			RETVAL_STRING(given);
			efree(given);
			return;
		}
	}
	if (Z_TYPE_P(value) == IS_STRING) {
		RETURN_STR_COPY(Z_STR_P(value));
	}
	RETURN_FALSE;
}

/* As the engine's, read as a C string: "NAME=value" sets, "NAME" removes. */
static ZEND_NAMED_FUNCTION(brenvix_putenv)
{
	char *setting;
	size_t length;

	if (zend_parse_parameters(ZEND_NUM_ARGS(), "s", &setting, &length) == FAILURE) {
		return;
	}
	if (length == 0 || setting[0] == '=') {
		brenvix_putenv_invalid();
		if (!EG(exception)) {
			RETVAL_FALSE;
		}
		return;
	}
	length = strlen(setting);
	auto *equals = static_cast<const char *>(memchr(setting, '=', length));
	size_t name_length = equals ? static_cast<size_t>(equals - setting) : length;
	zval value;
	if (equals) {
		ZVAL_STRINGL(&value, equals + 1, length - name_length - 1);
	} else {
		ZVAL_NULL(&value);
	}
	if (!brenvix_environ.overlay) {
		ALLOC_HASHTABLE(brenvix_environ.overlay);
		zend_hash_init(brenvix_environ.overlay, 8, nullptr, ZVAL_PTR_DTOR, 0);
	}
	zend_hash_str_update(brenvix_environ.overlay, setting, name_length, &value);
	RETURN_TRUE;
}

/* --- setlocale() ------------------------------------------------------------- */

#ifdef BRENVIX_THREAD_LOCALE

struct brenvix_category {
	int category;
	int mask;
	const char *name;
};

/* In the order the C library composes a name of them */
static const brenvix_category brenvix_categories[] = {
	{ LC_CTYPE, LC_CTYPE_MASK, "LC_CTYPE" },
	{ LC_NUMERIC, LC_NUMERIC_MASK, "LC_NUMERIC" },
	{ LC_TIME, LC_TIME_MASK, "LC_TIME" },
	{ LC_COLLATE, LC_COLLATE_MASK, "LC_COLLATE" },
	{ LC_MONETARY, LC_MONETARY_MASK, "LC_MONETARY" },
	{ LC_MESSAGES, LC_MESSAGES_MASK, "LC_MESSAGES" },
# ifdef LC_IDENTIFICATION_MASK
	{ LC_PAPER, LC_PAPER_MASK, "LC_PAPER" },
	{ LC_NAME, LC_NAME_MASK, "LC_NAME" },
	{ LC_ADDRESS, LC_ADDRESS_MASK, "LC_ADDRESS" },
	{ LC_TELEPHONE, LC_TELEPHONE_MASK, "LC_TELEPHONE" },
	{ LC_MEASUREMENT, LC_MEASUREMENT_MASK, "LC_MEASUREMENT" },
	{ LC_IDENTIFICATION, LC_IDENTIFICATION_MASK, "LC_IDENTIFICATION" },
# endif
};

static const brenvix_category *brenvix_category_of(zend_long category)
{
	for (const brenvix_category &known : brenvix_categories) {
		if (known.category == category) {
			return &known;
		}
	}
	return nullptr;
}

static locale_t brenvix_locale_now()
{
	return brenvix_environ.job_locale ? brenvix_environ.job_locale : brenvix_environ.start_locale;
}

static const char *brenvix_locale_name_of(const brenvix_category &known, locale_t locale)
{
	return nl_langinfo_l(_NL_LOCALE_NAME(known.category), locale);
}

/* The name setlocale(category, "0") gives in this thread, as the C library
 * gives it for the process: for LC_ALL the one name of every category, or
 * "LC_CTYPE=...;LC_NUMERIC=...;..." where they differ. nullptr for a
 * category the library does not know. */
static zend_string *brenvix_locale_name(zend_long category)
{
	locale_t locale = brenvix_locale_now();

	if (category != LC_ALL) {
		const brenvix_category *known = brenvix_category_of(category);
		if (!known) {
			return nullptr;
		}
		const char *name = brenvix_locale_name_of(*known, locale);
		return zend_string_init(name, strlen(name), 0);
	}
	const char *first = brenvix_locale_name_of(brenvix_categories[0], locale);
	bool same = true;
	for (const brenvix_category &known : brenvix_categories) {
		same = same && strcmp(brenvix_locale_name_of(known, locale), first) == 0;
	}
	if (same) {
		return zend_string_init(first, strlen(first), 0);
	}
	smart_str composed = {};
	for (const brenvix_category &known : brenvix_categories) {
		if (composed.s) {
			smart_str_appendc(&composed, ';');
		}
		smart_str_appends(&composed, known.name);
		smart_str_appendc(&composed, '=');
		smart_str_appends(&composed, brenvix_locale_name_of(known, locale));
	}
	smart_str_0(&composed);
	return composed.s;
}

/* The worker's locale with category set to name; false where the category
 * or the name is unknown, and the locale is then as it was. */
static bool brenvix_locale_set(zend_long category, const char *name)
{
	if (category == LC_ALL) {
		/* made afresh: for "C" the library gives its own object and keeps a base */
		locale_t made = newlocale(LC_ALL_MASK, name, nullptr);
		if (!made) {
			return false;
		}
		uselocale(made);
		zend_update_current_locale();
		if (brenvix_environ.job_locale) {
			freelocale(brenvix_environ.job_locale);
		}
		brenvix_environ.job_locale = made;
		return true;
	}
	const brenvix_category *known = brenvix_category_of(category);
	if (!known) {
		return false;
	}
	locale_t base = brenvix_environ.job_locale ? brenvix_environ.job_locale : duplocale(brenvix_environ.start_locale);
	if (!base) {
		return false;
	}
	locale_t made = newlocale(known->mask, name, base);
	if (!made) {
		if (!brenvix_environ.job_locale) {
			freelocale(base);
		}
		return false;
	}
	/* base is made's now */
	uselocale(made);
	zend_update_current_locale();
	brenvix_environ.job_locale = made;
	return true;
}

/* Does one candidate of setlocale(): false to try the next. */
static bool brenvix_setlocale_candidate(zend_long category, zval *candidate, zval *return_value)
{
	zend_string *name = zval_get_string(candidate);
	if (EG(exception)) {
		zend_string_release(name);
		return true;
	}
	bool query = strcmp(ZSTR_VAL(name), "0") == 0;
	if (!query && ZSTR_LEN(name) >= 255) {
		php_error_docref(nullptr, E_WARNING, "Specified locale name is too long");
		zend_string_release(name);
		RETVAL_FALSE;
		return true;
	}
	bool made = query || brenvix_locale_set(category, ZSTR_VAL(name));
	zend_string_release(name);
	zend_string *now = made ? brenvix_locale_name(category) : nullptr;
	if (!now) {
		return false;
	}
	/* the character tables of pcre follow it, as they follow the engine's */
	if (!query && (category == LC_CTYPE || category == LC_ALL)) {
		if (BRENVIX_CTYPE_LOCALE) {
			zend_string_release(BRENVIX_CTYPE_LOCALE);
		}
		bool unnamed = BRENVIX_C_LOCALE_UNNAMED && zend_string_equals_literal(now, "C");
		BRENVIX_CTYPE_LOCALE = unnamed ? nullptr : zend_string_copy(now);
	}
	RETVAL_STR(now);
	return true;
}

/* As the engine's, on the worker thread's locale: the candidates are the
 * arguments, or the elements of the first where it is an array. */
static ZEND_NAMED_FUNCTION(brenvix_setlocale)
{
	zval *args = nullptr;
	int count = 0;
	zend_long category;

	if (zend_parse_parameters(ZEND_NUM_ARGS(), "l+", &category, &args, &count) == FAILURE) {
		return;
	}
	if (!brenvix_environ.start_locale) {
		brenvix_refuse_here();
		RETURN_NULL();
	}
	RETVAL_FALSE;
	if (Z_TYPE(args[0]) == IS_ARRAY) {
		zval *candidate;
		ZEND_HASH_FOREACH_VAL(Z_ARRVAL(args[0]), candidate) {
			if (brenvix_setlocale_candidate(category, candidate, return_value)) {
				return;
			}
		} ZEND_HASH_FOREACH_END();
		return;
	}
	for (int i = 0; i < count; i++) {
		if (brenvix_setlocale_candidate(category, &args[i], return_value)) {
			return;
		}
	}
}

static void brenvix_locale_start()
{
	brenvix_environ.job_locale = nullptr;
	brenvix_environ.start_locale = duplocale(LC_GLOBAL_LOCALE);
	if (brenvix_environ.inherited) {
		/* so that a forked child, which has not the thread, still has it */
		brenvix_environ.inherited->locale = brenvix_environ.start_locale;
	}
	if (brenvix_environ.start_locale) {
		uselocale(brenvix_environ.start_locale);
	}
	/* the engine keeps what the locale's characters are per thread, and a
	 * new thread's is unset */
	zend_update_current_locale();
}

static void brenvix_locale_reset()
{
	if (brenvix_environ.job_locale) {
		uselocale(brenvix_environ.start_locale);
		zend_update_current_locale();
		freelocale(brenvix_environ.job_locale);
		brenvix_environ.job_locale = nullptr;
	}
}

static void brenvix_locale_stop()
{
	brenvix_locale_reset();
	if (brenvix_environ.start_locale) {
		uselocale(LC_GLOBAL_LOCALE);
		freelocale(brenvix_environ.start_locale);
		brenvix_environ.start_locale = nullptr;
	}
}

#else

/* No locale of a thread's own here: a job cannot change the process's. */
static ZEND_NAMED_FUNCTION(brenvix_setlocale)
{
	(void) execute_data;
	brenvix_refuse_here();
	RETURN_NULL();
}

static void brenvix_locale_start()
{
	zend_update_current_locale();
}

static void brenvix_locale_reset()
{
}

static void brenvix_locale_stop()
{
}

#endif

/* --- umask() ----------------------------------------------------------------- */

/* The process's mask, read where the system tells it without changing it. */
static mode_t brenvix_umask_read()
{
	char status[4096];
	int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
	if (fd >= 0) {
		ssize_t got = read(fd, status, sizeof(status) - 1);
		close(fd);
		if (got > 0) {
			status[got] = '\0';
			const char *line = strstr(status, "\nUmask:");
			if (line) {
				return static_cast<mode_t>(strtol(line + sizeof("\nUmask:") - 1, nullptr, 8));
			}
		}
	}
	mode_t mask = umask(077);
	umask(mask);
	return mask;
}

/* Reading is as the engine's, without the request's end putting the mask
 * back; setting would change it for the owner and every other runtime. */
static ZEND_NAMED_FUNCTION(brenvix_umask)
{
	zend_long mask = 0;

	if (zend_parse_parameters(ZEND_NUM_ARGS(), "|l", &mask) == FAILURE) {
		RETURN_FALSE;
	}
	if (ZEND_NUM_ARGS() > 0) {
		zend_error(E_WARNING, "umask() cannot change the mask of the process in a brenvix job");
		RETURN_NULL();
	}
	RETURN_LONG(brenvix_umask_read());
}

/* --- the functions a worker has of its own ------------------------------------- */

struct brenvix_own_function {
	const char *name;
	brenvix_handler own;
	brenvix_handler *engine;
};

static brenvix_handler brenvix_engine_putenv;
static brenvix_handler brenvix_engine_setlocale;
static brenvix_handler brenvix_engine_umask;

static const brenvix_own_function brenvix_own_functions[] = {
	{ "getenv", brenvix_getenv, &brenvix_engine_getenv },
	{ "putenv", brenvix_putenv, &brenvix_engine_putenv },
	{ "setlocale", brenvix_setlocale, &brenvix_engine_setlocale },
	{ "umask", brenvix_umask, &brenvix_engine_umask },
};

static zend_internal_function *brenvix_internal(const char *name)
{
	auto *function = static_cast<zend_function *>(zend_hash_str_find_ptr(CG(function_table), name, strlen(name)));
	return function && function->type == ZEND_INTERNAL_FUNCTION ? &function->internal_function : nullptr;
}

/* Before any thread copies the function table. */
void brenvix_environ_module_startup()
{
	for (const brenvix_own_function &own : brenvix_own_functions) {
		zend_internal_function *function = brenvix_internal(own.name);
		*own.engine = function ? function->handler : nullptr;
	}
}

/* A function disabled by the process's configuration has another handler
 * by now, and stays disabled. */
static void brenvix_own_functions_install()
{
	for (const brenvix_own_function &own : brenvix_own_functions) {
		zend_internal_function *function = brenvix_internal(own.name);
		if (function && *own.engine && function->handler == *own.engine) {
			brenvix_function_stand_in(own.name, own.own);
		}
	}
}

/* --- the CLI's streams --------------------------------------------------------- */

static bool brenvix_has_stream_constant(const char *name)
{
	zval *value = zend_get_constant_str(name, strlen(name));
	return value && Z_TYPE_P(value) == IS_RESOURCE;
}

/* As the CLI registers them for its script, on duplicates of the process's
 * descriptors: the worker's request closes its own streams alone. */
static void brenvix_std_streams()
{
	static const char *const paths[] = { "php://fd/0", "php://fd/1", "php://fd/2" };
	static const char *const modes[] = { "rb", "wb", "wb" };
	static const char *const names[] = { "STDIN", "STDOUT", "STDERR" };
	php_stream *streams[3];

	for (int i = 0; i < 3; i++) {
		streams[i] = php_stream_open_wrapper_ex(paths[i], modes[i], 0, nullptr, nullptr);
		if (!streams[i]) {
			while (i-- > 0) {
				php_stream_close(streams[i]);
			}
			return;
		}
	}
	for (int i = 0; i < 3; i++) {
		zval value;
		php_stream_to_zval(streams[i], &value);
		brenvix_register_request_constant(names[i], strlen(names[i]), &value);
	}
}

/* --- the worker's life --------------------------------------------------------- */

brenvix_inherited *brenvix_environ_capture()
{
	auto *inherited = static_cast<brenvix_inherited *>(calloc(1, sizeof(brenvix_inherited)));
	if (!inherited) {
		return nullptr;
	}
	size_t length = 0;
	char *cwd = virtual_getcwd_ex(&length);
	if (cwd) {
		if (length < sizeof(inherited->cwd)) {
			memcpy(inherited->cwd, cwd, length);
			inherited->cwd[length] = '\0';
		}
		efree(cwd);
	}
	inherited->std_streams = strcmp(sapi_module.name, "cli") == 0 && brenvix_has_stream_constant("STDIN")
		&& brenvix_has_stream_constant("STDOUT") && brenvix_has_stream_constant("STDERR");
	return inherited;
}

void brenvix_environ_release(brenvix_inherited *inherited)
{
	free(inherited);
}

void brenvix_environ_start(brenvix_runtime *runtime)
{
	brenvix_environ.inherited = runtime->inherited;
	brenvix_environ.overlay = nullptr;
	brenvix_locale_start();
	brenvix_own_functions_install();
}

/* The engine starts every request of a thread in the directory the process
 * started in; the worker's start in the owner's, where it can still go. */
void brenvix_environ_request_opened()
{
	brenvix_inherited *inherited = brenvix_environ.inherited;
	if (!inherited) {
		return;
	}
	if (inherited->cwd[0]) {
		virtual_chdir(inherited->cwd);
	}
	if (inherited->std_streams) {
		brenvix_std_streams();
	}
}

/* Before the standard module's: what the engine would restore for the
 * process, the worker restores for itself. */
void brenvix_environ_request_shutdown()
{
	if (brenvix_environ.overlay) {
		zend_hash_destroy(brenvix_environ.overlay);
		FREE_HASHTABLE(brenvix_environ.overlay);
		brenvix_environ.overlay = nullptr;
	}
	if (BRENVIX_CTYPE_LOCALE) {
		zend_string_release(BRENVIX_CTYPE_LOCALE);
		BRENVIX_CTYPE_LOCALE = nullptr;
	}
	brenvix_locale_reset();
}

void brenvix_environ_stop()
{
	brenvix_locale_stop();
	brenvix_environ_release(brenvix_environ.inherited);
	brenvix_environ.inherited = nullptr;
}
