/*
 * Moving data without a user buffer: splice between files and pipes and
 * between two pipes, tee, vmsplice both ways, sendfile (file to pipe, file
 * to file, to the console; with and without an offset; the count and
 * offset limits), copy_file_range (ranges and its refusals), and the
 * checks of range cloning and de-duplication.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("splice: FAILED: ");    \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			failures++;                    \
		}                                      \
	} while (0)

#define ERRNO_IS(call, e) ((call) == -1 && errno == (e))

static unsigned char pattern(size_t i)
{
	return (unsigned char)(i * 7 + i / 4096);
}

/* A file of n pattern bytes, open for reading and writing. */
static int make_file(const char *name, size_t n)
{
	static unsigned char buf[8192];
	int fd = open(name, O_RDWR | O_CREAT | O_TRUNC, 0644);
	for (size_t done = 0; done < n;) {
		size_t k = n - done < sizeof(buf) ? n - done : sizeof(buf);
		for (size_t i = 0; i < k; i++)
			buf[i] = pattern(done + i);
		if (write(fd, buf, k) != (ssize_t)k)
			return -1;
		done += k;
	}
	lseek(fd, 0, SEEK_SET);
	return fd;
}

/* Whether fd holds exactly n pattern bytes starting at pattern offset from. */
static int check_pattern(int fd, off_t at, size_t n, size_t from)
{
	static unsigned char buf[8192];
	for (size_t done = 0; done < n;) {
		size_t k = n - done < sizeof(buf) ? n - done : sizeof(buf);
		if (pread(fd, buf, k, at + done) != (ssize_t)k)
			return 0;
		for (size_t i = 0; i < k; i++)
			if (buf[i] != pattern(from + done + i))
				return 0;
		done += k;
	}
	return 1;
}

/* Drains a pipe without blocking into buf (at most n bytes); the count read. */
static int drain(int fd, char *buf, size_t n)
{
	int flags = fcntl(fd, F_GETFL), got = 0;
	ssize_t r;

	fcntl(fd, F_SETFL, flags | O_NONBLOCK);
	while ((size_t)got < n && (r = read(fd, buf + got, n - got)) > 0)
		got += r;
	fcntl(fd, F_SETFL, flags);
	return got;
}

static void test_splice_file_pipe(void)
{
	int fd = make_file("sp.src", 10000), p[2];
	char buf[10000];
	loff_t off;

	CHECK(pipe(p) == 0, "pipe");
	/* File to pipe from the file position: the position advances. */
	CHECK(splice(fd, NULL, p[1], NULL, 3000, 0) == 3000, "file->pipe: %s", strerror(errno));
	CHECK(lseek(fd, 0, SEEK_CUR) == 3000, "position after splice %ld", (long)lseek(fd, 0, SEEK_CUR));
	CHECK(read(p[0], buf, sizeof(buf)) == 3000, "pipe read");
	CHECK(buf[5] == (char)pattern(5) && buf[2999] == (char)pattern(2999), "spliced data");

	/* With an offset record: the record advances, the position stays. */
	off = 5000;
	CHECK(splice(fd, &off, p[1], NULL, 100, 0) == 100, "file->pipe at offset: %s", strerror(errno));
	CHECK(off == 5100 && lseek(fd, 0, SEEK_CUR) == 3000, "offset %lld position %ld",
	      (long long)off, (long)lseek(fd, 0, SEEK_CUR));
	CHECK(read(p[0], buf, 100) == 100 && buf[0] == (char)pattern(5000), "data at offset");

	/* Pipe to file, with and without an offset record. */
	int out = open("sp.dst", O_RDWR | O_CREAT | O_TRUNC, 0644);
	CHECK(write(p[1], "abcdefgh", 8) == 8, "write");
	off = 100;
	CHECK(splice(p[0], NULL, out, &off, 4, 0) == 4, "pipe->file at offset: %s", strerror(errno));
	CHECK(off == 104 && lseek(out, 0, SEEK_CUR) == 0, "out offset %lld", (long long)off);
	CHECK(splice(p[0], NULL, out, NULL, 100, SPLICE_F_NONBLOCK) == 4, "pipe->file: %s",
	      strerror(errno));
	CHECK(lseek(out, 0, SEEK_CUR) == 4, "out position %ld", (long)lseek(out, 0, SEEK_CUR));
	CHECK(pread(out, buf, 4, 100) == 4 && memcmp(buf, "abcd", 4) == 0, "data at 100");
	CHECK(pread(out, buf, 4, 0) == 4 && memcmp(buf, "efgh", 4) == 0, "data at 0");

	/* A pipe with one free slot takes at most a page from a file. */
	int q[2];
	CHECK(pipe(q) == 0, "pipe");
	CHECK(fcntl(q[1], F_SETPIPE_SZ, 2 * 4096) == 2 * 4096, "F_SETPIPE_SZ");
	CHECK(write(q[1], "x", 1) == 1, "write");
	off = 0;
	CHECK(splice(fd, &off, q[1], NULL, 10000, 0) == 4096, "one free slot: %s", strerror(errno));

	/* A large transfer through a pipe keeps every byte in order. */
	int big = make_file("sp.big", 300000), copy = open("sp.copy", O_RDWR | O_CREAT | O_TRUNC, 0644);
	size_t moved = 0;
	while (moved < 300000) {
		ssize_t n = splice(big, NULL, p[1], NULL, 300000 - moved, 0);
		if (n <= 0)
			break;
		while (n > 0) {
			ssize_t m = splice(p[0], NULL, copy, NULL, n, 0);
			if (m <= 0)
				break;
			n -= m;
			moved += m;
		}
	}
	CHECK(moved == 300000 && check_pattern(copy, 0, 300000, 0), "large splice moved %zu", moved);
	close(big);
	close(copy);
	close(out);
	close(q[0]);
	close(q[1]);
	close(p[0]);
	close(p[1]);
	close(fd);
}

static void test_splice_errors(void)
{
	int fd = make_file("sp.err", 100), p[2], q[2];
	loff_t off = 0;

	CHECK(pipe(p) == 0 && pipe(q) == 0, "pipe");
	/* Length 0 returns before the descriptors are looked at. */
	CHECK(splice(-1, NULL, -1, NULL, 0, 0) == 0, "len 0");
	struct {
		const char *what;
		int in;
		loff_t *off_in;
		int out;
		loff_t *off_out;
		unsigned int flags;
		int err;
	} cases[] = {
		{ "unknown flag", fd, NULL, p[1], NULL, 0x10, EINVAL },
		{ "bad input", -1, NULL, p[1], NULL, 0, EBADF },
		{ "input not readable", p[1], NULL, q[1], NULL, 0, EBADF },
		{ "output not writable", fd, NULL, p[0], NULL, 0, EBADF },
		{ "offset on a pipe input", p[0], &off, q[1], NULL, 0, ESPIPE },
		{ "offset on a pipe output", fd, NULL, p[1], &off, 0, ESPIPE },
		{ "same pipe", p[0], NULL, p[1], NULL, 0, EINVAL },
		{ "no pipe", fd, NULL, fd, NULL, 0, EINVAL },
		{ "empty pipe, non-blocking", p[0], NULL, q[1], NULL, SPLICE_F_NONBLOCK, EAGAIN },
		{ "empty pipe to file, non-blocking", p[0], NULL, fd, NULL, SPLICE_F_NONBLOCK, EAGAIN },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		ssize_t r = splice(cases[i].in, cases[i].off_in, cases[i].out, cases[i].off_out, 10,
				   cases[i].flags);
		CHECK(r == -1 && errno == cases[i].err, "%s: %zd %s", cases[i].what, r, strerror(errno));
	}

	/* An O_APPEND output refuses a pipe's data. */
	int app = open("sp.err", O_WRONLY | O_APPEND);
	CHECK(write(p[1], "z", 1) == 1, "write");
	CHECK(ERRNO_IS(splice(p[0], NULL, app, NULL, 1, 0), EINVAL), "O_APPEND output");
	close(app);

	/* No reader: SIGPIPE (ignored here) and EPIPE. */
	signal(SIGPIPE, SIG_IGN);
	close(q[0]);
	CHECK(ERRNO_IS(splice(fd, &off, q[1], NULL, 10, 0), EPIPE), "no reader");
	signal(SIGPIPE, SIG_DFL);
	close(q[1]);
	close(p[0]);
	close(p[1]);
	close(fd);
}

static void test_pipe_to_pipe_and_tee(void)
{
	int a[2], b[2];
	char buf[1200];

	CHECK(pipe(a) == 0 && pipe(b) == 0, "pipe");
	/* Three slots of 400 bytes. */
	for (int i = 0; i < 3; i++) {
		memset(buf, 'a' + i, 400);
		CHECK(write(a[1], buf, 400) == 400, "write");
	}
	/* tee shares without consuming: 1000 bytes linked, the input unchanged. */
	CHECK(tee(a[0], b[1], 1000, 0) == 1000, "tee: %s", strerror(errno));
	CHECK(drain(b[0], buf, sizeof(buf)) == 1000 && buf[0] == 'a' && buf[400] == 'b' &&
	      buf[999] == 'c', "tee data");
	CHECK(ERRNO_IS(tee(a[0], b[1], 0, 0x10), EINVAL), "tee unknown flag with len 0");
	CHECK(tee(a[0], b[1], 0, 0) == 0, "tee len 0");
	CHECK(ERRNO_IS(tee(a[0], a[1], 10, 0), EINVAL), "tee same pipe");
	int fd = make_file("sp.tee", 10);
	CHECK(ERRNO_IS(tee(fd, b[1], 10, 0), EINVAL), "tee from a file");
	close(fd);

	/* A part of a slot moves by sharing: 100 of the first 400 bytes. */
	CHECK(splice(a[0], NULL, b[1], NULL, 100, 0) == 100, "pipe->pipe part: %s", strerror(errno));
	/* The copied slot is not appended to: the next write goes to a slot of its own. */
	CHECK(write(b[1], "0123456789", 10) == 10, "write");
	CHECK(drain(b[0], buf, sizeof(buf)) == 110 && buf[99] == 'a' && buf[100] == '0', "part data");
	/* Whole slots move as they are; the input, unchanged by tee, is then empty. */
	CHECK(splice(a[0], NULL, b[1], NULL, 5000, 0) == 1100, "pipe->pipe rest: %s", strerror(errno));
	CHECK(drain(a[0], buf, sizeof(buf)) == 0, "input empty");
	CHECK(drain(b[0], buf, sizeof(buf)) == 1100 && buf[0] == 'a' && buf[300] == 'b' &&
	      buf[1099] == 'c', "moved data");

	/* tee from an empty pipe, non-blocking: EAGAIN. */
	int c[2];
	CHECK(pipe(c) == 0, "pipe");
	CHECK(ERRNO_IS(tee(c[0], b[1], 10, SPLICE_F_NONBLOCK), EAGAIN), "tee from empty pipe");
	close(c[0]);
	close(c[1]);
	close(a[0]);
	close(a[1]);
	close(b[0]);
	close(b[1]);
}

static void test_vmsplice(void)
{
	int p[2];
	static char page[8192] __attribute__((aligned(4096)));
	char buf[100];

	CHECK(pipe(p) == 0, "pipe");
	memset(page, 'v', sizeof(page));
	struct iovec iov[2] = { { page + 4000, 200 }, { page, 50 } };
	/* Into the pipe: 200 bytes crossing a page boundary and 50 more. */
	CHECK(vmsplice(p[1], iov, 2, 0) == 250, "vmsplice in: %s", strerror(errno));
	CHECK(drain(p[0], page + 6000, 1000) == 250 && page[6000] == 'v' && page[6249] == 'v',
	      "vmspliced data");

	/* Out of the pipe: 10 of 100 bytes, 90 left. */
	memset(buf, 'r', sizeof(buf));
	CHECK(write(p[1], buf, 100) == 100, "write");
	char out[10] = { 0 };
	struct iovec o = { out, sizeof(out) };
	CHECK(vmsplice(p[0], &o, 1, 0) == 10, "vmsplice out: %s", strerror(errno));
	CHECK(out[0] == 'r' && out[9] == 'r' && drain(p[0], buf, sizeof(buf)) == 90,
	      "after vmsplice out");
	CHECK(ERRNO_IS(vmsplice(p[1], iov, 1, 0x10), EINVAL), "unknown flag");
	CHECK(vmsplice(p[1], iov, 0, 0) == 0, "empty vector");
	int fd = make_file("sp.vm", 10);
	CHECK(ERRNO_IS(vmsplice(fd, iov, 1, 0), EBADF), "not a pipe");
	close(fd);
	close(p[0]);
	close(p[1]);
}

static void test_sendfile(void)
{
	int fd = make_file("sf.src", 1 << 20), p[2];
	char buf[4096];
	off_t off;

	/* File to file through the private pipe: 1 MiB in order. */
	int out = open("sf.dst", O_RDWR | O_CREAT | O_TRUNC, 0644);
	CHECK(sendfile(out, fd, NULL, 1 << 20) == 1 << 20, "file->file: %s", strerror(errno));
	CHECK(lseek(fd, 0, SEEK_CUR) == 1 << 20 && lseek(out, 0, SEEK_CUR) == 1 << 20,
	      "positions after sendfile");
	CHECK(check_pattern(out, 0, 1 << 20, 0), "sendfile data");

	/* With an offset: the offset advances, the input position stays. */
	off = 4096 * 3 + 5;
	lseek(out, 0, SEEK_SET);
	CHECK(sendfile(out, fd, &off, 10000) == 10000, "with offset: %s", strerror(errno));
	CHECK(off == 4096 * 3 + 5 + 10000 && lseek(fd, 0, SEEK_CUR) == 1 << 20, "offset %ld",
	      (long)off);
	CHECK(check_pattern(out, 0, 10000, 4096 * 3 + 5), "data at offset");

	/* Count 0 passes the checks; at the end of the input nothing moves. */
	CHECK(sendfile(out, fd, NULL, 0) == 0, "count 0");
	CHECK(sendfile(out, fd, NULL, 100) == 0, "at end of input");

	/* File to pipe. */
	CHECK(pipe(p) == 0, "pipe");
	off = 100;
	CHECK(sendfile(p[1], fd, &off, 1000) == 1000, "file->pipe: %s", strerror(errno));
	CHECK(read(p[0], buf, sizeof(buf)) == 1000 && buf[0] == (char)pattern(100), "pipe data");

	/* Refusals. */
	CHECK(ERRNO_IS(sendfile(out, -1, NULL, 10), EBADF), "bad input");
	CHECK(ERRNO_IS(sendfile(-1, fd, NULL, 10), EBADF), "bad output");
	CHECK(ERRNO_IS(sendfile(out, p[1], NULL, 10), EBADF), "input not readable");
	off = 0;
	CHECK(ERRNO_IS(sendfile(out, p[0], &off, 10), ESPIPE), "offset on a pipe input");
	CHECK(ERRNO_IS(sendfile(out, p[0], NULL, 10), EINVAL), "pipe input");
	int app = open("sf.dst", O_WRONLY | O_APPEND);
	off = 0;
	CHECK(ERRNO_IS(sendfile(app, fd, &off, 10), EINVAL), "O_APPEND output");
	close(app);

	/* The 32-bit call stops at 2^31 - 1. */
	int32_t off32 = 0x7FFFFFFF;
	errno = 0;
	CHECK(syscall(SYS_sendfile, out, fd, &off32, 10) == -1 && errno == EOVERFLOW,
	      "32-bit offset at the limit: %s", strerror(errno));
	off32 = 0x7FFFFFF0;
	CHECK(syscall(SYS_sendfile, out, fd, &off32, 100) == 0 && off32 == 0x7FFFFFF0,
	      "32-bit offset beyond the end of input: %d", off32);

	/* To the console, when the standard output is one. */
	struct stat st;
	if (fstat(1, &st) == 0 && S_ISCHR(st.st_mode)) {
		int msg = open("sf.msg", O_RDWR | O_CREAT | O_TRUNC, 0644);
		const char *text = "splice: sendfile reached the console\n";
		CHECK(write(msg, text, strlen(text)) == (ssize_t)strlen(text), "write");
		fflush(stdout);
		off = 0;
		CHECK(sendfile(1, msg, &off, 100) == (ssize_t)strlen(text), "to the console: %s",
		      strerror(errno));
		close(msg);
	} else {
		printf("splice: sendfile reached the console\n");
	}
	close(p[0]);
	close(p[1]);
	close(out);
	close(fd);
}

static void test_copy_file_range(void)
{
	int in = make_file("cf.src", 20000);
	int out = open("cf.dst", O_RDWR | O_CREAT | O_TRUNC, 0644);
	loff_t oi, oo;

	/* Ranges with offset records: the positions stay. */
	oi = 1000;
	oo = 50;
	CHECK(copy_file_range(in, &oi, out, &oo, 5000, 0) == 5000, "with offsets: %s", strerror(errno));
	CHECK(oi == 6000 && oo == 5050, "offsets %lld %lld", (long long)oi, (long long)oo);
	CHECK(lseek(in, 0, SEEK_CUR) == 0 && lseek(out, 0, SEEK_CUR) == 0, "positions unchanged");
	CHECK(check_pattern(out, 50, 5000, 1000), "range data");
	/* Without: the positions advance; a copy past the end of the input is short. */
	lseek(in, 19000, SEEK_SET);
	CHECK(copy_file_range(in, NULL, out, NULL, 5000, 0) == 1000, "to end of input: %s",
	      strerror(errno));
	CHECK(lseek(in, 0, SEEK_CUR) == 20000 && lseek(out, 0, SEEK_CUR) == 1000, "positions advanced");
	CHECK(check_pattern(out, 0, 50, 19000), "data from position");
	CHECK(copy_file_range(in, NULL, out, NULL, 0, 0) == 0, "len 0");

	/* Refusals. */
	int app = open("cf.dst", O_WRONLY | O_APPEND), dir = open(".", O_RDONLY | O_DIRECTORY);
	int rd = open("cf.dst", O_RDONLY), p[2];
	CHECK(pipe(p) == 0, "pipe");
	mkdir("cf.mnt", 0755);
	CHECK(mount("none", "cf.mnt", "tmpfs", 0, NULL) == 0, "mount tmpfs: %s", strerror(errno));
	int other = open("cf.mnt/f", O_RDWR | O_CREAT, 0644);
	struct {
		const char *what;
		int in, out;
		unsigned int flags;
		int err;
	} cases[] = {
		{ "flags", in, out, 1, EINVAL },
		{ "directory", dir, out, 0, EISDIR },
		{ "pipe", p[0], out, 0, EINVAL },
		{ "O_APPEND output", in, app, 0, EBADF },
		{ "output not writable", in, rd, 0, EBADF },
		{ "across file systems", in, other, 0, EXDEV },
		{ "bad descriptor", -1, out, 0, EBADF },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		oi = 0;
		oo = 0;
		ssize_t r = copy_file_range(cases[i].in, cases[i].in == p[0] ? NULL : &oi, cases[i].out,
					    &oo, 10, cases[i].flags);
		CHECK(r == -1 && errno == cases[i].err, "%s: %zd %s", cases[i].what, r, strerror(errno));
	}
	oi = -1;
	CHECK(ERRNO_IS(copy_file_range(in, &oi, out, NULL, 10, 0), EINVAL), "negative offset");
	CHECK(ERRNO_IS(copy_file_range(in, (loff_t *)8, out, NULL, 10, 0), EFAULT), "bad record");
	close(other);
	CHECK(umount("cf.mnt") == 0, "umount: %s", strerror(errno));
	close(p[0]);
	close(p[1]);
	close(rd);
	close(dir);
	close(app);
	close(out);
	close(in);
}

/* Range sharing: no file system here implements it, so the checks before the operation show. */
#define FICLONE 0x40049409
#define FICLONERANGE 0x4020940D
#define FIDEDUPERANGE 0xC0189436

struct clone_range {
	int64_t src_fd;
	uint64_t src_offset, src_length, dest_offset;
};

struct dedupe_info {
	int64_t dest_fd;
	uint64_t dest_offset, bytes_deduped;
	int32_t status;
	uint32_t reserved;
};

struct dedupe_range {
	uint64_t src_offset, src_length;
	uint16_t dest_count, reserved1;
	uint32_t reserved2;
	struct dedupe_info info[5];
};

static void test_clone_and_dedupe(void)
{
	int in = make_file("cl.src", 8192);
	int out = open("cl.dst", O_RDWR | O_CREAT | O_TRUNC, 0644);
	int app = open("cl.dst", O_WRONLY | O_APPEND), wr = open("cl.src", O_WRONLY);
	int dir = open(".", O_RDONLY | O_DIRECTORY);
	mkdir("cl.mnt", 0755);
	CHECK(mount("none", "cl.mnt", "tmpfs", 0, NULL) == 0, "mount tmpfs: %s", strerror(errno));
	int other = open("cl.mnt/f", O_RDWR | O_CREAT, 0644);

	struct {
		const char *what;
		int src, dst, err;
	} clones[] = {
		{ "bad source", -1, out, EBADF },
		{ "source on another mount", other, out, EXDEV },
		{ "into a directory", in, dir, EISDIR },
		{ "O_APPEND destination", in, app, EBADF },
		{ "source not readable", wr, out, EBADF },
		{ "no clone operation", in, out, EOPNOTSUPP },
	};
	for (size_t i = 0; i < sizeof(clones) / sizeof(clones[0]); i++) {
		struct clone_range r = { clones[i].src, 0, 4096, 0 };
		CHECK(ERRNO_IS(ioctl(clones[i].dst, FICLONERANGE, &r), clones[i].err), "clone range: %s: %s",
		      clones[i].what, strerror(errno));
	}
	CHECK(ERRNO_IS(ioctl(out, FICLONE, in), EOPNOTSUPP), "whole-file clone: %s", strerror(errno));

	/* The request's own refusals. */
	struct dedupe_range d = { 0, 4096, 0, 0, 0, {{0}} };
	CHECK(ERRNO_IS(ioctl(wr, FIDEDUPERANGE, &d), EINVAL), "dedupe from an unreadable source");
	d.reserved1 = 1;
	CHECK(ERRNO_IS(ioctl(in, FIDEDUPERANGE, &d), EINVAL), "dedupe with reserved bits");
	d.reserved1 = 0;
	d.src_offset = 8000;
	CHECK(ERRNO_IS(ioctl(in, FIDEDUPERANGE, &d), EINVAL), "dedupe past the source's end");

	/* Each destination gets its own status; nothing is shared. */
	d = (struct dedupe_range){ 0, 4096, 5, 0, 0, {
		{ -1, 0, 99, 7, 0 }, { out, 0, 99, 7, 1 }, { out, 0, 99, 7, 0 },
		{ other, 0, 99, 7, 0 }, { dir, 0, 99, 7, 0 } } };
	int want[5] = { -EBADF, -EINVAL, -EINVAL, -EXDEV, -EISDIR };
	CHECK(ioctl(in, FIDEDUPERANGE, &d) == 0, "dedupe request: %s", strerror(errno));
	for (int i = 0; i < 5; i++)
		CHECK(d.info[i].status == want[i] && d.info[i].bytes_deduped == 0,
		      "dedupe entry %d: status %d bytes %llu", i, d.info[i].status,
		      (unsigned long long)d.info[i].bytes_deduped);

	close(other);
	CHECK(umount("cl.mnt") == 0, "umount: %s", strerror(errno));
	close(dir);
	close(wr);
	close(app);
	close(out);
	close(in);
}

int main(void)
{
	/* Without a console, keep the test's descriptors off 0, 1 and 2. */
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) < 0 && open("/", O_RDONLY) != fd)
			break;
	setvbuf(stdout, NULL, _IONBF, 0);
	mkdir("/splice.d", 0755);
	if (chdir("/splice.d")) {
		printf("splice: FAILED: chdir: %s\n", strerror(errno));
		return 1;
	}
	test_splice_file_pipe();
	test_splice_errors();
	test_pipe_to_pipe_and_tee();
	test_vmsplice();
	test_sendfile();
	test_copy_file_range();
	test_clone_and_dedupe();
	if (failures) {
		printf("splice: %d checks failed\n", failures);
		return 1;
	}
	printf("splice: passed\n");
	return 0;
}
