/*
 * Kernel-native asynchronous I/O on tmpfs files and pipes: contexts and
 * their ring (header, sizing, limits, aio-nr, mremap, exit), reads and
 * writes (plain and vectored), fsync, one-shot poll and its cancellation,
 * refused requests, a full ring, and collecting events with io_getevents
 * and straight from the ring.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                            \
	do {                                        \
		if (!(cond)) {                      \
			printf("aio: FAILED: ");    \
			printf(__VA_ARGS__);        \
			printf("\n");               \
			failures++;                 \
		}                                   \
	} while (0)

#define ERRNO_IS(call, e) ((call) == -1 && errno == (e))

typedef unsigned long aio_context_t;

struct io_event {
	uint64_t data, obj;
	int64_t res, res2;
};

struct iocb {
	uint64_t aio_data;
	uint32_t aio_key, aio_rw_flags;
	uint16_t aio_lio_opcode;
	int16_t aio_reqprio;
	uint32_t aio_fildes;
	uint64_t aio_buf, aio_nbytes;
	int64_t aio_offset;
	uint64_t aio_reserved2;
	uint32_t aio_flags, aio_resfd;
};

struct aio_ring {
	unsigned id, nr, head, tail, magic, compat_features, incompat_features, header_length;
	struct io_event io_events[];
};

_Static_assert(sizeof(struct iocb) == 64, "iocb layout");
_Static_assert(sizeof(struct io_event) == 32, "io_event layout");

enum { PREAD = 0, PWRITE = 1, FSYNC = 2, FDSYNC = 3, POLL = 5, NOOP = 6, PREADV = 7, PWRITEV = 8 };

static long io_setup(unsigned nr, aio_context_t *ctx) { return syscall(SYS_io_setup, nr, ctx); }
static long io_destroy(aio_context_t ctx) { return syscall(SYS_io_destroy, ctx); }
static long io_submit(aio_context_t ctx, long nr, struct iocb **iocbs)
{
	return syscall(SYS_io_submit, ctx, nr, iocbs);
}
static long io_cancel(aio_context_t ctx, struct iocb *iocb, struct io_event *res)
{
	return syscall(SYS_io_cancel, ctx, iocb, res);
}
/* The system calls' own timespec: 32-bit seconds (musl's time_t has 64). */
struct ts32 {
	long tv_sec, tv_nsec;
};

static long io_getevents(aio_context_t ctx, long min_nr, long nr, struct io_event *ev, struct ts32 *ts)
{
	return syscall(SYS_io_getevents, ctx, min_nr, nr, ev, ts);
}

static struct ts32 zero_ts;

static void prep(struct iocb *cb, int op, int fd, void *buf, size_t n, long long off, uint64_t data)
{
	memset(cb, 0, sizeof(*cb));
	cb->aio_lio_opcode = op;
	cb->aio_fildes = fd;
	cb->aio_buf = (uintptr_t)buf;
	cb->aio_nbytes = n;
	cb->aio_offset = off;
	cb->aio_data = data;
}

static long submit1(aio_context_t ctx, struct iocb *cb)
{
	return io_submit(ctx, 1, &cb);
}

/* Waits for exactly one event. */
static int wait1(aio_context_t ctx, struct io_event *ev)
{
	struct ts32 ts = {5, 0};
	return (int)io_getevents(ctx, 1, 1, ev, &ts);
}

static unsigned long read_ulong(const char *path)
{
	char buf[32] = "";
	int fd = open(path, O_RDONLY);
	if (fd < 0)
		return (unsigned long)-1;
	read(fd, buf, sizeof(buf) - 1);
	close(fd);
	return strtoul(buf, NULL, 10);
}

static void test_setup_and_ring(void)
{
	aio_context_t ctx = 0, bad = 1;

	CHECK(ERRNO_IS(io_setup(1, &bad), EINVAL), "io_setup with a non-zero *ctxp");
	CHECK(ERRNO_IS(io_setup(0, &ctx), EINVAL), "io_setup of 0 events");
	CHECK(ERRNO_IS(io_setup(65537, &ctx), EAGAIN), "io_setup above aio-max-nr");
	CHECK(ERRNO_IS(io_setup(4194305, &ctx), EINVAL), "io_setup of a ring too large");
	CHECK(ERRNO_IS(io_setup(1, (aio_context_t *)8), EFAULT), "io_setup with a bad pointer");
	CHECK(ctx == 0, "a failed io_setup stored %lx", ctx);

	CHECK(io_setup(1, &ctx) == 0, "io_setup(1): %s", strerror(errno));
	struct aio_ring *ring = (struct aio_ring *)ctx;
	CHECK(ring->magic == 0xa10a10a1 && ring->header_length == 32 && ring->compat_features == 1 &&
		      ring->incompat_features == 0,
	      "ring header magic %x length %u features %u/%u", ring->magic, ring->header_length,
	      ring->compat_features, ring->incompat_features);
	/* 1 event becomes at least 8 slots: one page, 127 events after the header. */
	CHECK(ring->nr == 127 && ring->id == 0 && ring->head == 0 && ring->tail == 0,
	      "ring nr %u id %u head %u tail %u", ring->nr, ring->id, ring->head, ring->tail);
	CHECK(read_ulong("/proc/sys/fs/aio-nr") == 1, "aio-nr after io_setup(1): %lu",
	      read_ulong("/proc/sys/fs/aio-nr"));

	aio_context_t ctx2 = 0;
	CHECK(io_setup(3, &ctx2) == 0 && ((struct aio_ring *)ctx2)->id == 1, "a second context gets id 1");
	CHECK(read_ulong("/proc/sys/fs/aio-nr") == 4, "aio-nr with two contexts");

	CHECK(io_destroy(ctx) == 0, "io_destroy: %s", strerror(errno));
	CHECK(ERRNO_IS(io_destroy(ctx), EINVAL), "a second io_destroy");
	CHECK(ERRNO_IS(io_destroy(12345), EINVAL), "io_destroy of a made-up id");
	CHECK(io_destroy(ctx2) == 0, "io_destroy of the second");
	CHECK(read_ulong("/proc/sys/fs/aio-nr") == 0, "aio-nr after both were destroyed");

	/* The system-wide limit: 40000 + 40000 > 65536 until the first goes. */
	aio_context_t a = 0, b = 0;
	CHECK(io_setup(40000, &a) == 0, "io_setup(40000): %s", strerror(errno));
	CHECK(ERRNO_IS(io_setup(40000, &b), EAGAIN), "a second io_setup(40000)");
	CHECK(io_destroy(a) == 0 && io_setup(40000, &b) == 0, "io_setup(40000) after the first was destroyed");
	io_destroy(b);
}

static void test_mremap(void)
{
	aio_context_t ctx = 0;
	struct iocb cb, *cbp = &cb;
	struct io_event ev;
	char buf[8];

	CHECK(io_setup(1, &ctx) == 0, "io_setup for mremap");
	void *moved = mremap((void *)ctx, 4096, 4096, MREMAP_MAYMOVE | MREMAP_FIXED,
			     mmap(NULL, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
	CHECK(moved != MAP_FAILED, "mremap of the ring: %s", strerror(errno));
	aio_context_t nctx = (aio_context_t)moved;
	int fd = open("/aio-mremap", O_RDWR | O_CREAT | O_TRUNC, 0600);
	prep(&cb, PREAD, fd, buf, sizeof(buf), 0, 7);
	CHECK(ERRNO_IS(io_submit(ctx, 1, &cbp), EINVAL), "the old address is no context");
	CHECK(io_submit(nctx, 1, &cbp) == 1 && wait1(nctx, &ev) == 1 && ev.data == 7 && ev.res == 0,
	      "the moved ring serves the context");
	CHECK(io_destroy(nctx) == 0, "io_destroy at the new address");
	close(fd);
	unlink("/aio-mremap");
}

static void test_read_write(void)
{
	aio_context_t ctx = 0;
	struct io_event ev[4];
	struct iocb cb[3], *cbs[3] = {&cb[0], &cb[1], &cb[2]};
	char out[6000], in[6000];

	for (size_t i = 0; i < sizeof(out); i++)
		out[i] = (char)(i * 13 + 1);
	CHECK(io_setup(16, &ctx) == 0, "io_setup(16)");
	int fd = open("/aio-file", O_RDWR | O_CREAT | O_TRUNC, 0600);

	prep(&cb[0], PWRITE, fd, out, sizeof(out), 100, 11);
	cb[0].aio_key = 99; /* the kernel clears it */
	CHECK(submit1(ctx, &cb[0]) == 1, "pwrite submitted: %s", strerror(errno));
	CHECK(cb[0].aio_key == 0, "aio_key cleared at submission");
	CHECK(wait1(ctx, ev) == 1 && ev[0].data == 11 && ev[0].obj == (uintptr_t)&cb[0] &&
		      ev[0].res == (int64_t)sizeof(out) && ev[0].res2 == 0,
	      "pwrite event data %llu res %lld", (unsigned long long)ev[0].data, (long long)ev[0].res);

	memset(in, 0, sizeof(in));
	prep(&cb[0], PREAD, fd, in, sizeof(in), 100, 12);
	CHECK(submit1(ctx, &cb[0]) == 1 && wait1(ctx, ev) == 1 && ev[0].res == (int64_t)sizeof(in) &&
		      memcmp(in, out, sizeof(in)) == 0,
	      "pread returns what pwrite wrote");

	/* Vectored: two segments read back across the written range. */
	char v1[50], v2[70];
	struct iovec iov[2] = {{v1, sizeof(v1)}, {v2, sizeof(v2)}};
	prep(&cb[0], PREADV, fd, iov, 2, 130, 13);
	CHECK(submit1(ctx, &cb[0]) == 1 && wait1(ctx, ev) == 1 && ev[0].res == 120 &&
		      memcmp(v1, out + 30, 50) == 0 && memcmp(v2, out + 80, 70) == 0,
	      "preadv res %lld", (long long)ev[0].res);
	struct iovec wv[2] = {{"abc", 3}, {"defg", 4}};
	prep(&cb[0], PWRITEV, fd, wv, 2, 0, 14);
	CHECK(submit1(ctx, &cb[0]) == 1 && wait1(ctx, ev) == 1 && ev[0].res == 7 &&
		      pread(fd, in, 7, 0) == 7 && memcmp(in, "abcdefg", 7) == 0,
	      "pwritev");

	/* Beyond the end of file: accepted, res 0. */
	prep(&cb[0], PREAD, fd, in, 10, 1 << 20, 15);
	CHECK(submit1(ctx, &cb[0]) == 1 && wait1(ctx, ev) == 1 && ev[0].res == 0, "pread beyond EOF");

	/* fsync: only with every other field zero. */
	prep(&cb[0], FSYNC, fd, NULL, 0, 0, 16);
	CHECK(submit1(ctx, &cb[0]) == 1 && wait1(ctx, ev) == 1 && ev[0].data == 16 && ev[0].res == 0,
	      "fsync event");
	prep(&cb[0], FDSYNC, fd, NULL, 0, 0, 17);
	CHECK(submit1(ctx, &cb[0]) == 1 && wait1(ctx, ev) == 1 && ev[0].data == 17 && ev[0].res == 0,
	      "fdatasync event");

	/* Refused requests: an error from io_submit and no event. */
	int wronly = open("/aio-file", O_WRONLY);
	struct {
		const char *what;
		int op, fd;
		uint32_t rw_flags;
		uint64_t nbytes, reserved2;
		int err;
	} refused[] = {
		{"read on a write-only descriptor", PREAD, wronly, 0, 10, 0, EBADF},
		{"a closed descriptor", PREAD, 1000, 0, 10, 0, EBADF},
		{"opcode 6", NOOP, fd, 0, 10, 0, EINVAL},
		{"opcode 4", 4, fd, 0, 10, 0, EINVAL},
		{"opcode 9", 9, fd, 0, 10, 0, EINVAL},
		{"unknown rw flag 32", PREAD, fd, 32, 10, 0, EOPNOTSUPP},
		{"fsync with a byte count", FSYNC, fd, 0, 10, 0, EINVAL},
		{"reserved field set", PREAD, fd, 0, 10, 1, EINVAL},
		{"negative byte count", PREAD, fd, 0, 0x80000000u, 0, EINVAL},
	};
	for (size_t i = 0; i < sizeof(refused) / sizeof(refused[0]); i++) {
		prep(&cb[0], refused[i].op, refused[i].fd, in, refused[i].nbytes, 0, 20 + i);
		cb[0].aio_rw_flags = refused[i].rw_flags;
		cb[0].aio_reserved2 = refused[i].reserved2;
		CHECK(ERRNO_IS(submit1(ctx, &cb[0]), refused[i].err), "%s: errno %d", refused[i].what, errno);
	}
	CHECK(io_getevents(ctx, 0, 4, ev, &zero_ts) == 0, "refused requests posted no event");
	close(wronly);

	/* Three iocbs, the second refused: one accepted, one event. */
	prep(&cb[0], PREAD, fd, in, 5, 0, 31);
	prep(&cb[1], PREAD, fd, in, 5, 0, 32);
	cb[1].aio_reserved2 = 1;
	prep(&cb[2], PREAD, fd, in, 5, 0, 33);
	CHECK(io_submit(ctx, 3, cbs) == 1, "io_submit stops at the refused iocb");
	CHECK(wait1(ctx, ev) == 1 && ev[0].data == 31, "the first one's event");
	CHECK(io_getevents(ctx, 0, 4, ev, &zero_ts) == 0, "and no other");

	CHECK(io_submit(ctx, 0, cbs) == 0, "io_submit of nothing");
	CHECK(ERRNO_IS(io_submit(ctx, -1, cbs), EINVAL), "io_submit of a negative count");
	CHECK(ERRNO_IS(io_submit(ctx, 1, (struct iocb **)8), EFAULT), "io_submit with a bad array");

	/* Collecting: argument checks and timeouts. */
	CHECK(ERRNO_IS(io_getevents(ctx, 2, 1, ev, NULL), EINVAL), "min_nr above nr");
	CHECK(ERRNO_IS(io_getevents(ctx, -1, 1, ev, NULL), EINVAL), "negative min_nr");
	CHECK(ERRNO_IS(io_getevents(0x1000, 0, 1, ev, NULL), EINVAL), "unknown context");
	struct timespec t0, t1;
	struct ts32 wait_ts = {0, 200 * 1000 * 1000};
	clock_gettime(CLOCK_MONOTONIC, &t0);
	long got = io_getevents(ctx, 1, 1, ev, &wait_ts);
	clock_gettime(CLOCK_MONOTONIC, &t1);
	long ms = (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000;
	CHECK(got == 0 && ms >= 150, "an expiring timeout gives 0 after the delay: %ld after %ld ms", got, ms);
	struct {
		void *mask;
		size_t size;
	} usig = {&t0, 16};
	CHECK(ERRNO_IS(syscall(SYS_io_pgetevents, ctx, 0, 1, ev, &zero_ts, &usig), EINVAL),
	      "io_pgetevents with a 16-byte signal set");
	CHECK(syscall(SYS_io_pgetevents, ctx, 0, 1, ev, &zero_ts, NULL) == 0, "io_pgetevents without a mask");

	CHECK(io_destroy(ctx) == 0, "io_destroy");
	close(fd);
	unlink("/aio-file");
}

static void test_poll(void)
{
	aio_context_t ctx = 0;
	struct iocb cb[2];
	struct io_event ev;
	int p[2];

	CHECK(io_setup(8, &ctx) == 0 && pipe(p) == 0, "set-up for poll");

	/* Ready at once. */
	write(p[1], "x", 1);
	prep(&cb[0], POLL, p[0], (void *)(uintptr_t)POLLIN, 0, 0, 41);
	CHECK(submit1(ctx, &cb[0]) == 1 && wait1(ctx, &ev) == 1 && ev.data == 41 && (ev.res & POLLIN),
	      "poll on a pipe with data: res %llx", (long long)ev.res);
	char c;
	read(p[0], &c, 1);

	/* Becomes ready later. */
	prep(&cb[0], POLL, p[0], (void *)(uintptr_t)POLLIN, 0, 0, 42);
	CHECK(submit1(ctx, &cb[0]) == 1, "poll on an empty pipe submitted");
	CHECK(io_getevents(ctx, 0, 1, &ev, &zero_ts) == 0, "nothing before data arrives");
	write(p[1], "y", 1);
	CHECK(wait1(ctx, &ev) == 1 && ev.data == 42 && ev.res == (POLLIN | POLLRDNORM),
	      "poll completes when data arrives: res %llx", (long long)ev.res);
	read(p[0], &c, 1);

	/* Cancelled: EINPROGRESS, then the event with res 0. */
	prep(&cb[0], POLL, p[0], (void *)(uintptr_t)POLLIN, 0, 0, 43);
	CHECK(submit1(ctx, &cb[0]) == 1, "poll to cancel submitted");
	CHECK(ERRNO_IS(io_cancel(ctx, &cb[0], &ev), EINPROGRESS), "io_cancel of a poll: errno %d", errno);
	CHECK(wait1(ctx, &ev) == 1 && ev.data == 43 && ev.res == 0, "cancelled poll's event res %lld",
	      (long long)ev.res);
	CHECK(ERRNO_IS(io_cancel(ctx, &cb[0], &ev), EINVAL), "io_cancel of a finished request");
	cb[1] = cb[0];
	CHECK(ERRNO_IS(io_cancel(ctx, &cb[1], &ev), EINVAL), "io_cancel of an unknown request");
	cb[1].aio_key = 1;
	CHECK(ERRNO_IS(io_cancel(ctx, &cb[1], &ev), EINVAL), "io_cancel with a non-zero key");

	/* A regular file has no poll operation: ready for reading and writing. */
	int fd = open("/aio-poll", O_RDWR | O_CREAT | O_TRUNC, 0600);
	prep(&cb[0], POLL, fd, (void *)(uintptr_t)(POLLIN | POLLPRI), 0, 0, 44);
	CHECK(submit1(ctx, &cb[0]) == 1 && wait1(ctx, &ev) == 1 && ev.res == POLLIN,
	      "poll on a tmpfs file: res %llx", (long long)ev.res);
	prep(&cb[0], POLL, fd, (void *)(uintptr_t)0x10000, 0, 0, 45);
	CHECK(ERRNO_IS(submit1(ctx, &cb[0]), EINVAL), "poll mask above 16 bits");

	/* A poll still waiting when the context is destroyed is cancelled and drained. */
	prep(&cb[0], POLL, p[0], (void *)(uintptr_t)POLLIN, 0, 0, 46);
	CHECK(submit1(ctx, &cb[0]) == 1, "a waiting poll");
	CHECK(io_destroy(ctx) == 0, "io_destroy with a waiting poll");
	close(fd);
	unlink("/aio-poll");
	close(p[0]);
	close(p[1]);
}

/* A full ring refuses with EAGAIN; consuming events, also straight from the ring, frees slots. */
static void test_full_ring(void)
{
	aio_context_t ctx = 0;
	static struct iocb cbs[200];
	static struct iocb *cbp[200];
	static struct io_event ev[200];
	char buf[4];
	int fd = open("/aio-full", O_RDWR | O_CREAT | O_TRUNC, 0600);

	CHECK(io_setup(1, &ctx) == 0, "io_setup for a full ring");
	struct aio_ring *ring = (struct aio_ring *)ctx;
	for (int i = 0; i < 200; i++) {
		prep(&cbs[i], PREAD, fd, buf, sizeof(buf), 0, (uint64_t)i);
		cbp[i] = &cbs[i];
	}
	long n = io_submit(ctx, 200, cbp);
	CHECK(n >= 1 && n <= (long)ring->nr - 1, "a full ring takes %ld of 200", n);
	CHECK(ERRNO_IS(submit1(ctx, &cbs[0]), EAGAIN), "one more is refused while the events are unread");
	CHECK(ring->tail == (unsigned)n, "ring tail %u after %ld events", ring->tail, n);

	/* Consume half from user memory, the rest with io_getevents. */
	unsigned half = (unsigned)n / 2;
	int in_order = 1;
	for (unsigned i = 0; i < half; i++)
		in_order &= ring->io_events[ring->head + i].data == i;
	ring->head += half;
	CHECK(in_order, "events in the ring in submission order");
	CHECK(io_getevents(ctx, n - half, 200, ev, &zero_ts) == n - half && ev[0].data == half,
	      "io_getevents gets the rest");
	CHECK(ring->head == ring->tail, "head meets tail");
	CHECK(io_submit(ctx, 200, cbp) == n, "the same number fits again after consuming");
	CHECK(io_getevents(ctx, n, 200, ev, &zero_ts) == n, "and comes back");
	CHECK(io_destroy(ctx) == 0, "io_destroy");
	close(fd);
	unlink("/aio-full");
}

static aio_context_t blocked_ctx;
static long blocked_ret;
static int blocked_errno;

static void *blocked_reader(void *arg)
{
	struct io_event ev;
	blocked_ret = io_getevents(blocked_ctx, 1, 1, &ev, NULL);
	blocked_errno = errno;
	return NULL;
}

static void test_destroy_and_exit(void)
{
	pthread_t t;

	/* A collector blocked in io_getevents fails with EINVAL when the context is destroyed. */
	CHECK(io_setup(4, &blocked_ctx) == 0, "io_setup for a blocked reader");
	pthread_create(&t, NULL, blocked_reader, NULL);
	usleep(100 * 1000);
	CHECK(io_destroy(blocked_ctx) == 0, "io_destroy under a blocked reader");
	pthread_join(t, NULL);
	CHECK(blocked_ret == -1 && blocked_errno == EINVAL, "the blocked reader got %ld errno %d", blocked_ret,
	      blocked_errno);

	/* A process that exits with live contexts gives their charge back. */
	pid_t pid = fork();
	if (pid == 0) {
		aio_context_t a = 0, b = 0;
		int p[2];
		struct iocb cb;
		pipe(p);
		prep(&cb, POLL, p[0], (void *)(uintptr_t)POLLIN, 0, 0, 1);
		_exit(io_setup(100, &a) || io_setup(200, &b) || submit1(a, &cb) != 1 ||
		      read_ulong("/proc/sys/fs/aio-nr") != 300);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the child's contexts: status %x", status);
	CHECK(read_ulong("/proc/sys/fs/aio-nr") == 0, "aio-nr after the child exited: %lu",
	      read_ulong("/proc/sys/fs/aio-nr"));
}

int main(void)
{
	setvbuf(stdout, NULL, _IONBF, 0);
	mkdir("/proc", 0555);
	if (access("/proc/sys", F_OK))
		mount("proc", "/proc", "proc", 0, NULL);
	CHECK(read_ulong("/proc/sys/fs/aio-max-nr") == 65536, "aio-max-nr default: %lu", read_ulong("/proc/sys/fs/aio-max-nr"));

	test_setup_and_ring();
	test_mremap();
	test_read_write();
	test_poll();
	test_full_ring();
	test_destroy_and_exit();

	if (failures)
		return 1;
	printf("aio: passed\n");
	return 0;
}
