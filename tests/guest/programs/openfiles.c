/*
 * Opening files and the descriptor table on the tmpfs root: the open flags
 * (creation, exclusive, truncation, append, directory-only, no-follow,
 * path-only, close-on-exec, unnamed temporary files), the table growing
 * past 1,024 descriptors up to RLIMIT_NOFILE, the dup family and
 * close-on-exec across a real exec, lseek with every whence and the
 * overflow of the 32-bit call, and the vector and positioned transfers
 * with the per-call flags of preadv2/pwritev2.
 */
#define _GNU_SOURCE
#define CHECK_NAME "openfiles"
#include "pseudofs.h"

#include <stdint.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>

#define DIR "/tmp/openfiles"

/* The per-call flags of preadv2/pwritev2 (the C library does not name them). */
#ifndef RWF_HIPRI
#define RWF_HIPRI 0x1
#define RWF_DSYNC 0x2
#define RWF_SYNC 0x4
#define RWF_APPEND 0x10
#endif

static const char *self;

static int sys_preadv2(int fd, const struct iovec *iov, int n, long long pos, int flags)
{
	return RESULT(syscall(SYS_preadv2, fd, iov, n, (long)(pos & 0xffffffff), (long)(pos >> 32), flags));
}

static int sys_pwritev2(int fd, const struct iovec *iov, int n, long long pos, int flags)
{
	return RESULT(syscall(SYS_pwritev2, fd, iov, n, (long)(pos & 0xffffffff), (long)(pos >> 32), flags));
}

/* The file position through the 64-bit call, which never overflows. */
static long long position(int fd)
{
	long long pos = -1;
	if (syscall(SYS__llseek, fd, 0L, 0L, &pos, SEEK_CUR) < 0)
		return -errno;
	return pos;
}

static long long llseek(int fd, long long off, int whence)
{
	long long pos = -1;
	if (syscall(SYS__llseek, fd, (long)(off >> 32), (long)(off & 0xffffffff), &pos, whence) < 0)
		return -errno;
	return pos;
}

static void put(const char *path, const char *text)
{
	int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
	CHECK(fd >= 0 && write(fd, text, strlen(text)) == (ssize_t)strlen(text), "write %s: %s", path,
	      strerror(errno));
	close(fd);
}

static off_t size_of(const char *path)
{
	struct stat st;
	return stat(path, &st) ? -1 : st.st_size;
}

/* Each row opens one name with one flag word and expects a descriptor (0) or an error. */
static void test_open_flags(void)
{
	put(DIR "/file", "0123456789");
	symlink("file", DIR "/link");
	symlink("nowhere", DIR "/dangling");
	mkdir(DIR "/sub", 0755);
	static const struct {
		const char *name;
		int flags;
		int want;
	} rows[] = {
		{ "new", O_WRONLY | O_CREAT, 0 },
		{ "new", O_WRONLY | O_CREAT, 0 },
		{ "new", O_WRONLY | O_CREAT | O_EXCL, -EEXIST },
		{ "dangling", O_WRONLY | O_CREAT | O_EXCL, -EEXIST },
		{ "missing", O_RDONLY, -ENOENT },
		{ "sub", O_WRONLY | O_CREAT, -EISDIR },
		{ "trailing/", O_WRONLY | O_CREAT, -EISDIR },
		{ "sub", O_RDWR, -EISDIR },
		{ "sub", O_RDONLY | O_DIRECTORY, 0 },
		{ "file", O_RDONLY | O_DIRECTORY, -ENOTDIR },
		{ "file/", O_RDONLY, -ENOTDIR },
		{ "link", O_RDONLY, 0 },
		{ "link", O_RDONLY | O_NOFOLLOW, -ELOOP },
		{ "link", O_PATH | O_NOFOLLOW, 0 },
		{ "sub", O_TMPFILE | O_RDWR, 0 },
		{ "sub", O_TMPFILE | O_WRONLY, 0 },
		{ "sub", O_TMPFILE | O_RDONLY, -EINVAL },
		{ "sub", O_TMPFILE | O_RDWR | O_CREAT, -EINVAL },
		{ "sub", (O_TMPFILE & ~O_DIRECTORY) | O_RDWR, -EINVAL },
		{ "file", O_TMPFILE | O_RDWR, -ENOTDIR },
	};
	int dir = open(DIR, O_RDONLY | O_DIRECTORY);
	CHECK(dir >= 0, "open " DIR ": %s", strerror(errno));
	for (unsigned i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		int fd = RESULT(openat(dir, rows[i].name, rows[i].flags, 0644));
		CHECK((fd >= 0 ? 0 : fd) == rows[i].want, "openat %s flags %#x: %d, want %d", rows[i].name,
		      rows[i].flags, fd, rows[i].want);
		if (fd >= 0)
			close(fd);
	}
	CHECK(access(DIR "/nowhere", F_OK) && access(DIR "/missing", F_OK), "a failed open created a file");

	/* Truncation and append. */
	int fd = open(DIR "/file", O_WRONLY | O_TRUNC);
	CHECK(fd >= 0 && size_of(DIR "/file") == 0, "O_TRUNC left %ld bytes", (long)size_of(DIR "/file"));
	close(fd);
	put(DIR "/file", "abc");
	fd = open(DIR "/file", O_WRONLY | O_APPEND);
	CHECK(lseek(fd, 0, SEEK_SET) == 0 && write(fd, "de", 2) == 2 && position(fd) == 5, "append position %lld",
	      position(fd));
	close(fd);
	CHECK(strcmp(slurp(DIR "/file"), "abcde") == 0, "after append: \"%s\"", slurp(DIR "/file"));

	/* A path-only descriptor names the file but transfers nothing; on the link it is the link. */
	fd = open(DIR "/link", O_PATH | O_NOFOLLOW);
	char c;
	struct stat st;
	CHECK(RESULT(read(fd, &c, 1)) == -EBADF && RESULT(write(fd, "x", 1)) == -EBADF, "transfer on O_PATH");
	CHECK(fstatat(fd, "", &st, AT_EMPTY_PATH) == 0 && S_ISLNK(st.st_mode), "O_PATH|O_NOFOLLOW is not the link");
	close(fd);
	fd = open(DIR "/sub", O_PATH | O_RDWR | O_CREAT | O_TRUNC);
	CHECK(fd >= 0 && fcntl(fd, F_GETFL) == O_PATH, "O_PATH kept other flags: %#x",
	      fcntl(fd, F_GETFL));
	CHECK(openat(fd, "file-in-sub", O_WRONLY | O_CREAT, 0644) >= 0, "openat on an O_PATH directory: %s",
	      strerror(errno));
	close(fd);

	/* An unnamed temporary file: no name in the directory until it is linked. */
	fd = open(DIR "/sub", O_TMPFILE | O_RDWR, 0600);
	CHECK(fd >= 0 && write(fd, "tmp", 3) == 3, "O_TMPFILE write");
	CHECK(fstat(fd, &st) == 0 && st.st_nlink == 0 && S_ISREG(st.st_mode), "unnamed file nlink %u",
	      (unsigned)st.st_nlink);
	char proc_link[64];
	snprintf(proc_link, sizeof(proc_link), "/proc/self/fd/%d", fd);
	need_proc();
	CHECK(linkat(AT_FDCWD, proc_link, AT_FDCWD, DIR "/named", AT_SYMLINK_FOLLOW) == 0, "link the unnamed file: %s",
	      strerror(errno));
	CHECK(strcmp(slurp(DIR "/named"), "tmp") == 0 && fstat(fd, &st) == 0 && st.st_nlink == 1,
	      "linked temporary file: \"%s\", nlink %u", slurp(DIR "/named"), (unsigned)st.st_nlink);
	close(fd);
	fd = open(DIR "/sub", O_TMPFILE | O_RDWR | O_EXCL, 0600);
	CHECK(RESULT(linkat(fd, "", AT_FDCWD, DIR "/excl", AT_EMPTY_PATH)) == -ENOENT,
	      "O_EXCL temporary file was linked");
	close(fd);
	close(dir);
}

/* Past 1,024 descriptors up to the limit, then EMFILE; dup2 and F_DUPFD against the limit. */
static void test_table_growth(void)
{
	struct rlimit old, lim = { 2048, 2048 };
	getrlimit(RLIMIT_NOFILE, &old);
	CHECK(setrlimit(RLIMIT_NOFILE, &lim) == 0, "setrlimit 2048: %s", strerror(errno));
	int fd = open("/", O_RDONLY), last = fd, n;
	while ((n = dup(fd)) >= 0)
		last = n;
	CHECK(errno == EMFILE && last == 2047, "dup stopped at %d: %s", last, strerror(errno));
	CHECK(RESULT(dup2(fd, 2048)) == -EBADF, "dup2 at the limit");
	CHECK(RESULT(fcntl(fd, F_DUPFD, 2048)) == -EINVAL, "F_DUPFD at the limit");
	CHECK(close(1500) == 0 && dup(fd) == 1500, "the lowest free descriptor is not reused");
	CHECK(fcntl(2047, F_GETFD) == 0 && close(2047) == 0, "descriptor 2047");
	for (int i = fd + 1; i < 2047; i++)
		close(i);
	/* Below the open descriptors the limit only stops new ones. */
	lim.rlim_cur = 1024;
	setrlimit(RLIMIT_NOFILE, &lim);
	CHECK(RESULT(dup2(fd, 1024)) == -EBADF && dup2(fd, 1023) == 1023, "dup2 under limit 1024");
	close(1023);
	close(fd);
	setrlimit(RLIMIT_NOFILE, &old);
}

/* The dup family's results and errors, and close-on-exec through a real exec. */
static void test_dup(void)
{
	int fd = open(DIR "/file", O_RDONLY | O_CLOEXEC);
	int bad = 999;
	close(bad);
	struct {
		const char *what;
		int got, want;
	} rows[] = {
		{ "dup2 onto itself", RESULT(dup2(fd, fd)), fd },
		{ "dup2 of a closed one", RESULT(dup2(bad, 100)), -EBADF },
		{ "dup2 of a closed one onto itself", RESULT(dup2(bad, bad)), -EBADF },
		{ "dup3 onto itself", RESULT(syscall(SYS_dup3, fd, fd, 0)), -EINVAL },
		{ "dup3 unknown flag", RESULT(syscall(SYS_dup3, fd, 101, O_NONBLOCK)), -EINVAL },
		{ "dup3 negative", RESULT(syscall(SYS_dup3, fd, -1, 0)), -EBADF },
	};
	for (unsigned i = 0; i < sizeof(rows) / sizeof(rows[0]); i++)
		CHECK(rows[i].got == rows[i].want, "%s: %d, want %d", rows[i].what, rows[i].got, rows[i].want);

	/* The dups share the position; close-on-exec belongs to each descriptor. */
	int plain = dup(fd), clo = fcntl(fd, F_DUPFD_CLOEXEC, 200), d2 = dup2(clo, 210), d3 = (int)syscall(SYS_dup3, fd, 220, O_CLOEXEC);
	CHECK(lseek(fd, 3, SEEK_SET) == 3 && position(plain) == 3 && position(d3) == 3, "dups do not share the position");
	CHECK(fcntl(fd, F_GETFD) == FD_CLOEXEC && fcntl(plain, F_GETFD) == 0 && fcntl(clo, F_GETFD) == FD_CLOEXEC &&
		      fcntl(d2, F_GETFD) == 0 && fcntl(d3, F_GETFD) == FD_CLOEXEC,
	      "close-on-exec bits %d %d %d %d %d", fcntl(fd, F_GETFD), fcntl(plain, F_GETFD), fcntl(clo, F_GETFD),
	      fcntl(d2, F_GETFD), fcntl(d3, F_GETFD));
	/* dup2 onto an open descriptor replaces it and takes its close-on-exec bit away. */
	CHECK(dup2(plain, d3) == d3 && fcntl(d3, F_GETFD) == 0, "dup2 over a close-on-exec descriptor");
	CHECK(fcntl(clo, F_SETFD, 0) == 0 && fcntl(clo, F_SETFD, FD_CLOEXEC) == 0, "F_SETFD");

	pid_t pid = fork();
	if (pid == 0) {
		char arg[64];
		snprintf(arg, sizeof(arg), "%d,%d,%d,%d,%d", fd, plain, clo, d2, d3);
		execl(self, self, "exec-check", arg, (char *)NULL);
		_exit(99);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "after exec: status %#x", status);
	close(fd);
	close(plain);
	close(clo);
	close(d2);
	close(d3);
}

/* Run in the exec'd image: the close-on-exec ones are gone, the rest open at the shared position. */
static int exec_check(const char *arg)
{
	int fd, plain, clo, d2, d3;
	if (sscanf(arg, "%d,%d,%d,%d,%d", &fd, &plain, &clo, &d2, &d3) != 5)
		return 2;
	CHECK(RESULT(fcntl(fd, F_GETFD)) == -EBADF && RESULT(fcntl(clo, F_GETFD)) == -EBADF,
	      "close-on-exec descriptors survived exec");
	CHECK(fcntl(plain, F_GETFD) == 0 && fcntl(d2, F_GETFD) == 0 && fcntl(d3, F_GETFD) == 0,
	      "plain descriptors were closed by exec");
	char c = 0;
	CHECK(read(d2, &c, 1) == 1 && c == 'd', "read after exec: '%c'", c);
	return failures != 0;
}

static void test_lseek(void)
{
	int fd = open(DIR "/seek", O_RDWR | O_CREAT | O_TRUNC, 0644);
	CHECK(ftruncate(fd, 3 * 4096) == 0 && pwrite(fd, "x", 1, 4096) == 1, "sparse file");
	static const struct {
		long long off;
		int whence;
		long long want;
	} rows[] = {
		{ 100, SEEK_SET, 100 },
		{ -10, SEEK_CUR, 90 },
		{ -1, SEEK_END, 3 * 4096 - 1 },
		{ 10, SEEK_END, 3 * 4096 + 10 },
		{ -1, SEEK_SET, -EINVAL },
		{ 0, SEEK_DATA, 4096 },
		{ 4097, SEEK_HOLE, 8192 },
		{ 3 * 4096, SEEK_DATA, -ENXIO },
		{ 3 * 4096, SEEK_HOLE, -ENXIO },
		{ 0, 5, -EINVAL },
		{ 0x100000000LL, SEEK_SET, 0x100000000LL },
	};
	for (unsigned i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		long long before = position(fd), got = llseek(fd, rows[i].off, rows[i].whence);
		CHECK(got == rows[i].want, "_llseek %lld whence %d: %lld, want %lld", rows[i].off, rows[i].whence, got,
		      rows[i].want);
		if (got < 0)
			CHECK(position(fd) == before, "failed seek moved %lld to %lld", before, position(fd));
	}
	/* The 32-bit call: past 2^31-1 it reports EOVERFLOW and the position stays; so does a bad whence. */
	CHECK(llseek(fd, 0x7ffffff0LL, SEEK_SET) == 0x7ffffff0LL, "seek near 2 GiB");
	CHECK(RESULT(syscall(SYS_lseek, fd, 0x20L, SEEK_CUR)) == -EOVERFLOW, "lseek past 2^31-1");
	CHECK(position(fd) == 0x7ffffff0LL, "EOVERFLOW moved the position to %#llx", position(fd));
	CHECK(RESULT(syscall(SYS_lseek, fd, 0L, 7)) == -EINVAL && position(fd) == 0x7ffffff0LL, "bad whence");
	CHECK(RESULT(syscall(SYS_lseek, fd, 5L, SEEK_SET)) == 5, "lseek back");
	int p[2];
	pipe(p);
	CHECK(RESULT(lseek(p[0], 0, SEEK_CUR)) == -ESPIPE, "lseek on a pipe");
	close(p[0]);
	close(p[1]);
	close(fd);
}

static void test_vectors(void)
{
	int fd = open(DIR "/vec", O_RDWR | O_CREAT | O_TRUNC, 0644);
	char a[4] = "ab", b[8] = "cdef", r1[3] = { 0 }, r2[8] = { 0 };
	struct iovec w[] = { { a, 2 }, { NULL, 0 }, { b, 4 } }, r[] = { { r1, 2 }, { r2, 8 } };
	CHECK(writev(fd, w, 3) == 6 && position(fd) == 6, "writev");
	CHECK(pread(fd, r1, 2, 0) == 2 && memcmp(r1, "ab", 2) == 0 && position(fd) == 6, "pread moved the position");
	CHECK(pwrite(fd, "XY", 2, 1) == 2 && position(fd) == 6, "pwrite moved the position");
	CHECK(lseek(fd, 0, SEEK_SET) == 0 && readv(fd, r, 2) == 6 && memcmp(r1, "aX", 2) == 0 &&
		      memcmp(r2, "Ydef", 4) == 0,
	      "readv gathered \"%.2s\" \"%.4s\"", r1, r2);
	CHECK(RESULT(pread(fd, r1, 1, -1)) == -EINVAL, "pread at a negative position");
	struct iovec negative[2] = { { a, 1 }, { b, 0x80000000u } };
	CHECK(RESULT(writev(fd, negative, 2)) == -EINVAL && position(fd) == 6, "a segment length with the top bit");
	CHECK(RESULT(writev(fd, w, 1025)) == -EINVAL, "1025 segments");

	/* preadv2/pwritev2: position -1 uses the file position; the per-call flags. */
	struct iovec one = { a, 2 };
	memcpy(a, "12", 2);
	CHECK(lseek(fd, 2, SEEK_SET) == 2 && sys_pwritev2(fd, &one, 1, -1, 0) == 2 && position(fd) == 4,
	      "pwritev2 at -1");
	CHECK(sys_preadv2(fd, &one, 1, -2, 0) == -EINVAL, "preadv2 at -2");
	static const struct {
		int flags, want;
	} flags[] = {
		{ RWF_HIPRI, 2 },  { RWF_DSYNC, 2 },	{ RWF_SYNC, 2 },	  { RWF_APPEND, 2 },
		{ 0x20, -EOPNOTSUPP }, { RWF_HIPRI | 0x20, -EOPNOTSUPP },
	};
	for (unsigned i = 0; i < sizeof(flags) / sizeof(flags[0]); i++) {
		int got = sys_pwritev2(fd, &one, 1, 0, flags[i].flags);
		CHECK(got == flags[i].want, "pwritev2 flags %#x: %d, want %d", flags[i].flags, got, flags[i].want);
		got = sys_preadv2(fd, &one, 1, 0, flags[i].flags & ~RWF_APPEND);
		CHECK(got == flags[i].want, "preadv2 flags %#x: %d, want %d", flags[i].flags & ~RWF_APPEND, got,
		      flags[i].want);
	}
	/* RWF_APPEND wrote at the end, whatever position it was given. */
	CHECK(size_of(DIR "/vec") == 8 && strcmp(slurp(DIR "/vec"), "1212ef12") == 0, "after RWF_APPEND: \"%s\"",
	      slurp(DIR "/vec"));
	int p[2];
	pipe(p);
	CHECK(RESULT(pwrite(p[1], "x", 1, 0)) == -ESPIPE && sys_pwritev2(p[1], &one, 1, -1, 0) == 2, "pipe positions");
	close(p[0]);
	close(p[1]);
	close(fd);
}

int main(int argc, char **argv)
{
	setvbuf(stdout, NULL, _IOLBF, 0);
	self = argv[0][0] == '/' ? argv[0] : "/bin/openfiles";
	if (argc == 3 && strcmp(argv[1], "exec-check") == 0)
		return exec_check(argv[2]);
	mkdir("/tmp", 01777);
	mkdir(DIR, 0755);
	test_open_flags();
	test_table_growth();
	test_dup();
	test_lseek();
	test_vectors();
	printf(failures ? "openfiles: %d FAILED\n" : "openfiles: passed\n", failures);
	return failures != 0;
}
