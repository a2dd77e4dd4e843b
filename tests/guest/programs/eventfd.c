/*
 * Event counters: semaphore and counter reads, the 2^64-2 ceiling with
 * non-blocking and blocking writers, a blocked reader woken by a writer,
 * the poll masks, fdinfo, the size and value errors, and a read whose buffer
 * faults keeping the count.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/wait.h>
#define CHECK_NAME "eventfd"
#include "pseudofs.h"

#define CEILING 0xfffffffffffffffeULL

/* read(2) of one value: the value, or (uint64_t)-errno through *err. */
static uint64_t get(int fd, int *err)
{
	uint64_t v = 0;
	ssize_t n = read(fd, &v, sizeof(v));
	*err = n == 8 ? 0 : n < 0 ? errno : -1;
	return v;
}

static int put(int fd, uint64_t v)
{
	ssize_t n = write(fd, &v, sizeof(v));
	return n == 8 ? 0 : n < 0 ? errno : -1;
}

static short revents(int fd)
{
	struct pollfd p = { .fd = fd, .events = POLLIN | POLLOUT };
	return poll(&p, 1, 0) < 0 ? -1 : p.revents;
}

static void test_modes(void)
{
	int err, fd = eventfd(3, EFD_SEMAPHORE | EFD_NONBLOCK);
	CHECK(fd >= 0, "eventfd semaphore: %s", strerror(errno));
	for (int i = 0; i < 3; i++) {
		uint64_t v = get(fd, &err);
		CHECK(err == 0 && v == 1, "semaphore read %d: %llu err %d", i, (unsigned long long)v, err);
	}
	get(fd, &err);
	CHECK(err == EAGAIN, "semaphore read at 0: err %d", err);
	close(fd);

	fd = eventfd(3, EFD_NONBLOCK);
	uint64_t v = get(fd, &err);
	CHECK(err == 0 && v == 3, "counter read: %llu err %d", (unsigned long long)v, err);
	get(fd, &err);
	CHECK(err == EAGAIN, "counter read at 0: err %d", err);
	CHECK(put(fd, 0) == 0 && revents(fd) == POLLOUT, "write of 0 changes nothing: %#x", revents(fd));
	CHECK(put(fd, 5) == 0 && put(fd, 6) == 0, "writes add");
	char path[64];
	snprintf(path, sizeof(path), "/proc/self/fdinfo/%d", fd);
	const char *info = slurp(path);
	CHECK(strstr(info, "eventfd-count:                b\n"), "fdinfo: %s", info);
	v = get(fd, &err);
	CHECK(err == 0 && v == 11, "sum of writes: %llu", (unsigned long long)v);
	close(fd);

	errno = 0;
	CHECK(eventfd(0, 0x2) < 0 && errno == EINVAL, "unknown flag: %s", strerror(errno));
}

/* The ceiling: 2^64-2 fits, one more does not, 2^64-1 is refused outright. */
static void test_ceiling(void)
{
	int err, fd = eventfd(0, EFD_NONBLOCK);
	CHECK(put(fd, ~0ULL) == EINVAL, "write of 2^64-1 not refused");
	CHECK(revents(fd) == POLLOUT, "empty poll %#x", revents(fd));
	CHECK(put(fd, CEILING) == 0, "write to the ceiling");
	CHECK(revents(fd) == POLLIN, "poll at the ceiling %#x", revents(fd));
	CHECK(put(fd, 1) == EAGAIN, "write past the ceiling not EAGAIN");

	/* A blocking writer waits until a read makes room. */
	int bfd = eventfd(0, 0);
	CHECK(put(bfd, CEILING) == 0, "blocking fd to the ceiling");
	pid_t pid = fork();
	if (pid == 0)
		_exit(put(bfd, 7) == 0 ? 0 : 1);
	usleep(100000);
	int status;
	CHECK(waitpid(pid, &status, WNOHANG) == 0, "writer did not block at the ceiling");
	uint64_t v = get(bfd, &err);
	CHECK(err == 0 && v == CEILING, "read at the ceiling: %llu", (unsigned long long)v);
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "blocked writer status %#x", status);
	v = get(bfd, &err);
	CHECK(err == 0 && v == 7, "blocked writer's value: %llu", (unsigned long long)v);

	/* A blocked reader wakes on a write. */
	pid = fork();
	if (pid == 0) {
		usleep(100000);
		_exit(put(bfd, 9) == 0 ? 0 : 1);
	}
	v = get(bfd, &err);
	CHECK(err == 0 && v == 9, "blocked reader: %llu err %d", (unsigned long long)v, err);
	waitpid(pid, &status, 0);
	close(bfd);
	close(fd);
}

/* Short buffers are refused; a long one gets 8 bytes; a faulting one keeps the count. */
static void test_buffers(void)
{
	int fd = eventfd(4, EFD_NONBLOCK);
	char buf[16];
	memset(buf, 0x5a, sizeof(buf));
	errno = 0;
	CHECK(read(fd, buf, 7) < 0 && errno == EINVAL, "7-byte read: %s", strerror(errno));
	errno = 0;
	CHECK(write(fd, buf, 7) < 0 && errno == EINVAL, "7-byte write: %s", strerror(errno));
	CHECK(read(fd, buf, sizeof(buf)) == 8 && buf[0] == 4 && buf[8] == 0x5a,
	      "16-byte read: value %d, byte 8 %#x", buf[0], buf[8]);

	void *gone = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	munmap(gone, 4096);
	for (int sem = 0; sem < 2; sem++) {
		int efd = eventfd(2, EFD_NONBLOCK | (sem ? EFD_SEMAPHORE : 0));
		errno = 0;
		CHECK(read(efd, gone, 8) < 0 && errno == EFAULT, "read to an unmapped page: %s",
		      strerror(errno));
		int err;
		uint64_t v = get(efd, &err);
		CHECK(err == 0 && v == (sem ? 1 : 2), "count after the fault (semaphore %d): %llu", sem,
		      (unsigned long long)v);
		close(efd);
	}
	close(fd);
}

int main(void)
{
	need_proc();
	test_modes();
	test_ceiling();
	test_buffers();
	if (failures)
		return 1;
	printf("eventfd: passed\n");
	return 0;
}
