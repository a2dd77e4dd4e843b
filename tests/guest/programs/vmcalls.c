/*
 * The calls that change mappings in place and look at them: mprotect
 * (splits and merges seen through faults and mremap), mremap (shrink, grow
 * in place, move with contents), the mlock family and its limits, madvise,
 * mincore, msync, fadvise, remap_file_pages, process_vm_readv/writev between
 * processes, copy-on-write after fork under mprotect, and SIGBUS past the
 * end of a file mapping.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#define PG 4096UL

static int failures;

#define CHECK(cond, ...)                                       \
	do {                                                   \
		if (!(cond)) {                                 \
			printf("vmcalls: FAILED: %d: ", __LINE__); \
			printf(__VA_ARGS__);                   \
			printf("\n");                          \
			failures++;                            \
		}                                              \
	} while (0)

/* A call's result and errno in one word: 0, or -errno. */
#define ERR(call) ((call) == 0 ? 0 : -errno)
#define MAPERR(ptr) ((ptr) == MAP_FAILED ? -errno : 0)

static sigjmp_buf fault_jmp;
static volatile int fault_sig, fault_code;
static void *volatile fault_addr;

static void on_fault(int sig, siginfo_t *si, void *ctx)
{
	fault_sig = sig;
	fault_code = si->si_code;
	fault_addr = si->si_addr;
	siglongjmp(fault_jmp, 1);
}

/* Stores (or loads) one byte; returns the signal it raised, 0 if none. */
static int touch(volatile char *p, int write, char val)
{
	fault_sig = 0;
	if (sigsetjmp(fault_jmp, 1) == 0) {
		if (write)
			*p = val;
		else
			(void)*p;
	}
	return fault_sig;
}

static void *map(size_t len, int prot, int flags)
{
	return mmap(NULL, len, prot, flags | MAP_ANONYMOUS, -1, 0);
}

/*
 * Reads a /proc file into a static buffer without stdio: its buffers would
 * come from malloc, which mlockall(MCL_FUTURE) would lock and count.
 */
static char procbuf[8192];

static int read_proc(const char *file)
{
	int fd = open(file, O_RDONLY), n = 0, r;

	if (fd < 0)
		return -1;
	while (n < (int)sizeof(procbuf) - 1 && (r = read(fd, procbuf + n, sizeof(procbuf) - 1 - n)) > 0)
		n += r;
	close(fd);
	procbuf[n] = 0;
	return n;
}

/* The number of lines of /proc/self/maps inside [start, end), or -1 without the file. */
static int maps_in(char *start, char *end)
{
	int n = 0;

	if (read_proc("/proc/self/maps") < 0)
		return -1;
	for (char *line = procbuf; line && *line; line = strchr(line, '\n'), line = line ? line + 1 : 0) {
		unsigned long a = strtoul(line, NULL, 16), b = strtoul(strchr(line, '-') + 1, NULL, 16);

		if (a >= (unsigned long)start && b <= (unsigned long)end)
			n++;
	}
	return n;
}

/* The kB value of a line of a /proc file ("VmLck:"), -1 if absent. */
static long status_kb(const char *file, const char *key)
{
	char *at;

	if (read_proc(file) < 0 || !(at = strstr(procbuf, key)))
		return -1;
	return strtol(at + strlen(key), NULL, 10);
}

static long vmlck(void)
{
	return status_kb("/proc/self/status", "VmLck:");
}

/* How many of the n pages from p mincore reports resident. */
static int resident(void *p, size_t n)
{
	unsigned char vec[256];
	int r = 0;

	if (n > sizeof(vec) || mincore(p, n * PG, vec))
		return -1;
	for (size_t i = 0; i < n; i++)
		r += vec[i] & 1;
	return r;
}

static int child_status(pid_t pid)
{
	int status;

	if (pid < 0 || waitpid(pid, &status, 0) != pid)
		return -1;
	if (WIFSIGNALED(status))
		return 1000 + WTERMSIG(status);
	return WEXITSTATUS(status);
}

static void test_mprotect_split_merge(void)
{
	char *p = map(4 * PG, PROT_READ | PROT_WRITE, MAP_PRIVATE);

	CHECK(p != MAP_FAILED, "mmap: %s", strerror(errno));
	for (int i = 0; i < 4; i++)
		p[i * PG] = (char)('a' + i);

	CHECK(ERR(mprotect(p + PG, 2 * PG, PROT_READ)) == 0, "mprotect middle: %s", strerror(errno));
	CHECK(touch(p + PG, 1, 'x') == SIGSEGV && fault_code == SEGV_ACCERR &&
		      fault_addr == p + PG,
	      "store to the read-only middle: sig %d code %d addr %p", fault_sig, fault_code,
	      fault_addr);
	CHECK(touch(p + 2 * PG + 100, 1, 'x') == SIGSEGV, "store to its second page: %d", fault_sig);
	CHECK(touch(p, 1, 'A') == 0 && touch(p + 3 * PG, 1, 'D') == 0, "stores beside it");
	CHECK(p[PG] == 'b' && p[2 * PG] == 'c', "the middle keeps its data");
	int lines = maps_in(p, p + 4 * PG);
	CHECK(lines == -1 || lines == 3, "maps after the split: %d lines", lines);
	/* Three VMAs: the first is only one page long, so a 4-page resize is out of range. */
	CHECK(mremap(p, 4 * PG, 5 * PG, MREMAP_MAYMOVE) == MAP_FAILED && errno == EFAULT,
	      "mremap across the split: %s", strerror(errno));

	CHECK(ERR(mprotect(p + PG, 2 * PG, PROT_READ | PROT_WRITE)) == 0, "restore: %s",
	      strerror(errno));
	lines = maps_in(p, p + 4 * PG);
	CHECK(lines == -1 || lines == 1, "maps after the restore: %d lines", lines);
	CHECK(touch(p + PG, 1, 'B') == 0, "store after the restore: %d", fault_sig);
	/* One VMA again: the whole range resizes and keeps every page. */
	char *q = mremap(p, 4 * PG, 6 * PG, MREMAP_MAYMOVE);
	CHECK(q != MAP_FAILED, "mremap of the merged range: %s", strerror(errno));
	if (q != MAP_FAILED) {
		CHECK(q[0] == 'A' && q[PG] == 'B' && q[2 * PG] == 'c' && q[3 * PG] == 'D' &&
			      q[5 * PG] == 0,
		      "contents after the resize");
		munmap(q, 6 * PG);
	}
}

static void test_mprotect_none_and_errors(void)
{
	char *p = map(2 * PG, PROT_READ | PROT_WRITE, MAP_PRIVATE);

	strcpy(p, "kept");
	CHECK(ERR(mprotect(p, 2 * PG, PROT_NONE)) == 0, "PROT_NONE: %s", strerror(errno));
	CHECK(touch(p, 0, 0) == SIGSEGV && fault_code == SEGV_ACCERR, "load from PROT_NONE: %d/%d",
	      fault_sig, fault_code);
	CHECK(ERR(mprotect(p, 2 * PG, PROT_READ | PROT_WRITE)) == 0, "restore: %s",
	      strerror(errno));
	CHECK(touch(p, 0, 0) == 0 && !strcmp(p, "kept"), "data after PROT_NONE");

	/* The library rounds the start down: the call itself must refuse it. */
	CHECK(syscall(SYS_mprotect, p + 1, PG, PROT_READ) == -1 && errno == EINVAL,
	      "unaligned start");
	CHECK(ERR(mprotect(p, 0, PROT_READ)) == 0, "length 0");
	CHECK(ERR(mprotect(p, PG, PROT_READ | PROT_GROWSUP)) == -EINVAL, "PROT_GROWSUP");
	CHECK(ERR(mprotect(p, PG, 0x10)) == -EINVAL, "unknown bit");
	munmap(p + PG, PG);
	/* A hole: the part before it changes, then ENOMEM. */
	CHECK(ERR(mprotect(p, 3 * PG, PROT_READ)) == -ENOMEM, "range with a hole");
	CHECK(touch(p, 1, 'x') == SIGSEGV, "the part before the hole changed");
	munmap(p, PG);

	/* A file opened read-only cannot become writable through its shared mapping. */
	int fd = open("vmcalls.ro", O_RDWR | O_CREAT | O_TRUNC, 0644);
	CHECK(fd >= 0 && ftruncate(fd, PG) == 0, "file: %s", strerror(errno));
	close(fd);
	fd = open("vmcalls.ro", O_RDONLY);
	char *f = mmap(NULL, PG, PROT_READ, MAP_SHARED, fd, 0);
	CHECK(f != MAP_FAILED, "mmap read-only file: %s", strerror(errno));
	CHECK(ERR(mprotect(f, PG, PROT_READ | PROT_WRITE)) == -EACCES, "write without its may-bit");
	CHECK(touch(f, 0, 0) == 0 && touch(f, 1, 1) == SIGSEGV, "rights unchanged");
	munmap(f, PG);
	close(fd);
	unlink("vmcalls.ro");
}

/* Copy-on-write after fork stays private across protection changes on either side. */
static void test_cow_after_fork_under_mprotect(void)
{
	char *p = map(PG, PROT_READ | PROT_WRITE, MAP_PRIVATE);

	p[0] = 'P';
	mprotect(p, PG, PROT_READ);
	pid_t pid = fork();
	if (pid == 0) {
		if (mprotect(p, PG, PROT_READ | PROT_WRITE) || p[0] != 'P')
			_exit(1);
		p[0] = 'C';
		_exit(p[0] == 'C' ? 0 : 2);
	}
	CHECK(child_status(pid) == 0, "child's write after its mprotect");
	CHECK(p[0] == 'P', "parent sees %c", p[0]);
	CHECK(ERR(mprotect(p, PG, PROT_READ | PROT_WRITE)) == 0 && touch(p, 1, 'Q') == 0 &&
		      p[0] == 'Q',
	      "parent's own write");
	munmap(p, PG);
}

static void test_mremap(void)
{
	/* Growing in place into free space. */
	char *p = map(8 * PG, PROT_NONE, MAP_PRIVATE);
	munmap(p + PG, 7 * PG);
	mprotect(p, PG, PROT_READ | PROT_WRITE);
	p[0] = 'g';
	CHECK(mremap(p, PG, 3 * PG, 0) == p, "grow in place: %s", strerror(errno));
	CHECK(p[0] == 'g' && touch(p + 2 * PG, 1, 'h') == 0, "grown range usable");

	/* Shrinking unmaps the tail. */
	CHECK(mremap(p, 3 * PG, PG, 0) == p, "shrink");
	CHECK(touch(p + PG, 0, 0) == SIGSEGV && fault_code == SEGV_MAPERR, "tail gone: %d/%d",
	      fault_sig, fault_code);
	CHECK(mremap(p, PG, PG, 0) == p, "same length");

	/* Blocked by the next VMA: ENOMEM, or a move with MREMAP_MAYMOVE. */
	char *b = mmap(p + PG, PG, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
	CHECK(b == p + PG, "neighbour: %s", strerror(errno));
	CHECK(mremap(p, PG, 2 * PG, 0) == MAP_FAILED && errno == ENOMEM, "blocked grow: %s",
	      strerror(errno));
	char *m = mremap(p, PG, 2 * PG, MREMAP_MAYMOVE);
	CHECK(m != MAP_FAILED && m != p && m[0] == 'g', "moved grow");
	CHECK(touch(p, 0, 0) == SIGSEGV, "old place unmapped");
	munmap(b, PG);
	munmap(m, 2 * PG);

	/* A larger move keeps every page's contents. */
	char *big = map(64 * PG, PROT_READ | PROT_WRITE, MAP_PRIVATE);
	for (int i = 0; i < 64; i++)
		big[i * PG + i] = (char)i;
	char *blocker = mmap(big + 64 * PG, PG, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
			     -1, 0);
	char *moved = mremap(big, 64 * PG, 128 * PG, MREMAP_MAYMOVE);
	int ok = moved != MAP_FAILED;
	for (int i = 0; ok && i < 64; i++)
		ok = moved[i * PG + i] == (char)i;
	CHECK(ok && moved[100 * PG] == 0, "64 pages moved with their contents");
	munmap(blocker, PG);

	/* A fixed move, shrinking on the way. */
	char *dst = map(2 * PG, PROT_READ, MAP_PRIVATE);
	char *fixed = mremap(moved, 128 * PG, 2 * PG, MREMAP_MAYMOVE | MREMAP_FIXED, dst);
	CHECK(fixed == dst && fixed[PG + 1] == 1, "fixed move: %s", strerror(errno));
	munmap(fixed, 2 * PG);

	/* Duplicating: refused for private memory, a second view of shared memory. */
	char *priv = map(PG, PROT_READ | PROT_WRITE, MAP_PRIVATE);
	CHECK(mremap(priv, 0, PG, MREMAP_MAYMOVE) == MAP_FAILED && errno == EINVAL,
	      "private duplicate: %s", strerror(errno));
	char *shared = map(PG, PROT_READ | PROT_WRITE, MAP_SHARED);
	char *dup = mremap(shared, 0, PG, MREMAP_MAYMOVE);
	CHECK(dup != MAP_FAILED && dup != shared, "shared duplicate: %s", strerror(errno));
	if (dup != MAP_FAILED) {
		shared[10] = 'S';
		CHECK(dup[10] == 'S', "the duplicate shares the page");
		munmap(dup, PG);
	}
	CHECK(mremap(priv, PG, 2 * PG, 8) == MAP_FAILED && errno == EINVAL, "unknown flag");
	CHECK(mremap(priv, PG, 2 * PG, MREMAP_FIXED, priv + 8 * PG) == MAP_FAILED &&
		      errno == EINVAL,
	      "fixed without may-move");
	munmap(priv, PG);
	munmap(shared, PG);
}

static void test_mlock_root(void)
{
	long base = vmlck();
	char *p = map(4 * PG, PROT_READ | PROT_WRITE, MAP_PRIVATE);

	CHECK(base >= 0, "no VmLck in /proc/self/status");

	CHECK(resident(p, 4) == 0, "fresh pages not resident");
	CHECK(ERR(mlock(p + 100, 2 * PG)) == 0, "mlock: %s", strerror(errno));
	/* From the start of the first page to the end of the page holding the last byte. */
	CHECK(resident(p, 4) == 3, "mlock populates 3 pages: %d", resident(p, 4));
	CHECK(vmlck() == base + 12, "VmLck %ld after mlock (was %ld)", vmlck(), base);
	CHECK(ERR(madvise(p, PG, MADV_DONTNEED)) == -EINVAL, "DONTNEED on locked memory");
	CHECK(ERR(msync(p, PG, MS_INVALIDATE)) == -EBUSY, "invalidate locked memory");
	CHECK(ERR(munlock(p, 4 * PG)) == 0, "munlock");
	CHECK(vmlck() == base, "VmLck %ld after munlock", vmlck());
	munmap(p, 4 * PG);

	CHECK(ERR(mlock2(p, PG, 2)) == -EINVAL, "mlock2 flags 2");
	p = map(4 * PG, PROT_READ | PROT_WRITE, MAP_PRIVATE);
	CHECK(ERR(mlock2(p, 4 * PG, MLOCK_ONFAULT)) == 0, "mlock2 on fault: %s", strerror(errno));
	CHECK(resident(p, 4) == 0, "lock on fault populates nothing");
	CHECK(vmlck() == base + 16, "VmLck %ld after mlock2", vmlck());
	p[PG] = 1;
	CHECK(resident(p, 4) == 1, "a fault brings one page in");
	munmap(p, 4 * PG);
	CHECK(vmlck() == base, "VmLck %ld after munmap", vmlck());

	CHECK(ERR(mlockall(0)) == -EINVAL && ERR(mlockall(8)) == -EINVAL, "mlockall bad flags");
	/* Alone, MCL_ONFAULT would unlock everything while reporting success. */
	CHECK(ERR(mlockall(MCL_ONFAULT)) == -EINVAL, "mlockall(MCL_ONFAULT) alone");
	CHECK(ERR(mlockall(MCL_FUTURE)) == 0, "mlockall(MCL_FUTURE)");
	CHECK(vmlck() == base, "MCL_FUTURE locks nothing now");
	p = map(3 * PG, PROT_READ | PROT_WRITE, MAP_PRIVATE);
	CHECK(resident(p, 3) == 3, "a later mapping is locked and populated: %d", resident(p, 3));
	CHECK(vmlck() == base + 12, "VmLck %ld with MCL_FUTURE", vmlck());
	CHECK(ERR(munlockall()) == 0, "munlockall");
	CHECK(vmlck() == base, "VmLck %ld after munlockall", vmlck());
	munmap(p, 3 * PG);
}

/* In a child that is no longer root: the locked-memory limit holds. */
static int mlock_limits_child(void)
{
	struct rlimit rl = {8192, 8192};
	char *p = map(4 * PG, PROT_READ | PROT_WRITE, MAP_PRIVATE);
	int bad = 0;

	if (setrlimit(RLIMIT_MEMLOCK, &rl) || setuid(1000))
		return 90;
	if (ERR(mlock(p, 3 * PG)) != -ENOMEM)
		bad |= 1;
	if (ERR(mlock(p, 2 * PG)) != 0)
		bad |= 2;
	/* Counted once: relocking the locked part fits. */
	if (ERR(mlock(p, 2 * PG)) != 0)
		bad |= 4;
	if (MAPERR(map(PG, PROT_READ, MAP_PRIVATE | MAP_LOCKED)) != -EAGAIN)
		bad |= 8;
	if (mremap(p, 2 * PG, 3 * PG, MREMAP_MAYMOVE) != MAP_FAILED || errno != EAGAIN)
		bad |= 16;
	if (ERR(mlockall(MCL_CURRENT)) != -ENOMEM)
		bad |= 32;
	rl.rlim_cur = rl.rlim_max = 0;
	if (setrlimit(RLIMIT_MEMLOCK, &rl) || ERR(mlock(p + 3 * PG, PG)) != -EPERM)
		bad |= 64;
	return bad;
}

static void test_mlock_limits(void)
{
	pid_t pid = fork();

	if (pid == 0)
		_exit(mlock_limits_child());
	int st = child_status(pid);
	CHECK(st == 0, "locked-memory limits: %d (1 ENOMEM, 2 fits, 4 recount, 8 MAP_LOCKED "
		       "EAGAIN, 16 mremap EAGAIN, 32 mlockall ENOMEM, 64 EPERM)",
	      st);
}

static void test_madvise(void)
{
	char *p = map(4 * PG, PROT_READ | PROT_WRITE, MAP_PRIVATE);

	memset(p, 0x5a, 4 * PG);
	CHECK(ERR(madvise(p, 2 * PG, MADV_DONTNEED)) == 0, "DONTNEED: %s", strerror(errno));
	CHECK(resident(p, 4) == 2, "dropped pages not resident: %d", resident(p, 4));
	CHECK(p[0] == 0 && p[2 * PG - 1] == 0 && p[2 * PG] == 0x5a, "DONTNEED zeroes its range");
	CHECK(ERR(madvise(p, PG, 5)) == -EINVAL, "advice 5");
	CHECK(ERR(madvise(p, 0, MADV_DONTNEED)) == 0, "length 0");
	CHECK(ERR(madvise(p + 1, PG, MADV_DONTNEED)) == -EINVAL, "unaligned");
	CHECK(ERR(madvise(p, PG, MADV_WILLNEED)) == 0, "WILLNEED");
	munmap(p + 3 * PG, PG);
	p[2 * PG] = 1;
	CHECK(ERR(madvise(p + 2 * PG, 2 * PG, MADV_DONTNEED)) == -ENOMEM && p[2 * PG] == 0,
	      "DONTNEED over a hole: advised where mapped, then ENOMEM");

	/* FREE: the data may stay until reclaim; a write after it keeps the page. */
	p[PG] = 7;
	CHECK(ERR(madvise(p, 3 * PG, MADV_FREE)) == 0, "FREE: %s", strerror(errno));
	CHECK(p[PG] == 7 || p[PG] == 0, "after FREE: %d", p[PG]);
	p[PG] = 8;
	CHECK(p[PG] == 8, "a write after FREE stays");
	CHECK(ERR(madvise(p, 3 * PG, MADV_WIPEONFORK)) == 0, "WIPEONFORK: %s", strerror(errno));
	pid_t pid = fork();
	if (pid == 0)
		_exit(p[PG] == 0 ? 0 : 1);
	CHECK(child_status(pid) == 0 && p[PG] == 8, "wipe-on-fork: zero in the child only");
	CHECK(ERR(madvise(p, 3 * PG, MADV_DONTFORK)) == 0, "DONTFORK");
	pid = fork();
	if (pid == 0)
		_exit(touch(p, 0, 0) == SIGSEGV ? 0 : 1);
	CHECK(child_status(pid) == 0, "a do-not-copy range is absent in the child");
	CHECK(ERR(madvise(p, 3 * PG, MADV_DOFORK)) == 0 &&
		      ERR(madvise(p, 3 * PG, MADV_KEEPONFORK)) == 0,
	      "DOFORK, KEEPONFORK");
	munmap(p, 3 * PG);

	char *s = map(PG, PROT_READ | PROT_WRITE, MAP_SHARED);
	CHECK(ERR(madvise(s, PG, MADV_WIPEONFORK)) == -EINVAL, "WIPEONFORK on shared memory");
	munmap(s, PG);

	/* File mappings: FREE refused; REMOVE punches a hole in shared ones only. */
	int fd = open("vmcalls.dat", O_RDWR | O_CREAT | O_TRUNC, 0644);
	CHECK(fd >= 0 && ftruncate(fd, 2 * PG) == 0, "file: %s", strerror(errno));
	char *fs = mmap(NULL, 2 * PG, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	char *fp = mmap(NULL, 2 * PG, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
	CHECK(fs != MAP_FAILED && fp != MAP_FAILED, "file mappings: %s", strerror(errno));
	memset(fs, 'f', 2 * PG);
	/* Resident through the page cache, mapped here or not. */
	CHECK(resident(fp, 2) == 2, "mincore of the file: %d", resident(fp, 2));
	CHECK(ERR(madvise(fs, PG, MADV_FREE)) == -EINVAL, "FREE on a file mapping");
	CHECK(ERR(madvise(fp, PG, MADV_REMOVE)) == -EACCES, "REMOVE on a private file mapping");
	CHECK(ERR(madvise(fs, PG, MADV_REMOVE)) == 0, "REMOVE: %s", strerror(errno));
	char back = 1;
	CHECK(pread(fd, &back, 1, 10) == 1 && back == 0 && fs[10] == 0 && fs[PG] == 'f',
	      "the hole reads as zeros: %d", back);
	/* msync: the synchronous flush of the shared mapping, and its errors. */
	CHECK(ERR(msync(fs, 2 * PG, MS_SYNC)) == 0, "msync: %s", strerror(errno));
	CHECK(ERR(msync(fs, PG, MS_ASYNC | MS_SYNC)) == -EINVAL, "MS_ASYNC|MS_SYNC");
	CHECK(ERR(msync(fs, PG, 8)) == -EINVAL, "unknown msync flag");
	CHECK(ERR(msync(fs + 1, PG, MS_SYNC)) == -EINVAL, "unaligned msync");
	/* fadvise: memory file systems accept the advice; its errors. */
	CHECK(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 &&
		      posix_fadvise(fd, PG, PG, POSIX_FADV_WILLNEED) == 0,
	      "fadvise on tmpfs");
	CHECK(posix_fadvise(fd, 0, PG, 6) == EINVAL, "fadvise advice 6");
	CHECK(posix_fadvise(fd, 0, -1, POSIX_FADV_NORMAL) == EINVAL, "fadvise negative length");
	CHECK(posix_fadvise(-1, 0, PG, POSIX_FADV_NORMAL) == EBADF, "fadvise bad descriptor");
	int pfd[2];
	CHECK(pipe(pfd) == 0 && posix_fadvise(pfd[0], 0, PG, POSIX_FADV_NORMAL) == ESPIPE,
	      "fadvise on a pipe");
	close(pfd[0]);
	close(pfd[1]);
	munmap(fp, 2 * PG);
	munmap(fs, 2 * PG);
	close(fd);
	unlink("vmcalls.dat");
}

static void test_mincore_msync_errors(void)
{
	char *p = map(3 * PG, PROT_READ | PROT_WRITE, MAP_PRIVATE);
	unsigned char vec[3];

	p[0] = 1;
	(void)*(volatile char *)(p + 2 * PG); /* a read maps the zero page */
	CHECK(mincore(p, 3 * PG, vec) == 0 && vec[0] == 1 && vec[1] == 0 && vec[2] == 1,
	      "mincore: %d %d %d", vec[0], vec[1], vec[2]);
	CHECK(ERR(mincore(p + 1, PG, vec)) == -EINVAL, "unaligned mincore");
	CHECK(ERR(mincore(p, PG, (unsigned char *)0xc0000000)) == -EFAULT, "kernel vector");
	munmap(p + PG, PG);
	CHECK(ERR(mincore(p, 3 * PG, vec)) == -ENOMEM, "mincore over a hole");
	CHECK(ERR(msync(p, 3 * PG, MS_ASYNC)) == -ENOMEM, "msync over a hole");
	CHECK(ERR(msync(p, PG, MS_ASYNC)) == 0, "msync of anonymous memory");
	munmap(p, 3 * PG);
}

static void test_sigbus_past_end_of_file(void)
{
	int fd = open("vmcalls.short", O_RDWR | O_CREAT | O_TRUNC, 0644);
	char *p;

	CHECK(fd >= 0 && write(fd, "short", 5) == 5, "file: %s", strerror(errno));
	p = mmap(NULL, 2 * PG, PROT_READ, MAP_SHARED, fd, 0);
	CHECK(p != MAP_FAILED, "mmap: %s", strerror(errno));
	CHECK(touch(p, 0, 0) == 0 && p[0] == 's' && p[5] == 0, "the page holding the end reads");
	CHECK(touch(p + PG, 0, 0) == SIGBUS, "a page past the end: signal %d", fault_sig);
	munmap(p, 2 * PG);
	close(fd);
	unlink("vmcalls.short");
}

static void test_remap_file_pages(void)
{
	int fd = open("vmcalls.rfp", O_RDWR | O_CREAT | O_TRUNC, 0644);
	char page[PG];

	for (int i = 0; i < 4; i++) {
		memset(page, 'A' + i, PG);
		CHECK(write(fd, page, PG) == (ssize_t)PG, "write: %s", strerror(errno));
	}
	char *p = mmap(NULL, 4 * PG, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	char *q = mmap(NULL, 2 * PG, PROT_READ, MAP_PRIVATE, fd, 0);
	CHECK(p != MAP_FAILED && q != MAP_FAILED, "mmap: %s", strerror(errno));
	CHECK(ERR(remap_file_pages(p, PG, PROT_READ, 1, 0)) == -EINVAL, "non-zero prot");
	CHECK(ERR(remap_file_pages(q, PG, 0, 1, 0)) == -EINVAL, "a private mapping");
	/* The first two pages now show pages 2 and 3 of the file; the rest stays. */
	CHECK(ERR(remap_file_pages(p, 2 * PG, 0, 2, 0)) == 0, "remap: %s", strerror(errno));
	CHECK(p[0] == 'C' && p[PG] == 'D' && p[2 * PG] == 'C' && p[3 * PG] == 'D',
	      "remapped contents %c %c %c %c", p[0], p[PG], p[2 * PG], p[3 * PG]);
	p[5] = 'x';
	CHECK(pread(fd, page, 8, 2 * PG) == 8 && page[5] == 'x', "a store reaches file page 2");
	/* A locked range stays locked, counted once. */
	long before = vmlck();
	CHECK(ERR(mlock(p, 4 * PG)) == 0 && vmlck() == before + 16, "mlock: VmLck %ld", vmlck());
	CHECK(ERR(remap_file_pages(p + PG, PG, 0, 0, 0)) == 0 && p[PG] == 'A',
	      "remap of a locked range: %s", strerror(errno));
	CHECK(vmlck() == before + 16, "VmLck %ld after remapping a locked range", vmlck());
	munlock(p, 4 * PG);
	/* Two mappings of the file with a hole between them are not one range. */
	munmap(p + PG, PG);
	CHECK(ERR(remap_file_pages(p, 3 * PG, 0, 0, 0)) == -EINVAL, "a range with a hole");
	munmap(p, 4 * PG);
	munmap(q, 2 * PG);
	close(fd);
	unlink("vmcalls.rfp");
}

static char remote_buf[3 * 4096] __attribute__((aligned(4096)));

static void test_process_vm(void)
{
	int to_child[2], to_parent[2];
	char c = 0;

	if (pipe(to_child) || pipe(to_parent))
		return;
	pid_t pid = fork();
	if (pid == 0) {
		strcpy(remote_buf, "child data");
		/* The third page goes: a remote range that runs into it is copied in part. */
		munmap(remote_buf + 2 * PG, PG);
		write(to_parent[1], "r", 1);
		read(to_child[0], &c, 1);
		_exit(strcmp(remote_buf + 100, "written by parent") ? 1 : 0);
	}
	read(to_parent[0], &c, 1);
	char got[32] = "";
	struct iovec local = {got, 11}, remote = {remote_buf, 11};
	CHECK(process_vm_readv(pid, &local, 1, &remote, 1, 0) == 11 && !strcmp(got, "child data"),
	      "readv from the child: %s", strerror(errno));
	CHECK(process_vm_readv(pid, &local, 1, &remote, 1, 1) == -1 && errno == EINVAL,
	      "flags not 0");
	static char wide[2 * 4096];
	struct iovec lw = {wide, sizeof(wide)}, rw = {remote_buf + PG + 100, 2 * PG};
	CHECK(process_vm_readv(pid, &lw, 1, &rw, 1, 0) == (ssize_t)(PG - 100),
	      "a remote range running into a hole: %s", strerror(errno));
	char msg[] = "written by parent";
	struct iovec lm = {msg, sizeof(msg)}, rm = {remote_buf + 100, sizeof(msg)};
	CHECK(process_vm_writev(pid, &lm, 1, &rm, 1, 0) == (ssize_t)sizeof(msg),
	      "writev into the child: %s", strerror(errno));
	write(to_child[1], "w", 1);
	CHECK(child_status(pid) == 0, "the child read what was written");
	CHECK(process_vm_readv(pid, &local, 1, &remote, 1, 0) == -1 && errno == ESRCH,
	      "a reaped child: %s", strerror(errno));

	/* A process that may not trace the parent may not read it either. */
	pid_t parent = getpid();
	pid = fork();
	if (pid == 0) {
		struct iovec l = {got, 4}, r = {remote_buf, 4};
		if (setuid(1000))
			_exit(90);
		_exit(process_vm_readv(parent, &l, 1, &r, 1, 0) == -1 && errno == EPERM ? 0 : 1);
	}
	CHECK(child_status(pid) == 0, "readv without permission to trace gives EPERM");
}

int main(void)
{
	struct sigaction sa;

	memset(&sa, 0, sizeof(sa));
	sa.sa_sigaction = on_fault;
	sa.sa_flags = SA_SIGINFO | SA_NODEFER;
	sigaction(SIGSEGV, &sa, NULL);
	sigaction(SIGBUS, &sa, NULL);
	mkdir("/proc", 0555);
	mount("proc", "/proc", "proc", 0, NULL);

	test_mprotect_split_merge();
	test_mprotect_none_and_errors();
	test_cow_after_fork_under_mprotect();
	test_mremap();
	test_mlock_root();
	test_mlock_limits();
	test_madvise();
	test_mincore_msync_errors();
	test_sigbus_past_end_of_file();
	test_remap_file_pages();
	test_process_vm();
	printf("vmcalls: %s\n", failures ? "FAILED" : "passed");
	return failures != 0;
}
