/*
 * The sync calls (sync, syncfs, fsync, fdatasync, sync_file_range and its
 * argument rules) and /proc/sys/vm/drop_caches: its value range, its
 * write-only mode, file data surviving a drop, and the log line that a
 * write with 4 silences for later writes. The argument "calls" or "drop"
 * runs one part alone.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                             \
	do {                                         \
		if (!(cond)) {                       \
			printf("sync: FAILED: ");    \
			printf(__VA_ARGS__);         \
			printf("\n");                \
			failures++;                  \
		}                                    \
	} while (0)

#define ERR(call, e) ((call) == -1 && errno == (e))

/* The ARM call takes the flags second. */
static long range(int fd, unsigned int flags, int64_t offset, int64_t nbytes)
{
	return syscall(SYS_sync_file_range2, fd, flags, (uint32_t)offset, (uint32_t)(offset >> 32),
		       (uint32_t)nbytes, (uint32_t)(nbytes >> 32));
}

static void test_sync_calls(void)
{
	int fd = open("sync.dat", O_RDWR | O_CREAT | O_TRUNC, 0644), p[2];
	int dir = open(".", O_RDONLY | O_DIRECTORY);

	CHECK(write(fd, "data", 4) == 4, "write");
	CHECK(syscall(SYS_sync) == 0, "sync");
	CHECK(syncfs(fd) == 0, "syncfs: %s", strerror(errno));
	CHECK(ERR(syncfs(-1), EBADF), "syncfs of a bad descriptor");
	CHECK(fsync(fd) == 0 && fdatasync(fd) == 0, "fsync: %s", strerror(errno));
	CHECK(ERR(fsync(-1), EBADF), "fsync of a bad descriptor");
	CHECK(pipe(p) == 0, "pipe");
	CHECK(ERR(fsync(p[0]), EINVAL), "fsync of a pipe: %s", strerror(errno));

	CHECK(range(fd, 0, 0, 0) == 0, "range flags 0: %s", strerror(errno));
	CHECK(range(fd, 7, 0, 4) == 0, "range all flags: %s", strerror(errno));
	CHECK(ERR(range(-1, 0x8, 0, 0), EINVAL), "unknown flag before the descriptor");
	CHECK(ERR(range(fd, 0, -1, 0), EINVAL), "negative offset");
	CHECK(ERR(range(fd, 0, INT64_MAX, 1), EINVAL), "overflowing end");
	CHECK(range(-1, 7, 1LL << 44, 10) == 0, "beyond every page cache, bad descriptor");
	CHECK(range(fd, 2, 0, 1LL << 44) == 0, "to the end of the file");
	CHECK(ERR(range(-1, 0, 0, 0), EBADF), "bad descriptor");
	CHECK(ERR(range(p[0], 0, 0, 0), ESPIPE), "pipe: %s", strerror(errno));
	CHECK(range(dir, 7, 0, 0) == 0, "directory: %s", strerror(errno));
	close(p[0]);
	close(p[1]);
	close(dir);
	close(fd);
}

static int write_drop(const char *value)
{
	int fd = open("/proc/sys/vm/drop_caches", O_WRONLY);
	if (fd < 0)
		return -1;
	int r = write(fd, value, strlen(value)) == (ssize_t)strlen(value) ? 0 : -1;
	int e = errno;
	close(fd);
	errno = e;
	return r;
}

static void test_drop_caches(void)
{
	static char big[3 * 4096 + 10], back[sizeof(big)];
	for (size_t i = 0; i < sizeof(big); i++)
		big[i] = (char)(i * 13);
	int fd = open("drop.dat", O_RDWR | O_CREAT | O_TRUNC, 0644);
	CHECK(write(fd, big, sizeof(big)) == (ssize_t)sizeof(big), "write");

	CHECK(ERR(open("/proc/sys/vm/drop_caches", O_RDONLY), EACCES), "read refused by the mode: %s",
	      strerror(errno));
	CHECK(ERR(write_drop("0\n"), EINVAL), "0: %s", strerror(errno));
	CHECK(ERR(write_drop("5\n"), EINVAL), "5: %s", strerror(errno));
	CHECK(write_drop("3\n") == 0, "3: %s", strerror(errno));
	/* tmpfs pages are their data's only copy: the data is still there. */
	CHECK(pread(fd, back, sizeof(back), 0) == (ssize_t)sizeof(back) &&
	      memcmp(big, back, sizeof(big)) == 0, "data after dropping caches");
	/* 4 is logged, and silences what follows. */
	CHECK(write_drop("4\n") == 0, "4: %s", strerror(errno));
	CHECK(write_drop("1\n") == 0, "1: %s", strerror(errno));
	CHECK(write_drop("2\n") == 0, "2: %s", strerror(errno));
	close(fd);
}

int main(int argc, char **argv)
{
	const char *part = argc > 1 ? argv[1] : "all";

	/* Without a console, keep the test's descriptors off 0, 1 and 2. */
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) < 0 && open("/", O_RDONLY) != fd)
			break;
	setvbuf(stdout, NULL, _IONBF, 0);
	mkdir("/proc", 0555);
	if (access("/proc/self", F_OK) && mount("proc", "/proc", "proc", 0, NULL)) {
		printf("sync: FAILED: mount proc: %s\n", strerror(errno));
		return 1;
	}
	mkdir("/sync.d", 0755);
	if (chdir("/sync.d")) {
		printf("sync: FAILED: chdir: %s\n", strerror(errno));
		return 1;
	}
	if (strcmp(part, "drop") != 0)
		test_sync_calls();
	if (strcmp(part, "calls") != 0)
		test_drop_caches();
	if (failures) {
		printf("sync: %d checks failed\n", failures);
		return 1;
	}
	printf("sync: passed\n");
	return 0;
}
