/*
 * Files in the RAM file system through the page cache: writes and reads
 * across page boundaries, holes that read as zeros, truncation that drops
 * and zeroes, shared and private mappings that agree with read and write,
 * SIGBUS for a mapped page beyond the end of the file, and the rules of
 * the readahead call.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                  \
	do {                                              \
		if (!(cond)) {                            \
			printf("pagecache: FAILED: ");    \
			printf(__VA_ARGS__);              \
			printf("\n");                     \
			failures++;                       \
		}                                         \
	} while (0)

static unsigned char pattern(long off)
{
	return (unsigned char)(off * 7 + 3);
}

static sigjmp_buf bus_jump;

static void on_bus(int sig)
{
	siglongjmp(bus_jump, sig);
}

int main(void)
{
	static unsigned char buf[3 * 4096 + 100], back[sizeof(buf)];
	const char *path = "pagecache.dat";
	int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
	struct stat st;

	CHECK(fd >= 0, "open: %s", strerror(errno));
	for (size_t i = 0; i < sizeof(buf); i++)
		buf[i] = pattern(i);

	/* A write that spans four pages, read back whole and across a boundary. */
	CHECK(write(fd, buf, sizeof(buf)) == (ssize_t)sizeof(buf), "write: %s", strerror(errno));
	CHECK(pread(fd, back, sizeof(back), 0) == (ssize_t)sizeof(back), "pread whole");
	CHECK(memcmp(buf, back, sizeof(buf)) == 0, "data read back differs");
	CHECK(pread(fd, back, 200, 4000) == 200 && memcmp(back, buf + 4000, 200) == 0,
	      "read across a page boundary");
	CHECK(pread(fd, back, 100, sizeof(buf)) == 0, "read at end of file returns 0");
	CHECK(fstat(fd, &st) == 0 && st.st_size == (off_t)sizeof(buf), "size after write");

	/* A hole: bytes never written read as zeros. */
	CHECK(pwrite(fd, "x", 1, 6 * 4096) == 1, "write past a hole");
	CHECK(pread(fd, back, 4096, 4 * 4096) == 4096, "read the hole");
	for (int i = 0; i < 4096; i++)
		if (back[i]) {
			CHECK(0, "hole byte %d is %d", i, back[i]);
			break;
		}

	/* Truncation inside a page drops the rest and zeroes its tail on regrowth. */
	CHECK(ftruncate(fd, 5000) == 0, "ftruncate down: %s", strerror(errno));
	CHECK(fstat(fd, &st) == 0 && st.st_size == 5000, "size after truncate");
	CHECK(ftruncate(fd, 8192) == 0, "ftruncate up");
	CHECK(pread(fd, back, 8192, 0) == 8192, "read after regrowth");
	CHECK(memcmp(back, buf, 5000) == 0, "data below the cut kept");
	for (int i = 5000; i < 8192; i++)
		if (back[i]) {
			CHECK(0, "byte %d beyond the cut is %d, not 0", i, back[i]);
			break;
		}

	/* A shared mapping sees writes, and its stores are seen by read. */
	unsigned char *map = mmap(NULL, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	CHECK(map != MAP_FAILED, "mmap shared: %s", strerror(errno));
	if (map != MAP_FAILED) {
		CHECK(memcmp(map, buf, 5000) == 0, "mapping shows the file");
		CHECK(pwrite(fd, "written", 7, 100) == 7 && memcmp(map + 100, "written", 7) == 0,
		      "mapping shows a later write");
		memcpy(map + 4096 + 10, "stored", 6);
		CHECK(pread(fd, back, 6, 4096 + 10) == 6 && memcmp(back, "stored", 6) == 0,
		      "read shows a store through the mapping");

		/* A private mapping's stores stay private. */
		unsigned char *priv = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
		CHECK(priv != MAP_FAILED, "mmap private");
		if (priv != MAP_FAILED) {
			priv[0] = 0xEE;
			CHECK(pread(fd, back, 1, 0) == 1 && back[0] == buf[0],
			      "private store reached the file");
			munmap(priv, 4096);
		}

		/* Beyond the end of the file, a mapped page gives SIGBUS. */
		CHECK(ftruncate(fd, 4096) == 0, "ftruncate under the mapping");
		signal(SIGBUS, on_bus);
		int sig = sigsetjmp(bus_jump, 1);
		if (sig == 0) {
			volatile unsigned char c = map[4096];
			(void)c;
			CHECK(0, "access beyond the end did not fault");
		} else {
			CHECK(sig == SIGBUS, "signal %d instead of SIGBUS", sig);
		}
		munmap(map, 8192);
	}

	/* readahead: a regular file opened for reading; a pipe is not one. */
	{
		int wo = open(path, O_WRONLY), pipefd[2];

		CHECK(readahead(fd, 0, 8192) == 0, "readahead: %s", strerror(errno));
		CHECK(wo >= 0 && readahead(wo, 0, 8192) < 0 && errno == EBADF,
		      "readahead of a write-only descriptor: %s", strerror(errno));
		CHECK(readahead(-1, 0, 4096) < 0 && errno == EBADF, "readahead of a bad descriptor");
		CHECK(pipe(pipefd) == 0, "pipe: %s", strerror(errno));
		CHECK(readahead(pipefd[0], 0, 4096) < 0 && errno == EINVAL, "readahead of a pipe: %s",
		      strerror(errno));
		CHECK(readahead(open(".", O_RDONLY | O_DIRECTORY), 0, 4096) < 0 && errno == EINVAL,
		      "readahead of a directory: %s", strerror(errno));
		close(wo);
		close(pipefd[0]);
		close(pipefd[1]);
	}

	close(fd);
	CHECK(unlink(path) == 0, "unlink: %s", strerror(errno));
	if (!failures)
		printf("pagecache: passed\n");
	return failures ? 1 : 0;
}
