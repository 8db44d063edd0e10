#include "output/spool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "main/php_output.h"

void brenvix_spool_init(brenvix_spool *spool)
{
	memset(spool, 0, sizeof(*spool));
	spool->fd = -1;
}

/* The worker's temporary directory, as the engine finds it, without the
 * request memory the engine's own lookup keeps it in */
static const char *brenvix_spool_directory()
{
	const char *dir = PG(sys_temp_dir);
	if (dir && *dir) {
		return dir;
	}
	dir = getenv("TMPDIR");
	return dir && *dir ? dir : P_tmpdir;
}

static int brenvix_spool_open()
{
	char path[MAXPATHLEN];
	int length = snprintf(path, sizeof(path), "%s/brenvix-output-XXXXXX", brenvix_spool_directory());

	if (length <= 0 || static_cast<size_t>(length) >= sizeof(path)) {
		return -1;
	}
	int fd = mkostemp(path, O_CLOEXEC);
	if (fd >= 0) {
		unlink(path);
	}
	return fd;
}

static void brenvix_spool_spill(brenvix_spool *spool, const char *str, size_t length)
{
	if (spool->fd < 0 && !spool->dropped) {
		spool->fd = brenvix_spool_open();
	}
	while (length > 0 && spool->fd >= 0) {
		ssize_t written = write(spool->fd, str, length);
		if (written < 0 && errno == EINTR) {
			continue;
		}
		if (written <= 0) {
			break;
		}
		spool->spilled += static_cast<size_t>(written);
		str += written;
		length -= static_cast<size_t>(written);
	}
	/* no file takes it: what follows is dropped too, so nothing comes out of order */
	if (length > 0) {
		if (spool->fd >= 0) {
			close(spool->fd);
			spool->fd = -1;
		}
		spool->dropped += length;
	}
}

/* Room for length bytes more in memory, counted where a holder counts it */
static bool brenvix_spool_room(brenvix_spool *spool, size_t length, brenvix_holder *holder)
{
	if (spool->fd >= 0 || spool->dropped || length > BRENVIX_SPOOL_MEMORY - spool->length) {
		return false;
	}
	if (spool->size - spool->length >= length) {
		return true;
	}
	size_t size = std::min(std::max(spool->length + length, spool->size * 2), BRENVIX_SPOOL_MEMORY);
	size_t more = size - spool->size;
	if (holder && !brenvix_hold_more(holder, more)) {
		return false;
	}
	spool->data = static_cast<char *>(perealloc(spool->data, size, 1));
	spool->size = size;
	if (holder) {
		spool->held += more;
	}
	return true;
}

void brenvix_spool_add(brenvix_spool *spool, const char *str, size_t length, brenvix_holder *holder)
{
	if (brenvix_spool_room(spool, length, holder)) {
		memcpy(spool->data + spool->length, str, length);
		spool->length += length;
		return;
	}
	brenvix_spool_spill(spool, str, length);
}

void brenvix_spool_move(brenvix_spool *to, brenvix_spool *from)
{
	*to = *from;
	brenvix_spool_init(from);
}

void brenvix_spool_write(const brenvix_spool *spool)
{
	for (size_t at = 0; at < spool->length; at += BRENVIX_SPOOL_PIECE) {
		php_output_write(spool->data + at, std::min(BRENVIX_SPOOL_PIECE, spool->length - at));
	}
	if (spool->fd >= 0) {
		/* in the caller's request, which a bailout of its output handlers releases */
		char *piece = static_cast<char *>(emalloc(BRENVIX_SPOOL_PIECE));
		off_t at = 0;
		while (static_cast<size_t>(at) < spool->spilled) {
			ssize_t got = pread(spool->fd, piece, BRENVIX_SPOOL_PIECE, at);
			if (got < 0 && errno == EINTR) {
				continue;
			}
			if (got <= 0) {
				break;
			}
			php_output_write(piece, static_cast<size_t>(got));
			at += got;
		}
		efree(piece);
	}
	if (spool->dropped) {
		php_error_docref(nullptr, E_WARNING, "brenvix dropped %zu bytes of a worker's output: no temporary file took them",
			spool->dropped);
	}
}

void brenvix_spool_reset(brenvix_spool *spool)
{
	if (spool->fd >= 0) {
		close(spool->fd);
		spool->fd = -1;
	}
	spool->length = 0;
	spool->spilled = 0;
	spool->dropped = 0;
}

void brenvix_spool_free(brenvix_spool *spool, brenvix_holder *holder)
{
	brenvix_spool_reset(spool);
	if (spool->held && holder) {
		brenvix_hold_less(holder, spool->held);
	}
	pefree(spool->data, 1);
	brenvix_spool_init(spool);
}
