/*
 * Leases: taking and dropping them and the opens that stand in the way,
 * the break by another process's open (the holder's SIGIO, the pending
 * type, the opener waiting until the holder acts or "lease-break-time"
 * runs out, a non-blocking opener refused, a signal ending the wait), the
 * settings under /proc/sys/fs and the lease lines of /proc/locks.
 */
#define _GNU_SOURCE
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>

#define CHECK_NAME "leases"
#include "pseudofs.h"

#define FILE_NAME "/lease.data"

static volatile sig_atomic_t sigio_count;

static void on_sigio(int sig)
{
	(void)sig;
	sigio_count++;
}

static void on_signal(int sig)
{
	(void)sig;
}

static void pause_ms(long ms)
{
	struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};

	while (nanosleep(&ts, &ts) < 0 && errno == EINTR)
		;
}

static double now(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

static int setlease(int fd, int type)
{
	return fcntl(fd, F_SETLEASE, type) < 0 ? -errno : 0;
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

/* The lease lines of /proc/locks of the data file (and breakers, which have no file), unnumbered. */
static const char *lease_lines(void)
{
	static char out[2048];
	const char *text = slurp("/proc/locks");
	size_t n = 0;

	out[0] = '\0';
	for (const char *line = text; *line;) {
		const char *end = strchr(line, '\n');
		size_t len = end ? (size_t)(end - line + 1) : strlen(line);
		const char *colon = memchr(line, ':', len);

		if (colon && memmem(line, len, "LEASE", 5) && n + len < sizeof(out)) {
			size_t skip = (size_t)(colon + 1 - line);
			memcpy(out + n, colon + 1, len - skip);
			n += len - skip;
			out[n] = '\0';
		}
		line += len;
	}
	return out;
}

static const char *lease_line(const char *state, const char *access, int pid, const struct stat *st)
{
	static char buf[4][160];
	static int next;
	char *b = buf[next++ % 4];

	if (st)
		snprintf(b, 160, " LEASE  %s%s %d %02x:%02x:%lu 0 EOF\n", state, access, pid, major(st->st_dev),
			 minor(st->st_dev), (unsigned long)st->st_ino);
	else
		snprintf(b, 160, " -> LEASE  %s%s %d <none>:0 0 EOF\n", state, access, pid);
	return b;
}

/* Waits until /proc/locks lists a waiting breaker. */
static int breaker_listed(void)
{
	for (int i = 0; i < 500; i++) {
		if (strstr(lease_lines(), "BREAKER"))
			return 1;
		pause_ms(10);
	}
	return 0;
}

static int wait_sigio(int before)
{
	for (int i = 0; i < 500 && sigio_count == before; i++)
		pause_ms(10);
	return sigio_count > before;
}

/* A child that opens the data file with flags: exits 0 when the open succeeded, else errno. */
static pid_t spawn_open(int flags)
{
	pid_t pid = fork();

	if (pid == 0) {
		int fd = open(FILE_NAME, flags);
		_exit(fd >= 0 ? 0 : errno);
	}
	return pid;
}

static int exited(pid_t pid)
{
	int status;

	return waitpid(pid, &status, WNOHANG) == pid;
}

static void test_taking(const struct stat *st)
{
	int fd = open(FILE_NAME, O_RDONLY);
	pid_t me = getpid();

	CHECK(setlease(fd, F_WRLCK) == 0, "write lease on a file opened once");
	CHECK(fcntl(fd, F_GETLEASE) == F_WRLCK, "get-lease: %d", fcntl(fd, F_GETLEASE));
	CHECK(strcmp(lease_lines(), lease_line("ACTIVE    ", "WRITE", me, st)) == 0, "lease line:\n%s",
	      lease_lines());
	/* The holder's own change of its lease. */
	CHECK(setlease(fd, F_RDLCK) == 0 && fcntl(fd, F_GETLEASE) == F_RDLCK, "downgrade by the holder");
	CHECK(setlease(fd, F_UNLCK) == 0 && fcntl(fd, F_GETLEASE) == F_UNLCK, "release");
	CHECK(setlease(fd, F_UNLCK) == -EAGAIN, "release without a lease");
	CHECK(setlease(fd, 5) == -EINVAL, "lease type 5");

	/* Other opens in the way: any for a write lease, a writer for a read lease. */
	int again = open(FILE_NAME, O_RDONLY);
	CHECK(setlease(fd, F_WRLCK) == -EAGAIN, "write lease with a second open");
	close(again);
	int writer = open(FILE_NAME, O_WRONLY);
	CHECK(setlease(fd, F_RDLCK) == -EAGAIN, "read lease with a writer");
	close(writer);

	/* The last close removes the lease. */
	CHECK(setlease(fd, F_RDLCK) == 0, "read lease");
	close(fd);
	CHECK(lease_lines()[0] == '\0', "lease left after the last close:\n%s", lease_lines());

	/* Only regular files, only the owner (or a holder of the lease capability). */
	int dir = open("/", O_RDONLY | O_DIRECTORY);
	CHECK(setlease(dir, F_RDLCK) == -EINVAL, "lease on a directory");
	close(dir);
	pid_t child = fork();
	if (child == 0) {
		int f = open(FILE_NAME, O_RDONLY);
		if (setuid(1000))
			_exit(100);
		_exit(setlease(f, F_RDLCK) == -EACCES ? 0 : 1);
	}
	CHECK(reap(child) == 0, "lease on another user's file without the capability");

	/* "leases-enable" 0 refuses new leases; an existing one can still change. */
	CHECK(strcmp(slurp("/proc/sys/fs/leases-enable"), "1\n") == 0, "leases-enable: %s",
	      slurp("/proc/sys/fs/leases-enable"));
	fd = open(FILE_NAME, O_RDONLY);
	CHECK(setlease(fd, F_RDLCK) == 0, "read lease");
	write_text("/proc/sys/fs/leases-enable", "0");
	int other = open(FILE_NAME, O_RDONLY);
	CHECK(setlease(other, F_RDLCK) == -EINVAL, "new lease with leases disabled");
	close(other);
	CHECK(setlease(fd, F_WRLCK) == 0 && fcntl(fd, F_GETLEASE) == F_WRLCK, "change with leases disabled");
	write_text("/proc/sys/fs/leases-enable", "1");
	close(fd);
}

static void test_breaking(const struct stat *st)
{
	pid_t me = getpid();
	int fd = open(FILE_NAME, O_RDONLY);
	int seen = sigio_count;

	/* A writer breaks a read lease: the holder is told and sees F_UNLCK pending. */
	CHECK(setlease(fd, F_RDLCK) == 0, "read lease");
	pid_t child = spawn_open(O_WRONLY);
	CHECK(wait_sigio(seen), "no SIGIO for the holder");
	CHECK(breaker_listed(), "breaker not listed:\n%s", lease_lines());
	CHECK(fcntl(fd, F_GETLEASE) == F_UNLCK, "pending type %d", fcntl(fd, F_GETLEASE));
	char want[320];
	snprintf(want, sizeof(want), "%s%s", lease_line("BREAKING  ", "UNLCK", me, st),
		 lease_line("BREAKER   ", "WRITE", child, NULL));
	CHECK(strcmp(lease_lines(), want) == 0, "breaking lines:\n%s", lease_lines());
	pause_ms(200);
	CHECK(!exited(child), "the opener did not wait for the holder");
	/* The holder's release lets the open through. */
	CHECK(setlease(fd, F_UNLCK) == 0, "release");
	CHECK(reap(child) == 0, "opener after the release");

	/* A non-blocking reader of a write-leased file is refused, the break still starts. */
	seen = sigio_count;
	CHECK(setlease(fd, F_WRLCK) == 0, "write lease");
	child = spawn_open(O_RDONLY | O_NONBLOCK);
	CHECK(reap(child) == EWOULDBLOCK, "non-blocking open of a write-leased file");
	CHECK(wait_sigio(seen) && fcntl(fd, F_GETLEASE) == F_RDLCK, "pending downgrade: %d",
	      fcntl(fd, F_GETLEASE));
	CHECK(strcmp(lease_lines(), lease_line("BREAKING  ", "READ ", me, st)) == 0, "downgrade line:\n%s",
	      lease_lines());
	CHECK(setlease(fd, F_RDLCK) == 0 && strcmp(lease_lines(), lease_line("ACTIVE    ", "READ ", me, st)) == 0,
	      "downgraded:\n%s", lease_lines());

	/* A signal ends the opener's wait; the break stays pending. */
	child = fork();
	if (child == 0) {
		struct sigaction sa = {.sa_handler = on_signal};
		sigaction(SIGUSR1, &sa, NULL);
		int f = open(FILE_NAME, O_RDWR);
		_exit(f < 0 && errno == EINTR ? 0 : 1);
	}
	CHECK(breaker_listed(), "second breaker not listed");
	kill(child, SIGUSR1);
	CHECK(reap(child) == 0, "signal did not end the opener's wait with EINTR");
	CHECK(fcntl(fd, F_GETLEASE) == F_UNLCK, "break not left pending");
	setlease(fd, F_UNLCK);

	/* An unanswered break ends after "lease-break-time" seconds. */
	CHECK(strcmp(slurp("/proc/sys/fs/lease-break-time"), "45\n") == 0, "lease-break-time: %s",
	      slurp("/proc/sys/fs/lease-break-time"));
	write_text("/proc/sys/fs/lease-break-time", "1");
	CHECK(setlease(fd, F_RDLCK) == 0, "read lease");
	double start = now();
	child = spawn_open(O_WRONLY);
	CHECK(reap(child) == 0, "opener after the break time");
	double waited = now() - start;
	CHECK(waited > 0.9 && waited < 10, "the opener waited %.2f s for a break time of 1 s", waited);
	CHECK(fcntl(fd, F_GETLEASE) == F_UNLCK && lease_lines()[0] == '\0', "lease not removed at the deadline:\n%s",
	      lease_lines());
	write_text("/proc/sys/fs/lease-break-time", "45");
	close(fd);
}

int main(void)
{
	struct sigaction sa = {.sa_handler = on_sigio};
	struct stat st;

	sigaction(SIGIO, &sa, NULL);
	mkdir("/proc", 0555);
	if (access("/proc/self", F_OK) && mount("proc", "/proc", "proc", 0, NULL))
		printf("leases: FAILED: mount proc: %s\n", strerror(errno)), failures++;
	close(open(FILE_NAME, O_RDWR | O_CREAT | O_TRUNC, 0644));
	stat(FILE_NAME, &st);

	test_taking(&st);
	test_breaking(&st);

	printf(failures ? "leases: %d failures\n" : "leases: passed\n", failures);
	return failures != 0;
}
