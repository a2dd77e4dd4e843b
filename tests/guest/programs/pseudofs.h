/*
 * What the guest programs of the pseudo file systems (sysfs, devtmpfs,
 * debugfs), of the event descriptors and of the VFS calls share: CHECK, which reports a
 * failure under the program's name (CHECK_NAME, defined before this is
 * included) and counts it, RESULT, need_proc, and whole reads and writes
 * of a file's text.
 */
#ifndef PSEUDOFS_H
#define PSEUDOFS_H

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                  \
	do {                                              \
		if (!(cond)) {                            \
			printf(CHECK_NAME ": FAILED: "); \
			printf(__VA_ARGS__);              \
			printf("\n");                     \
			failures++;                       \
		}                                         \
	} while (0)

/* A call's result as the system call gave it: the value, or -errno (one expression, for tables). */
#define RESULT(call)                                  \
	({                                            \
		long __r = (long)(call);              \
		__r < 0 ? -errno : (int)__r;          \
	})

/* Mounts /proc unless it is there already. */
static inline void need_proc(void)
{
	if (access("/proc/self", F_OK)) {
		mkdir("/proc", 0555);
		mount("proc", "/proc", "proc", 0, NULL);
	}
}

/* The whole text of a file, or "<errno text>" when it cannot be read. */
static inline const char *slurp(const char *path)
{
	static char buf[65536];
	int fd = open(path, O_RDONLY);
	if (fd < 0) {
		snprintf(buf, sizeof(buf), "<%s>", strerror(errno));
		return buf;
	}
	size_t len = 0;
	ssize_t n;
	while ((n = read(fd, buf + len, sizeof(buf) - 1 - len)) > 0)
		len += n;
	if (n < 0)
		snprintf(buf, sizeof(buf), "<%s>", strerror(errno));
	else
		buf[len] = '\0';
	close(fd);
	return buf;
}

/* Writes text in one call: the count written, or -errno. */
static inline int write_text(const char *path, const char *text)
{
	int fd = open(path, O_WRONLY);
	if (fd < 0)
		return -errno;
	ssize_t n = write(fd, text, strlen(text));
	int err = n < 0 ? -errno : (int)n;
	close(fd);
	return err;
}

#endif
