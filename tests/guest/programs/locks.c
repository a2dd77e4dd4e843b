/*
 * File locks between processes: POSIX record locks (splitting, merging,
 * the conversion of a description, conflicts across fork, waiting and
 * deadlock detection with its search limit, removal at close), OFD locks
 * and flock locks, each observed through fcntl, flock and the lines of
 * /proc/locks.
 */
#define _GNU_SOURCE
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>

#define CHECK_NAME "locks"
#include "pseudofs.h"

#define FILE_NAME "/locks.data"

static struct stat data_st;

static void pause_ms(long ms)
{
	struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};

	while (nanosleep(&ts, &ts) < 0 && errno == EINTR)
		;
}

/* fcntl with a lock description: 0 or -errno; *out receives the description. */
static int lk_desc(int fd, int cmd, int type, int whence, off_t start, off_t len, struct flock *out)
{
	struct flock fl = {.l_type = type, .l_whence = whence, .l_start = start, .l_len = len};
	int r = fcntl(fd, cmd, &fl);

	if (out)
		*out = fl;
	return r < 0 ? -errno : r;
}

static int lk(int fd, int cmd, int type, off_t start, off_t len)
{
	return lk_desc(fd, cmd, type, SEEK_SET, start, len, NULL);
}

/* The lines of /proc/locks about the data file, without their numbers, in one string. */
static const char *my_locks(void)
{
	static char out[4096];
	char tag[64];
	const char *text = slurp("/proc/locks");
	size_t n = 0;

	snprintf(tag, sizeof(tag), " %02x:%02x:%lu ", major(data_st.st_dev), minor(data_st.st_dev),
		 (unsigned long)data_st.st_ino);
	out[0] = '\0';
	for (const char *line = text; *line;) {
		const char *end = strchr(line, '\n');
		size_t len = end ? (size_t)(end - line + 1) : strlen(line);
		const char *colon = memchr(line, ':', len);

		if (colon && memmem(line, len, tag, strlen(tag)) && n + len < sizeof(out)) {
			memcpy(out + n, colon + 1, len - (size_t)(colon + 1 - line));
			n += len - (size_t)(colon + 1 - line);
			out[n] = '\0';
		}
		line += len;
	}
	return out;
}

/* The text one lock line has after its number. */
static const char *line_of(const char *kind, const char *access, int pid, const char *range)
{
	static char buf[8][160];
	static int next;
	char *b = buf[next++ % 8];

	snprintf(b, 160, " %s %s %d %02x:%02x:%lu %s\n", kind, access, pid, major(data_st.st_dev),
		 minor(data_st.st_dev), (unsigned long)data_st.st_ino, range);
	return b;
}

/* Whether a line with this text is listed. */
static int listed(const char *line)
{
	return strstr(my_locks(), line) != NULL;
}

/* The number of waiting requests listed. */
static int waiters_listed(void)
{
	int n = 0;

	for (const char *p = my_locks(); (p = strstr(p, " -> ")) != NULL; p++)
		n++;
	return n;
}

static int wait_for_waiters(int n)
{
	for (int i = 0; i < 500; i++) {
		if (waiters_listed() >= n)
			return 1;
		pause_ms(10);
	}
	return 0;
}

static int open_data(int flags)
{
	return open(FILE_NAME, flags);
}

/* A child that runs fn and exits with its result (0 = as expected). */
static pid_t spawn(int (*fn)(void *), void *arg)
{
	pid_t pid = fork();

	if (pid == 0)
		_exit(fn(arg));
	return pid;
}

static int reap(pid_t pid)
{
	int status;

	pid_t r;

	while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
		;
	if (r != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* ---- POSIX locks ---- */

struct probe {
	int type;
	off_t start, len;
	int want;       /* expected result of F_SETLK in the child */
	int want_type;  /* F_GETLK: the conflicting type, or F_UNLCK */
	pid_t want_pid;
	off_t want_start, want_len;
};

static int child_probe(void *arg)
{
	const struct probe *p = arg;
	int fd = open_data(O_RDWR);
	struct flock got;
	int bad = 0;

	if (lk(fd, F_SETLK, p->type, p->start, p->len) != p->want)
		bad |= 1;
	if (lk_desc(fd, F_GETLK, p->type, SEEK_SET, p->start, p->len, &got) != 0 || got.l_type != p->want_type)
		bad |= 2;
	else if (p->want_type != F_UNLCK &&
		 (got.l_pid != p->want_pid || got.l_start != p->want_start || got.l_len != p->want_len ||
		  got.l_whence != SEEK_SET))
		bad |= 4;
	else if (p->want_type == F_UNLCK && (got.l_start != p->start || got.l_len != p->len))
		bad |= 8;
	return bad;
}

static void test_posix_conflicts(int fd)
{
	pid_t me = getpid();
	/* The parent holds write 0-99 and read 200 to the end of the file. */
	const struct probe probes[] = {
		{F_RDLCK, 50, 10, -EAGAIN, F_WRLCK, me, 0, 100},
		{F_WRLCK, 99, 1, -EAGAIN, F_WRLCK, me, 0, 100},
		{F_WRLCK, 100, 100, 0, F_UNLCK, 0, 0, 0}, /* touching ranges do not conflict */
		{F_RDLCK, 300, 5, 0, F_UNLCK, 0, 0, 0},   /* two read locks never do */
		{F_WRLCK, 1000000, 5, -EAGAIN, F_RDLCK, me, 200, 0},
	};

	CHECK(lk(fd, F_SETLK, F_WRLCK, 0, 100) == 0, "write lock 0-99");
	CHECK(lk(fd, F_SETLK, F_RDLCK, 200, 0) == 0, "read lock 200-EOF");
	/* The owner's own locks never block it. */
	CHECK(lk(fd, F_SETLK, F_WRLCK, 50, 10) == 0 && lk(fd, F_SETLK, F_WRLCK, 0, 100) == 0,
	      "own locks conflict");
	for (size_t i = 0; i < sizeof(probes) / sizeof(probes[0]); i++) {
		int r = reap(spawn(child_probe, (void *)&probes[i]));

		CHECK(r == 0, "probe %zu (type %d at %lld+%lld): child result %d", i, probes[i].type,
		      (long long)probes[i].start, (long long)probes[i].len, r);
	}
	CHECK(listed(line_of("POSIX  ADVISORY ", "WRITE", me, "0 99")), "/proc/locks lacks the write lock:\n%s",
	      my_locks());
	CHECK(listed(line_of("POSIX  ADVISORY ", "READ ", me, "200 EOF")),
	      "/proc/locks lacks the read lock to EOF:\n%s", my_locks());
	lk(fd, F_SETLK, F_UNLCK, 0, 0);
	CHECK(my_locks()[0] == '\0', "locks left after unlocking everything:\n%s", my_locks());
}

/* The owner's locks after a sequence of requests, as /proc/locks lists them. */
static void test_posix_shapes(int fd)
{
	pid_t me = getpid();

	/* A write lock inside a read lock splits it in three. */
	lk(fd, F_SETLK, F_RDLCK, 0, 100);
	lk(fd, F_SETLK, F_WRLCK, 40, 20);
	CHECK(listed(line_of("POSIX  ADVISORY ", "READ ", me, "0 39")) &&
	      listed(line_of("POSIX  ADVISORY ", "WRITE", me, "40 59")) &&
	      listed(line_of("POSIX  ADVISORY ", "READ ", me, "60 99")),
	      "read 0-99 + write 40-59:\n%s", my_locks());
	/* Unlocking the middle leaves the two ends. */
	lk(fd, F_SETLK, F_UNLCK, 40, 20);
	CHECK(listed(line_of("POSIX  ADVISORY ", "READ ", me, "0 39")) &&
	      listed(line_of("POSIX  ADVISORY ", "READ ", me, "60 99")) &&
	      !strstr(my_locks(), "WRITE"), "unlock 40-59:\n%s", my_locks());
	/* The gap filled with the same type merges all three into one. */
	lk(fd, F_SETLK, F_RDLCK, 40, 20);
	CHECK(strcmp(my_locks(), line_of("POSIX  ADVISORY ", "READ ", me, "0 99")) == 0, "merge:\n%s",
	      my_locks());
	lk(fd, F_SETLK, F_UNLCK, 0, 0);

	/* Adjacent ranges of one type merge; of different types they stay apart. */
	lk(fd, F_SETLK, F_WRLCK, 0, 10);
	lk(fd, F_SETLK, F_WRLCK, 10, 10);
	CHECK(strcmp(my_locks(), line_of("POSIX  ADVISORY ", "WRITE", me, "0 19")) == 0, "adjacent merge:\n%s",
	      my_locks());
	lk(fd, F_SETLK, F_RDLCK, 20, 10);
	CHECK(listed(line_of("POSIX  ADVISORY ", "READ ", me, "20 29")) &&
	      listed(line_of("POSIX  ADVISORY ", "WRITE", me, "0 19")), "adjacent types:\n%s", my_locks());
	lk(fd, F_SETLK, F_UNLCK, 0, 0);

	/* A negative length covers the bytes before the start. */
	lk_desc(fd, F_SETLK, F_WRLCK, SEEK_SET, 20, -10, NULL);
	CHECK(strcmp(my_locks(), line_of("POSIX  ADVISORY ", "WRITE", me, "10 19")) == 0, "negative length:\n%s",
	      my_locks());
	lk(fd, F_SETLK, F_UNLCK, 0, 0);

	/* Relative to the position and to the end of the file (100 bytes). */
	lseek(fd, 30, SEEK_SET);
	lk_desc(fd, F_SETLK, F_WRLCK, SEEK_CUR, 5, 5, NULL);
	lk_desc(fd, F_SETLK, F_RDLCK, SEEK_END, -10, 0, NULL);
	CHECK(listed(line_of("POSIX  ADVISORY ", "WRITE", me, "35 39")) &&
	      listed(line_of("POSIX  ADVISORY ", "READ ", me, "90 EOF")), "whence:\n%s", my_locks());
	lk(fd, F_SETLK, F_UNLCK, 0, 0);
}

/* A descriptor's fdinfo lists the locks its process holds through it, numbered from 1. */
static void test_fdinfo(int fd)
{
	pid_t me = getpid();
	int other = open_data(O_RDWR);
	char path[64], want[400];

	lk(fd, F_SETLK, F_WRLCK, 0, 10);
	lk(fd, F_SETLK, F_RDLCK, 20, 0);
	flock(other, LOCK_SH);
	snprintf(path, sizeof(path), "/proc/self/fdinfo/%d", fd);
	snprintf(want, sizeof(want), "lock:\t1:%slock:\t2:%s", line_of("POSIX  ADVISORY ", "WRITE", me, "0 9"),
		 line_of("POSIX  ADVISORY ", "READ ", me, "20 EOF"));
	const char *text = slurp(path);
	const char *locks = strstr(text, "lock:");
	CHECK(locks && strcmp(locks, want) == 0, "fdinfo of the locking descriptor:\n%s", text);
	/* The flock lock belongs to the other open file; so does its fdinfo line. */
	snprintf(path, sizeof(path), "/proc/self/fdinfo/%d", other);
	snprintf(want, sizeof(want), "lock:\t1:%s", line_of("FLOCK  ADVISORY ", "READ ", me, "0 EOF"));
	text = slurp(path);
	locks = strstr(text, "lock:");
	CHECK(locks && strcmp(locks, want) == 0, "fdinfo of the flock descriptor:\n%s", text);
	lk(fd, F_SETLK, F_UNLCK, 0, 0);
	close(other);
}

static void test_posix_errors(int fd)
{
	static const struct {
		int cmd, type, whence;
		off_t start, len;
		int want;
	} cases[] = {
		{F_SETLK, F_WRLCK, SEEK_SET, 5, -10, -EINVAL},
		{F_SETLK, F_WRLCK, SEEK_SET, -1, 5, -EINVAL},
		{F_SETLK, F_WRLCK, 3, 0, 5, -EINVAL},
		{F_SETLK, 7, SEEK_SET, 0, 5, -EINVAL},
		{F_SETLK, F_WRLCK, SEEK_SET, INT64_MAX, 2, -EOVERFLOW},
		{F_SETLK, F_WRLCK, SEEK_END, INT64_MAX, 1, -EOVERFLOW},
		{F_GETLK, F_UNLCK, SEEK_SET, 0, 5, -EINVAL},
		{F_SETLK, F_UNLCK, SEEK_SET, 0, 5, 0}, /* nothing to unlock */
	};

	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		int r = lk_desc(fd, cases[i].cmd, cases[i].type, cases[i].whence, cases[i].start, cases[i].len, NULL);

		CHECK(r == cases[i].want, "case %zu: %d, want %d", i, r, cases[i].want);
	}

	/* The open mode must allow the lock type. */
	int ro = open_data(O_RDONLY), wo = open_data(O_WRONLY);
	CHECK(lk(ro, F_SETLK, F_WRLCK, 0, 1) == -EBADF, "write lock through a read-only descriptor");
	CHECK(lk(wo, F_SETLK, F_RDLCK, 0, 1) == -EBADF, "read lock through a write-only descriptor");
	CHECK(lk(ro, F_SETLK, F_RDLCK, 0, 1) == 0 && lk(ro, F_SETLK, F_UNLCK, 0, 1) == 0, "read lock read-only");
	close(ro);
	close(wo);
}

/* The 32-bit description cannot show a conflicting lock beyond 2^31-1. */
struct flock32 {
	short l_type, l_whence;
	int32_t l_start, l_len, l_pid;
};

static int child_narrow(void *arg)
{
	int fd = open_data(O_RDWR);
	struct flock32 fl = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 0, .l_len = 0};
	int bad = 0;

	/* fcntl64 with the plain get-lock command 5 takes the 32-bit description. */
	if (syscall(SYS_fcntl64, fd, 5, &fl) != -1 || errno != EOVERFLOW)
		bad |= 1;
	fl.l_start = 10;
	fl.l_len = 5;
	if (syscall(SYS_fcntl64, fd, 5, &fl) != 0 || fl.l_type != F_UNLCK)
		bad |= 2;
	return bad;
}

static void test_narrow(int fd)
{
	CHECK(lk(fd, F_SETLK, F_WRLCK, 1LL << 32, 10) == 0, "lock at 2^32");
	CHECK(reap(spawn(child_narrow, NULL)) == 0, "32-bit get-lock of a lock at 2^32");
	lk(fd, F_SETLK, F_UNLCK, 0, 0);
}

/* ---- Waiting and deadlocks ---- */

struct chain {
	int held, wanted; /* bytes */
	int ready;        /* pipe end told once the held byte is locked */
};

static int child_chain(void *arg)
{
	const struct chain *c = arg;
	int fd = open_data(O_RDWR);

	if (lk(fd, F_SETLK, F_WRLCK, c->held, 1))
		return 1;
	write(c->ready, "x", 1);
	/* Sleeps until killed. */
	lk(fd, F_SETLKW, F_WRLCK, c->wanted, 1);
	pause();
	return 0;
}

static void on_signal(int sig)
{
	(void)sig;
}

/* A helper that sends SIGUSR1 to this process after ms milliseconds (ends a wait). */
static pid_t interrupt_after(long ms)
{
	struct sigaction sa = {.sa_handler = on_signal};
	pid_t parent = getpid();
	pid_t pid;

	sigaction(SIGUSR1, &sa, NULL);
	pid = fork();
	if (pid == 0) {
		pause_ms(ms);
		kill(parent, SIGUSR1);
		_exit(0);
	}
	return pid;
}

/*
 * A requester (holding byte 0) asks for byte 1 while a chain of others
 * waits: owner k holds byte k and waits for byte k+1, the last one for
 * byte 0. With `others` up to 11 the cycle is found (EDEADLK); beyond,
 * the search gives up and the request is queued (ended by a signal here).
 */
static int deadlock_chain(int others)
{
	pid_t pids[16];
	int ready[2];
	int fd = open_data(O_RDWR);
	int result;

	pipe(ready);
	if (lk(fd, F_SETLK, F_WRLCK, 0, 1))
		return -100;
	/* From the end of the chain, so that every wanted byte is already held. */
	for (int k = others; k >= 1; k--) {
		struct chain c = {k, k == others ? 0 : k + 1, ready[1]};
		char x;

		pids[k] = spawn(child_chain, &c);
		read(ready[0], &x, 1);

	}
	if (!wait_for_waiters(others)) {
		result = -101;
		goto out;
	}
	{
		pid_t helper = interrupt_after(300);
		result = lk(fd, F_SETLKW, F_WRLCK, 1, 1);
		reap(helper);
	}
out:
	for (int k = 1; k <= others; k++)
		kill(pids[k], SIGKILL);
	for (int k = 1; k <= others; k++)
		reap(pids[k]);
	close(fd);
	close(ready[0]);
	close(ready[1]);
	return result;
}

static int child_wait_lock(void *arg)
{
	int fd = open_data(O_RDWR);
	const int *ready = arg;

	if (lk(fd, F_SETLK, F_WRLCK, 1, 1))
		return 1;
	write(*ready, "x", 1);
	/* Waits for the parent's byte 0; then it holds both. */
	if (lk(fd, F_SETLKW, F_WRLCK, 0, 1))
		return 2;
	return 0;
}

static void test_wait_and_deadlock(int fd)
{
	int ready[2];
	char x;
	pid_t me = getpid();

	pipe(ready);
	CHECK(lk(fd, F_SETLK, F_WRLCK, 0, 1) == 0, "lock byte 0");
	pid_t child = spawn(child_wait_lock, &ready[1]);
	read(ready[0], &x, 1);
	CHECK(wait_for_waiters(1), "the child's request is not listed as waiting:\n%s", my_locks());
	/* The waiter follows the lock it waits on, with the same number. */
	const char *text = slurp("/proc/locks");
	const char *holder = strstr(text, line_of("POSIX  ADVISORY ", "WRITE", me, "0 0"));
	char want[256];
	if (holder) {
		const char *num = holder;
		while (num > text && num[-1] != '\n')
			num--;
		snprintf(want, sizeof(want), "%.*s%s", (int)(holder - num), num,
			 line_of("POSIX  ADVISORY ", "WRITE", me, "0 0"));
		snprintf(want + strlen(want), sizeof(want) - strlen(want), "%.*s%s", (int)(holder - num), num,
			 line_of("-> POSIX  ADVISORY ", "WRITE", child, "0 0"));
	}
	CHECK(holder && strstr(text, want), "waiter line:\n%s", text);
	/* Waiting for the child's byte 1 would close the cycle. */
	CHECK(lk(fd, F_SETLKW, F_WRLCK, 1, 1) == -EDEADLK, "cycle of two not detected");
	CHECK(lk(fd, F_SETLK, F_WRLCK, 1, 1) == -EAGAIN, "non-waiting request");
	/* Unlocking wakes the child, which then takes byte 0. */
	lk(fd, F_SETLK, F_UNLCK, 0, 1);
	CHECK(reap(child) == 0, "waiting child did not get the lock");
	close(ready[0]);
	close(ready[1]);

	CHECK(deadlock_chain(11) == -EDEADLK, "cycle through 11 other owners not detected");
	int r = deadlock_chain(12);
	CHECK(r == -EINTR, "cycle through 12 other owners: %d, want the request queued (EINTR)", r);
}

/* ---- Removal at close and OFD locks ---- */

static int child_getlk(void *arg)
{
	const off_t *range = arg; /* start, len, expected type, expected pid */
	int fd = open_data(O_RDWR);
	struct flock got;

	if (lk_desc(fd, F_GETLK, F_WRLCK, SEEK_SET, range[0], range[1], &got))
		return 1;
	if (got.l_type != range[2])
		return 2;
	if (got.l_type != F_UNLCK && got.l_pid != range[3])
		return 3;
	return 0;
}

static int conflict_seen(off_t start, off_t len, int type, pid_t pid)
{
	off_t range[4] = {start, len, type, pid};

	return reap(spawn(child_getlk, range)) == 0;
}

static void test_close_and_ofd(void)
{
	int a = open_data(O_RDWR), b = open_data(O_RDWR);
	pid_t me = getpid();
	struct flock got;

	/* OFD locks belong to the open file: two opens of one process conflict. */
	CHECK(lk(a, F_OFD_SETLK, F_WRLCK, 0, 10) == 0, "OFD lock");
	CHECK(lk(b, F_OFD_SETLK, F_WRLCK, 5, 10) == -EAGAIN, "second open's OFD lock");
	CHECK(lk_desc(b, F_OFD_GETLK, F_RDLCK, SEEK_SET, 0, 1, &got) == 0 && got.l_type == F_WRLCK &&
	      got.l_pid == -1 && got.l_start == 0 && got.l_len == 10, "OFD get-lock: type %d pid %d",
	      got.l_type, got.l_pid);
	struct flock bad = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 50, .l_len = 1, .l_pid = 1};
	CHECK(fcntl(a, F_OFD_SETLK, &bad) == -1 && errno == EINVAL, "OFD lock with l_pid set");
	CHECK(listed(line_of("OFDLCK ADVISORY ", "WRITE", -1, "0 9")), "OFD line:\n%s", my_locks());
	/* An OFD sleeping request is never refused as a deadlock: it waits. */
	{
		pid_t helper = interrupt_after(300);
		CHECK(lk(b, F_OFD_SETLKW, F_WRLCK, 0, 1) == -EINTR, "OFD wait");
		reap(helper);
	}

	/* A POSIX lock through b; closing any other descriptor of the file drops it. */
	CHECK(lk(b, F_SETLK, F_WRLCK, 20, 10) == 0, "POSIX lock");
	CHECK(conflict_seen(20, 1, F_WRLCK, me), "POSIX lock not seen");
	close(open_data(O_RDONLY));
	CHECK(conflict_seen(20, 1, F_UNLCK, 0), "POSIX lock survived a close");
	CHECK(conflict_seen(0, 1, F_WRLCK, -1), "OFD lock lost at another close");
	/* The last close of the open file drops its OFD lock. */
	close(a);
	CHECK(conflict_seen(0, 1, F_UNLCK, 0), "OFD lock survived its last close");
	close(b);
}

/* ---- flock ---- */

static int child_flock(void *arg)
{
	int op = *(const int *)arg;
	int fd = open_data(O_RDONLY);

	return flock(fd, op) == 0 ? 0 : errno;
}

static void test_flock(void)
{
	int a = open_data(O_RDWR), b = open_data(O_RDWR);
	int d = dup(a);
	pid_t me = getpid();
	int ex_nb = LOCK_EX | LOCK_NB;

	/* Duplicates share one lock; another open conflicts. */
	CHECK(flock(a, LOCK_EX) == 0 && flock(d, LOCK_EX | LOCK_NB) == 0, "exclusive through a duplicate");
	CHECK(flock(b, LOCK_EX | LOCK_NB) == -1 && errno == EWOULDBLOCK, "second open not refused");
	CHECK(strcmp(my_locks(), line_of("FLOCK  ADVISORY ", "WRITE", me, "0 EOF")) == 0, "flock line:\n%s",
	      my_locks());
	CHECK(flock(d, LOCK_UN) == 0 && flock(b, LOCK_EX | LOCK_NB) == 0, "unlock through the duplicate");
	CHECK(flock(b, LOCK_UN) == 0, "unlock");

	/* A waiting exclusive request gets the lock once the holder unlocks. */
	CHECK(flock(a, LOCK_SH) == 0, "shared");
	pid_t child = spawn(child_flock, &(int){LOCK_EX});
	CHECK(wait_for_waiters(1), "waiting flock not listed:\n%s", my_locks());
	CHECK(flock(a, LOCK_UN) == 0 && reap(child) == 0, "waiter did not get the lock");

	/* A failed conversion leaves the caller with no lock. */
	CHECK(flock(a, LOCK_SH) == 0 && flock(b, LOCK_SH) == 0, "two shared");
	CHECK(flock(a, LOCK_EX | LOCK_NB) == -1 && errno == EWOULDBLOCK, "conversion not refused");
	CHECK(flock(b, LOCK_EX | LOCK_NB) == 0, "the failed conversion kept a lock");
	CHECK(reap(spawn(child_flock, &(int){LOCK_SH | LOCK_NB})) == EWOULDBLOCK, "child not refused");

	/* Operation words and unlocking nothing. */
	CHECK(flock(a, LOCK_UN) == 0, "unlock with nothing locked");
	CHECK(flock(a, 3) == -1 && errno == EINVAL, "operation 3");
	CHECK(flock(a, 0) == -1 && errno == EINVAL, "operation 0");
	CHECK(flock(99, LOCK_SH) == -1 && errno == EBADF, "bad descriptor");

	/* The last close drops the lock: the duplicate keeps it until then. */
	close(b);
	CHECK(flock(a, LOCK_EX) == 0, "lock for close");
	close(a);
	CHECK(reap(spawn(child_flock, &ex_nb)) == EWOULDBLOCK, "lock kept by the duplicate lost");
	close(d);
	CHECK(reap(spawn(child_flock, &ex_nb)) == 0, "lock survived the last close");
	CHECK(my_locks()[0] == '\0', "locks left:\n%s", my_locks());

	/* A shared-mode request (32, with read 64) conflicts with nothing. */
	a = open_data(O_RDWR);
	b = open_data(O_RDWR);
	CHECK(flock(a, LOCK_EX) == 0 && flock(b, 32 | 64 | LOCK_NB) == 0, "shared-mode request refused");
	CHECK(listed(line_of("FLOCK  MSNFS    ", "READ ", me, "0 EOF")), "shared-mode line:\n%s", my_locks());
	close(a);
	close(b);
}

/* ---- Mandatory locking ---- */

static int child_mand_holder(void *arg)
{
	const int *ctl = arg; /* ready pipe, go pipe */
	int fd = open("/mand/f", O_RDWR);
	char c;

	if (lk(fd, F_SETLK, F_WRLCK, 0, 10))
		return 1;
	write(ctl[0], "x", 1);
	read(ctl[1], &c, 1);
	/* The parent's blocked read is listed as a waiting test request. */
	for (int i = 0; i < 500 && !strstr(slurp("/proc/locks"), "-> ACCESS MANDATORY READ "); i++)
		pause_ms(10);
	if (!strstr(slurp("/proc/locks"), "-> ACCESS MANDATORY READ "))
		return 2;
	return lk(fd, F_SETLK, F_UNLCK, 0, 0) ? 3 : 0;
}

/*
 * On a mount with mandatory locking, a set-group-ID file without
 * group-execute: another owner's lock blocks reads and writes of its range.
 */
static void test_mandatory(void)
{
	int ready[2], go[2];
	char buf[8];
	char x;

	mkdir("/mand", 0755);
	if (mount("tmpfs", "/mand", "tmpfs", MS_MANDLOCK, NULL)) {
		CHECK(0, "mount with mandatory locking: %s", strerror(errno));
		return;
	}
	int fd = open("/mand/f", O_RDWR | O_CREAT, 0644);
	write(fd, "0123456789abcdefghij0123456789", 30);
	fchmod(fd, 02644);
	pipe(ready);
	pipe(go);
	int ctl[2] = {ready[1], go[0]};
	pid_t child = spawn(child_mand_holder, ctl);
	read(ready[0], &x, 1);

	int nb = open("/mand/f", O_RDWR | O_NONBLOCK);
	CHECK(pread(nb, buf, 5, 0) == -1 && errno == EAGAIN, "read of a locked range");
	CHECK(pwrite(nb, "zz", 2, 8) == -1 && errno == EAGAIN, "write into a locked range");
	CHECK(pread(nb, buf, 5, 10) == 5, "read past the locked range");
	/* A size change needs the range it cuts off or adds free; a shared mapping any lock. */
	CHECK(ftruncate(nb, 5) == -1 && errno == EAGAIN, "ftruncate into a locked range");
	CHECK(truncate("/mand/f", 5) == -1 && errno == EAGAIN, "truncate into a locked range");
	CHECK(ftruncate(nb, 40) == 0 && truncate("/mand/f", 30) == 0, "size changes past the lock");
	CHECK(mmap(NULL, 4096, PROT_READ, MAP_SHARED, nb, 0) == MAP_FAILED && errno == EAGAIN,
	      "shared mapping of a locked file");
	void *priv = mmap(NULL, 4096, PROT_READ, MAP_PRIVATE, nb, 0);
	CHECK(priv != MAP_FAILED, "private mapping of a locked file: %s", strerror(errno));
	munmap(priv, 4096);
	/* The caller's own locks never block it. */
	CHECK(lk(fd, F_SETLK, F_WRLCK, 20, 5) == 0 && pwrite(nb, "zz", 2, 20) == 2, "own lock blocked");
	/* Without the mode bits the lock is advisory again. */
	fchmod(fd, 0644);
	CHECK(pread(nb, buf, 5, 0) == 5, "advisory file read");
	fchmod(fd, 02644);
	/* A blocking read waits until the holder unlocks. */
	write(go[1], "x", 1);
	CHECK(pread(fd, buf, 5, 0) == 5 && memcmp(buf, "01234", 5) == 0, "blocking read");
	CHECK(reap(child) == 0, "holder: the read did not wait as a test request");
	close(nb);
	close(fd);
	for (int i = 0; i < 2; i++) {
		close(ready[i]);
		close(go[i]);
	}
	CHECK(umount("/mand") == 0, "umount: %s", strerror(errno));
}

/* With the argument "mandatory", only the mandatory-locking part runs (its mount logs a notice). */
int main(int argc, char **argv)
{
	mkdir("/proc", 0555);
	if (access("/proc/self", F_OK) && mount("proc", "/proc", "proc", 0, NULL))
		printf("locks: FAILED: mount proc: %s\n", strerror(errno)), failures++;
	if (argc > 1 && strcmp(argv[1], "mandatory") == 0) {
		test_mandatory();
	} else {
		int fd = open(FILE_NAME, O_RDWR | O_CREAT | O_TRUNC, 0644);
		static char zeros[100];
		write(fd, zeros, sizeof(zeros));
		fstat(fd, &data_st);

		test_posix_conflicts(fd);
		test_posix_shapes(fd);
		test_fdinfo(fd);
		test_posix_errors(fd);
		test_narrow(fd);
		test_wait_and_deadlock(fd);
		close(fd);
		test_close_and_ofd();
		test_flock();
	}
	printf(failures ? "locks: %d failures\n" : "locks: passed\n", failures);
	return failures != 0;
}
