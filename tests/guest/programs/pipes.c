/*
 * Pipes and FIFOs: atomic writes of up to PIPE_BUF bytes from two writers,
 * EPIPE and SIGPIPE without a reader, ring-size changes, FIONREAD, a FIFO
 * opened from both ends, O_NONBLOCK EAGAIN, poll/select/ppoll readiness and
 * timeouts, and a pipe between a parent and its child.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("pipes: FAILED: ");     \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			failures++;                    \
		}                                      \
	} while (0)

/* Two children write PIPE_BUF-byte records of their own letter; none may interleave. */
static void test_atomic_writers(void)
{
	enum { RECORDS = 64 };
	int p[2];
	CHECK(pipe(p) == 0, "pipe: %s", strerror(errno));
	for (int w = 0; w < 2; w++) {
		pid_t pid = fork();
		if (pid == 0) {
			static char rec[PIPE_BUF];
			close(p[0]);
			memset(rec, 'a' + w, sizeof(rec));
			for (int i = 0; i < RECORDS; i++)
				if (write(p[1], rec, sizeof(rec)) != sizeof(rec))
					_exit(1);
			_exit(0);
		}
	}
	close(p[1]);
	static char rec[PIPE_BUF];
	int counts[2] = { 0, 0 }, bad = 0;
	for (;;) {
		size_t got = 0;
		ssize_t n = 0;
		while (got < sizeof(rec) && (n = read(p[0], rec + got, sizeof(rec) - got)) > 0)
			got += (size_t)n;
		if (got == 0)
			break;
		if (got != sizeof(rec)) {
			bad++;
			break;
		}
		int c = rec[0] - 'a';
		for (size_t i = 0; i < sizeof(rec); i++)
			if (rec[i] != rec[0])
				bad++;
		if (c == 0 || c == 1)
			counts[c]++;
		else
			bad++;
	}
	close(p[0]);
	for (int w = 0; w < 2; w++) {
		int status;
		wait(&status);
		CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "writer status %#x", status);
	}
	CHECK(!bad && counts[0] == RECORDS && counts[1] == RECORDS,
	      "atomic records: bad %d, a %d, b %d", bad, counts[0], counts[1]);
}

static volatile sig_atomic_t got_sigpipe;
static void on_sigpipe(int sig) { got_sigpipe = sig; }

static void test_epipe(void)
{
	int p[2];
	CHECK(pipe(p) == 0, "pipe: %s", strerror(errno));
	close(p[0]);

	/* EPIPE shows only to a writer that survives SIGPIPE. */
	if (signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
		printf("pipes: no signal handlers (%s): EPIPE not checked\n", strerror(errno));
	} else {
		errno = 0;
		CHECK(write(p[1], "x", 1) == -1 && errno == EPIPE, "write, SIGPIPE ignored: %s",
		      strerror(errno));

		signal(SIGPIPE, on_sigpipe);
		got_sigpipe = 0;
		errno = 0;
		ssize_t n = write(p[1], "x", 1);
		CHECK(n == -1 && errno == EPIPE, "write, SIGPIPE caught: %zd %s", n, strerror(errno));
		CHECK(got_sigpipe == SIGPIPE, "SIGPIPE not delivered");
		signal(SIGPIPE, SIG_DFL);
	}
	close(p[1]);

	/* Default action: the writer dies of SIGPIPE. */
	CHECK(pipe(p) == 0, "pipe: %s", strerror(errno));
	close(p[0]);
	pid_t pid = fork();
	if (pid == 0) {
		(void)write(p[1], "x", 1);
		_exit(0);
	}
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE, "child status %#x", status);
	close(p[1]);
}

/* FIONREAD against an expected count; skipped (and said so) while ioctl(2) is absent. */
static void check_fionread(int fd, int expect)
{
	int avail = -1;
	if (ioctl(fd, FIONREAD, &avail) < 0 && errno == ENOSYS) {
		printf("pipes: no ioctl: FIONREAD %d not checked\n", expect);
		return;
	}
	CHECK(avail == expect, "FIONREAD %d, expected %d", avail, expect);
}

static void test_sizes(void)
{
	int p[2];
	CHECK(pipe(p) == 0, "pipe: %s", strerror(errno));
	CHECK(fcntl(p[0], F_GETPIPE_SZ) == 65536, "default size %d", fcntl(p[0], F_GETPIPE_SZ));

	static const struct { unsigned long arg; int result; int err; } cases[] = {
		{ 1, 4096, 0 }, { 5000, 8192, 0 }, { 65536, 65536, 0 },
		{ 0x80000001UL, -1, EINVAL },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		errno = 0;
		int r = fcntl(p[1], F_SETPIPE_SZ, cases[i].arg);
		CHECK(r == cases[i].result && (r >= 0 || errno == cases[i].err),
		      "F_SETPIPE_SZ %lu: %d %s", cases[i].arg, r, strerror(errno));
	}

	/* Three slots of 100 bytes: FIONREAD 300; no shrink below them, data kept in order. */
	char buf[100];
	for (int i = 0; i < 3; i++) {
		memset(buf, '0' + i, sizeof(buf));
		CHECK(write(p[1], buf, sizeof(buf)) == 100, "write %d", i);
		/* A fresh slot for each write: fill the rest of the page. */
		static char pad[4096 - 100];
		memset(pad, '0' + i, sizeof(pad));
		CHECK(write(p[1], pad, sizeof(pad)) == sizeof(pad), "pad %d", i);
	}
	check_fionread(p[0], 3 * 4096);
	errno = 0;
	CHECK(fcntl(p[1], F_SETPIPE_SZ, 4096) == -1 && errno == EBUSY, "shrink below data: %s",
	      strerror(errno));
	CHECK(fcntl(p[1], F_SETPIPE_SZ, 16384) == 16384, "shrink to 4 slots");
	static char page[4096];
	for (int i = 0; i < 3; i++) {
		CHECK(read(p[0], page, sizeof(page)) == 4096, "read slot %d", i);
		CHECK(page[0] == '0' + i && page[4095] == '0' + i, "slot %d holds %c", i, page[0]);
	}
	close(p[0]);
	close(p[1]);

	/* FIONREAD sums merged small writes. */
	CHECK(pipe(p) == 0, "pipe");
	for (int i = 0; i < 3; i++)
		CHECK(write(p[1], buf, sizeof(buf)) == 100, "small write %d", i);
	check_fionread(p[0], 300);

	errno = 0;
	CHECK(fcntl(0, F_GETPIPE_SZ) == -1 && errno == EBADF, "F_GETPIPE_SZ on a non-pipe: %s",
	      strerror(errno));
	close(p[0]);
	close(p[1]);
}

static void test_nonblock(void)
{
	int p[2];
	char c;
	CHECK(pipe2(p, O_NONBLOCK) == 0, "pipe2: %s", strerror(errno));
	errno = 0;
	CHECK(read(p[0], &c, 1) == -1 && errno == EAGAIN, "empty read: %s", strerror(errno));

	/* Fill the ring; then a page-sized write fails whole, a small one merges. */
	CHECK(fcntl(p[1], F_SETPIPE_SZ, 4096) == 4096, "one slot");
	static char buf[4096];
	CHECK(write(p[1], buf, 100) == 100, "first write");
	errno = 0;
	CHECK(write(p[1], buf, 4096) == -1 && errno == EAGAIN, "full write: %s", strerror(errno));
	CHECK(write(p[1], buf, 100) == 100, "merged write into the full ring");
	CHECK(write(p[1], buf, 4096 - 200) == 4096 - 200, "fill the page");
	errno = 0;
	CHECK(write(p[1], buf, 1) == -1 && errno == EAGAIN, "full page: %s", strerror(errno));
	CHECK(pipe2(p, 0x40) == -1 && errno == EINVAL, "pipe2 bad flags: %s", strerror(errno));
	close(p[0]);
	close(p[1]);
}

static void test_fifo(void)
{
	const char *path = "/pipes.fifo";
	unlink(path);
	CHECK(mknod(path, S_IFIFO | 0600, 0) == 0, "mknod: %s", strerror(errno));

	errno = 0;
	CHECK(open(path, O_WRONLY | O_NONBLOCK) == -1 && errno == ENXIO, "writer without reader: %s",
	      strerror(errno));
	int r = open(path, O_RDONLY | O_NONBLOCK);
	CHECK(r >= 0, "non-blocking reader: %s", strerror(errno));
	/* No writer ever came: no POLLHUP for this reader. */
	struct pollfd pfd = { .fd = r, .events = POLLIN };
	CHECK(poll(&pfd, 1, 0) == 0 && pfd.revents == 0, "fresh FIFO reader revents %#x", pfd.revents);

	int w = open(path, O_WRONLY);
	CHECK(w >= 0, "writer: %s", strerror(errno));
	CHECK(write(w, "fifo", 4) == 4, "write");
	char buf[8] = { 0 };
	CHECK(read(r, buf, sizeof(buf)) == 4 && !memcmp(buf, "fifo", 4), "read '%s'", buf);
	close(w);
	CHECK(read(r, buf, sizeof(buf)) == 0, "EOF after the writer left");
	pfd.revents = 0;
	CHECK(poll(&pfd, 1, 0) == 1 && pfd.revents == POLLHUP, "POLLHUP revents %#x", pfd.revents);
	close(r);

	/* Read-write never blocks; a blocking reader waits for the child's writer. */
	int rw = open(path, O_RDWR);
	CHECK(rw >= 0, "O_RDWR: %s", strerror(errno));
	close(rw);
	pid_t pid = fork();
	if (pid == 0) {
		int fd = open(path, O_WRONLY);
		_exit(fd >= 0 && write(fd, "child", 5) == 5 ? 0 : 1);
	}
	r = open(path, O_RDONLY);
	CHECK(r >= 0, "blocking reader: %s", strerror(errno));
	memset(buf, 0, sizeof(buf));
	CHECK(read(r, buf, sizeof(buf)) == 5 && !memcmp(buf, "child", 5), "from child '%s'", buf);
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "child status %#x", status);
	close(r);
	unlink(path);
}

static void test_poll(void)
{
	int p[2];
	CHECK(pipe(p) == 0, "pipe");

	struct pollfd fds[4] = {
		{ .fd = p[0], .events = POLLIN },
		{ .fd = p[1], .events = POLLOUT },
		{ .fd = -1, .events = POLLIN },
		{ .fd = 1000, .events = POLLIN },
	};
	fds[2].revents = 0x7f;
	int n = poll(fds, 4, 0);
	CHECK(n == 2 && fds[0].revents == 0 && fds[1].revents == POLLOUT && fds[2].revents == 0 &&
		      fds[3].revents == POLLNVAL,
	      "poll zero timeout: %d %#x %#x %#x %#x", n, fds[0].revents, fds[1].revents,
	      fds[2].revents, fds[3].revents);

	/* A short timeout on an empty pipe expires with nothing ready. */
	n = poll(fds, 1, 20);
	CHECK(n == 0 && fds[0].revents == 0, "poll 20 ms: %d %#x", n, fds[0].revents);

	struct timespec ts = { 0, 20 * 1000 * 1000 };
	n = ppoll(fds, 1, &ts, NULL);
	CHECK(n == 0, "ppoll 20 ms: %d", n);
	ts.tv_nsec = 1000000000;
	errno = 0;
	CHECK(ppoll(fds, 1, &ts, NULL) == -1 && errno == EINVAL, "ppoll bad timeout: %s",
	      strerror(errno));

	/* Readiness wakes a sleeper: the child writes while the parent sleeps forever. */
	pid_t pid = fork();
	if (pid == 0) {
		usleep(20000);
		_exit(write(p[1], "w", 1) == 1 ? 0 : 1);
	}
	fds[0].revents = 0;
	n = poll(fds, 1, -1);
	CHECK(n == 1 && fds[0].revents == POLLIN, "poll wake: %d %#x", n, fds[0].revents);
	waitpid(pid, NULL, 0);

	fd_set rd, wr;
	FD_ZERO(&rd);
	FD_ZERO(&wr);
	FD_SET(p[0], &rd);
	FD_SET(p[1], &wr);
	struct timeval tv = { 0, 0 };
	n = select(p[1] + 1, &rd, &wr, NULL, &tv);
	CHECK(n == 2 && FD_ISSET(p[0], &rd) && FD_ISSET(p[1], &wr), "select ready: %d", n);

	char c;
	CHECK(read(p[0], &c, 1) == 1, "drain");
	FD_ZERO(&rd);
	FD_SET(p[0], &rd);
	tv.tv_sec = 0;
	tv.tv_usec = 20000;
	n = select(p[0] + 1, &rd, NULL, NULL, &tv);
	CHECK(n == 0 && !FD_ISSET(p[0], &rd), "select 20 ms: %d", n);

	int closed = dup(p[0]);
	close(closed);
	FD_ZERO(&rd);
	FD_SET(closed, &rd);
	errno = 0;
	tv.tv_usec = 0;
	CHECK(select(closed + 1, &rd, NULL, NULL, &tv) == -1 && errno == EBADF,
	      "select closed fd %d: %s", closed, strerror(errno));
	errno = 0;
	CHECK(select(-1, NULL, NULL, NULL, &tv) == -1 && errno == EINVAL, "select n < 0: %s",
	      strerror(errno));

	/* The last writer gone: POLLHUP although only POLLIN was asked for. */
	close(p[1]);
	fds[0].revents = 0;
	n = poll(fds, 1, 0);
	CHECK(n == 1 && fds[0].revents == POLLHUP, "POLLHUP unrequested: %#x", fds[0].revents);
	close(p[0]);

	/* The reader gone: POLLERR for the writer. */
	CHECK(pipe(p) == 0, "pipe");
	close(p[0]);
	struct pollfd wfd = { .fd = p[1], .events = POLLOUT };
	n = poll(&wfd, 1, 0);
	CHECK(n == 1 && wfd.revents == (POLLOUT | POLLERR), "POLLERR: %#x", wfd.revents);
	close(p[1]);
}

/* The parent sends numbers down one pipe; the child sends back their sum. */
static void test_fork_pipe(void)
{
	int down[2], up[2];
	CHECK(pipe(down) == 0 && pipe(up) == 0, "pipes");
	pid_t pid = fork();
	if (pid == 0) {
		close(down[1]);
		close(up[0]);
		long sum = 0, v;
		while (read(down[0], &v, sizeof(v)) == sizeof(v))
			sum += v;
		_exit(write(up[1], &sum, sizeof(sum)) == sizeof(sum) ? 0 : 1);
	}
	close(down[0]);
	close(up[1]);
	long expect = 0;
	for (long v = 1; v <= 20000; v++) {
		expect += v;
		if (write(down[1], &v, sizeof(v)) != sizeof(v)) {
			CHECK(0, "write %ld: %s", v, strerror(errno));
			break;
		}
	}
	close(down[1]);
	long sum = -1;
	CHECK(read(up[0], &sum, sizeof(sum)) == sizeof(sum) && sum == expect, "sum %ld, expected %ld",
	      sum, expect);
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "child status %#x", status);
	close(up[0]);
}

int main(void)
{
	/* Without a console, keep the test's descriptors off 0, 1 and 2. */
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) < 0 && open("/", O_RDONLY) != fd)
			break;
	setvbuf(stdout, NULL, _IOLBF, 0);
	test_sizes();
	test_nonblock();
	test_epipe();
	test_poll();
	test_fifo();
	test_fork_pipe();
	test_atomic_writers();
	if (failures)
		printf("pipes: %d FAILED\n", failures);
	else
		printf("pipes: passed\n");
	return failures != 0;
}
