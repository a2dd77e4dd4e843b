/*
 * POSIX timers from user space, through the raw system calls so that the
 * kernel's own IDs and errors show: the first IDs of a process, relative
 * and absolute timers with their signal records, a periodic timer's
 * overruns while its signal is blocked, the readings of timer_gettime,
 * disarming, a timer on the process's CPU clock, the pending-signal limit
 * on the number of timers, and the errors of the calls. Then the alarm
 * clocks without a wake-capable RTC, descriptor clocks of plain files, and
 * /proc/timer_list.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                    \
	do {                                                \
		if (!(cond)) {                              \
			printf("posix_timers: FAILED: ");   \
			printf(__VA_ARGS__);                \
			printf("\n");                       \
			failures++;                         \
		}                                           \
	} while (0)

/* The kernel's record: 64 bytes. */
struct ksigevent {
	union sigval value;
	int signo;
	int notify;
	int tid;
	int pad[12];
};

/* The kernel's 32-bit time records and the calls that take them. */
struct kts {
	long tv_sec;
	long tv_nsec;
};
struct kits {
	struct kts it_interval;
	struct kts it_value;
};
#define SYS_k_timer_settime 258
#define SYS_k_timer_gettime 259

static int k_create(clockid_t clk, int notify, int signo, int value, int tid)
{
	struct ksigevent ev;
	int id = -1;

	memset(&ev, 0, sizeof(ev));
	ev.value.sival_int = value;
	ev.signo = signo;
	ev.notify = notify;
	ev.tid = tid;
	if (syscall(SYS_timer_create, clk, &ev, &id))
		return -errno;
	return id;
}

static long k_settime(int id, int flags, long long value_ns, long long interval_ns, struct kits *old)
{
	struct kits it = {{(long)(interval_ns / 1000000000L), (long)(interval_ns % 1000000000L)},
			  {(long)(value_ns / 1000000000L), (long)(value_ns % 1000000000L)}};

	return syscall(SYS_k_timer_settime, id, flags, &it, old) ? -errno : 0;
}

static long k_gettime(int id, struct kits *cur)
{
	return syscall(SYS_k_timer_gettime, id, cur) ? -errno : 0;
}

static long long ts_ns(struct timespec ts)
{
	return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static long long kts_ns(struct kts ts)
{
	return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static long long now_ns(clockid_t clk)
{
	struct timespec ts;

	clock_gettime(clk, &ts);
	return ts_ns(ts);
}

static volatile sig_atomic_t got, got_code, got_value, got_tid;

static void on_rt(int sig, siginfo_t *si, void *uc)
{
	got++;
	got_code = si->si_code;
	got_value = si->si_value.sival_int;
	got_tid = si->si_timerid;
}

static void wait_for(int n, long ms)
{
	long long end = now_ns(CLOCK_MONOTONIC) + ms * 1000000LL;

	while (got < n && now_ns(CLOCK_MONOTONIC) < end) {
		struct timespec ts = {0, 1000000};
		nanosleep(&ts, NULL);
	}
}

static void basic(void)
{
	struct sigaction sa;
	struct kits cur;
	int sig = SIGRTMIN + 1;

	memset(&sa, 0, sizeof(sa));
	sa.sa_sigaction = on_rt;
	sa.sa_flags = SA_SIGINFO;
	sigemptyset(&sa.sa_mask);
	sigaction(sig, &sa, NULL);

	/* The first timers of a process are 0 and 1. */
	int a = k_create(CLOCK_MONOTONIC, SIGEV_SIGNAL, sig, 1234, 0);
	int b = k_create(CLOCK_REALTIME, SIGEV_SIGNAL, sig, 5678, 0);
	CHECK(a == 0 && b == 1, "first IDs %d and %d", a, b);

	/* Relative one-shot, 50 ms: one signal with the timer's records. */
	got = 0;
	long long t0 = now_ns(CLOCK_MONOTONIC);
	CHECK(k_settime(a, 0, 50000000, 0, NULL) == 0, "settime relative");
	wait_for(1, 2000);
	long long dt = now_ns(CLOCK_MONOTONIC) - t0;
	CHECK(got == 1 && got_code == SI_TIMER && got_value == 1234 && got_tid == a,
	      "relative: %d signals, code %d value %d tid %d", got, got_code, got_value, got_tid);
	CHECK(dt >= 50000000 && dt < 1000000000, "relative timer fired after %lld ns", dt);
	CHECK(k_gettime(a, &cur) == 0 && !kts_ns(cur.it_value) && !kts_ns(cur.it_interval),
	      "fired one-shot reads %lld", kts_ns(cur.it_value));

	/* Absolute on the real-time clock, 60 ms ahead. */
	got = 0;
	long long when = now_ns(CLOCK_REALTIME) + 60000000;
	CHECK(k_settime(b, TIMER_ABSTIME, when, 0, NULL) == 0, "settime absolute");
	wait_for(1, 2000);
	CHECK(got == 1 && got_value == 5678 && now_ns(CLOCK_REALTIME) >= when, "absolute: %d signals", got);

	/* A periodic timer whose signal is blocked counts overruns; the next delivery reports them. */
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, sig);
	sigprocmask(SIG_BLOCK, &set, NULL);
	got = 0;
	k_settime(a, 0, 2000000, 2000000, NULL);
	struct timespec ts = {0, 200000000};
	nanosleep(&ts, NULL);
	CHECK(k_gettime(a, &cur) == 0 && kts_ns(cur.it_value) >= 1 && kts_ns(cur.it_interval) == 2000000,
	      "pending periodic reads %lld/%lld", kts_ns(cur.it_value), kts_ns(cur.it_interval));
	siginfo_t si;
	struct timespec zero = {0, 0};
	CHECK(sigtimedwait(&set, &si, &zero) == sig, "no pending timer signal");
	CHECK(si.si_code == SI_TIMER && si.si_overrun >= 40 && si.si_overrun <= 110, "overrun %d", si.si_overrun);
	long ovr = syscall(SYS_timer_getoverrun, a);
	CHECK(ovr == si.si_overrun, "getoverrun %ld, signal said %d", ovr, si.si_overrun);

	/* Disarming returns the old setting and sends nothing more. */
	CHECK(k_settime(a, 0, 0, 0, &cur) == 0 && kts_ns(cur.it_interval) == 2000000 && kts_ns(cur.it_value) > 0 &&
		      kts_ns(cur.it_value) <= 2000000,
	      "old setting %lld/%lld", kts_ns(cur.it_value), kts_ns(cur.it_interval));
	/* The rearmed timer may have queued one more before the disarm: that one stays pending. */
	sigtimedwait(&set, &si, &zero);
	nanosleep(&ts, NULL);
	CHECK(sigtimedwait(&set, &si, &zero) == -1 && errno == EAGAIN, "disarmed timer sent a signal");
	sigprocmask(SIG_UNBLOCK, &set, NULL);

	/* No notification: the time left, then 0 once passed. */
	int n = k_create(CLOCK_MONOTONIC, SIGEV_NONE, 0, 0, 0);
	CHECK(n == 2, "third ID %d", n);
	k_settime(n, 0, 100000000, 0, NULL);
	k_gettime(n, &cur);
	CHECK(kts_ns(cur.it_value) > 0 && kts_ns(cur.it_value) <= 100000000, "SIGEV_NONE reads %lld", kts_ns(cur.it_value));
	ts.tv_nsec = 150000000;
	nanosleep(&ts, NULL);
	k_gettime(n, &cur);
	CHECK(kts_ns(cur.it_value) == 0, "expired SIGEV_NONE reads %lld", kts_ns(cur.it_value));

	/* A deleted ID is free again, and the next one is taken in order. */
	CHECK(syscall(SYS_timer_delete, a) == 0 && syscall(SYS_timer_delete, a) == -1 && errno == EINVAL,
	      "deleting twice");
	CHECK(k_create(CLOCK_MONOTONIC, SIGEV_NONE, 0, 0, 0) == 3, "ID after a delete");
	syscall(SYS_timer_delete, b);
	syscall(SYS_timer_delete, n);
	syscall(SYS_timer_delete, 3);
}

static void cpu_timer(void)
{
	struct kits cur;
	int sig = SIGRTMIN + 2;
	sigset_t set;
	siginfo_t si;
	struct timespec wait = {5, 0};

	sigemptyset(&set);
	sigaddset(&set, sig);
	sigprocmask(SIG_BLOCK, &set, NULL);
	int t = k_create(CLOCK_PROCESS_CPUTIME_ID, SIGEV_SIGNAL, sig, 99, 0);
	CHECK(t >= 0, "CPU timer: %d", t);
	/* Read before the setting: the time the kernel counts from is no earlier. */
	long long c0 = now_ns(CLOCK_PROCESS_CPUTIME_ID);
	k_settime(t, 0, 100000000, 0, NULL);
	while (sigtimedwait(&set, &si, &(struct timespec){0, 0}) != sig) {
		if (now_ns(CLOCK_PROCESS_CPUTIME_ID) - c0 > 2000000000LL)
			break;
	}
	long long used = now_ns(CLOCK_PROCESS_CPUTIME_ID) - c0;
	CHECK(si.si_signo == sig && si.si_value.sival_int == 99 && used >= 100000000LL,
	      "CPU timer fired after %lld ns of CPU time", used);
	/* Already due: an absolute expiry in the past fires during the settime call. */
	k_settime(t, TIMER_ABSTIME, 1, 0, NULL);
	CHECK(sigtimedwait(&set, &si, &wait) == sig, "past absolute CPU timer did not fire");
	k_gettime(t, &cur);
	CHECK(!kts_ns(cur.it_value), "fired CPU timer reads %lld", kts_ns(cur.it_value));
	syscall(SYS_timer_delete, t);
	sigprocmask(SIG_UNBLOCK, &set, NULL);
}

/* With a pending-signal limit of 4 the fifth timer fails, as each holds a signal entry. */
static void sigpending_limit(void)
{
	pid_t pid = fork();
	if (pid == 0) {
		struct rlimit rl = {4, 4};
		int ok = 0, err = 0;

		setrlimit(RLIMIT_SIGPENDING, &rl);
		for (int i = 0; i < 6; i++) {
			int r = k_create(CLOCK_MONOTONIC, SIGEV_NONE, 0, 0, 0);
			if (r >= 0)
				ok++;
			else if (r == -EAGAIN)
				err++;
		}
		/* One gone: one more fits. */
		syscall(SYS_timer_delete, 0);
		int again = k_create(CLOCK_MONOTONIC, SIGEV_NONE, 0, 0, 0);
		_exit(ok == 4 && err == 2 && again >= 0 ? 0 : 10 + ok);
	}
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "pending-signal limit: status %#x", status);
}

static void errors(void)
{
	static const struct {
		clockid_t clk;
		int notify, signo, err;
	} create[] = {
		{4, SIGEV_SIGNAL, SIGALRM, -EOPNOTSUPP}, {5, SIGEV_SIGNAL, SIGALRM, -EOPNOTSUPP},
		{6, SIGEV_SIGNAL, SIGALRM, -EOPNOTSUPP}, {10, SIGEV_SIGNAL, SIGALRM, -EINVAL},
		{12, SIGEV_SIGNAL, SIGALRM, -EINVAL},    {CLOCK_MONOTONIC, SIGEV_SIGNAL, 0, -EINVAL},
		{CLOCK_MONOTONIC, SIGEV_SIGNAL, 65, -EINVAL}, {CLOCK_MONOTONIC, 3, SIGALRM, -EINVAL},
		{CLOCK_MONOTONIC, SIGEV_THREAD_ID | SIGEV_NONE, SIGALRM, -EINVAL},
		/* Thread 1 belongs to another process. */
		{CLOCK_MONOTONIC, SIGEV_THREAD_ID, SIGALRM, -EINVAL},
	};
	for (unsigned i = 0; i < sizeof(create) / sizeof(create[0]); i++) {
		int r = k_create(create[i].clk, create[i].notify, create[i].signo, 0, 1);
		CHECK(r == create[i].err, "timer_create(%d, notify %d, signo %d) = %d", create[i].clk,
		      create[i].notify, create[i].signo, r);
		if (r >= 0)
			syscall(SYS_timer_delete, r);
	}
	/* To the caller's own thread it is fine; kind 1 takes any signal number. */
	int r = k_create(CLOCK_MONOTONIC, SIGEV_THREAD_ID, SIGALRM, 0, (int)syscall(SYS_gettid));
	CHECK(r >= 0, "SIGEV_THREAD_ID to itself: %d", r);
	int s = k_create(CLOCK_MONOTONIC, SIGEV_NONE, 999, 0, 0);
	CHECK(s >= 0, "SIGEV_NONE with signal 999: %d", s);

	struct kits it = {{0, 0}, {0, 1000000000}};
	CHECK(syscall(SYS_k_timer_settime, r, 0, &it, NULL) == -1 && errno == EINVAL, "tv_nsec 1e9: %s",
	      strerror(errno));
	CHECK(syscall(SYS_k_timer_settime, r, 0, NULL, NULL) == -1 && errno == EINVAL, "no new value");
	CHECK(syscall(SYS_k_timer_settime, 77, 0, &it, NULL) == -1 && errno == EINVAL, "settime of no timer");
	CHECK(k_gettime(77, &it) == -EINVAL, "gettime of no timer");
	CHECK(syscall(SYS_timer_getoverrun, -1) == -1 && errno == EINVAL, "getoverrun of -1");
	CHECK(syscall(SYS_timer_delete, 77) == -1 && errno == EINVAL, "delete of no timer");
	CHECK(syscall(SYS_timer_create, CLOCK_MONOTONIC, (void *)16, &s) == -1 && errno == EFAULT, "bad sigevent");
	syscall(SYS_timer_delete, r);
	syscall(SYS_timer_delete, s);

	/* A timer made without a sigevent sends SIGALRM with its ID as value. */
	int id = -1;
	sigset_t set;
	siginfo_t si;
	struct timespec wait = {2, 0};
	sigemptyset(&set);
	sigaddset(&set, SIGALRM);
	sigprocmask(SIG_BLOCK, &set, NULL);
	CHECK(syscall(SYS_timer_create, CLOCK_MONOTONIC, NULL, &id) == 0, "no sigevent");
	k_settime(id, 0, 10000000, 0, NULL);
	CHECK(sigtimedwait(&set, &si, &wait) == SIGALRM && si.si_value.sival_int == id && si.si_timerid == id,
	      "default signal of timer %d: value %d", id, si.si_value.sival_int);
	syscall(SYS_timer_delete, id);
	sigprocmask(SIG_UNBLOCK, &set, NULL);
}

static void other_clocks(void)
{
	struct timespec ts = {0, 1000};

	/* The alarm clocks need a wake-capable RTC, which this machine lacks. */
	for (clockid_t c = 8; c <= 9; c++) {
		CHECK(clock_getres(c, &ts) == -1 && errno == EINVAL, "getres(%d): %s", c, strerror(errno));
		CHECK(clock_gettime(c, &ts) == -1 && errno == EINVAL, "gettime(%d): %s", c, strerror(errno));
		CHECK(k_create(c, SIGEV_SIGNAL, SIGALRM, 0, 0) == -EOPNOTSUPP, "timer_create(%d)", c);
		CHECK(clock_nanosleep(c, 0, &ts, NULL) == EOPNOTSUPP, "nanosleep(%d)", c);
	}

	/* A descriptor clock must be a clock device: a plain file, or a closed descriptor, is not. */
	int fd = open("/init", O_RDONLY);
	CHECK(fd >= 0, "open /init: %s", strerror(errno));
	clockid_t fdclk = (clockid_t)((~fd) << 3) | 3;
	CHECK(clock_gettime(fdclk, &ts) == -1 && errno == EINVAL, "plain-file clock: %s", strerror(errno));
	CHECK(clock_settime(fdclk, &ts) == -1 && errno == EINVAL, "set plain-file clock: %s", strerror(errno));
	CHECK(k_create(fdclk, SIGEV_NONE, 0, 0, 0) == -EOPNOTSUPP, "timer on a descriptor clock");
	close(fd);
	CHECK(clock_gettime(fdclk, &ts) == -1 && errno == EINVAL, "closed-descriptor clock: %s", strerror(errno));
}

static void timer_list(void)
{
	static char buf[8192];

	mkdir("/proc", 0555);
	if (mount("proc", "/proc", "proc", 0, NULL) && errno != EBUSY) {
		CHECK(0, "mount proc: %s", strerror(errno));
		return;
	}
	struct stat st;
	CHECK(stat("/proc/timer_list", &st) == 0 && (st.st_mode & 0777) == 0400, "timer_list mode %o",
	      st.st_mode & 0777);
	int fd = open("/proc/timer_list", O_RDONLY);
	CHECK(fd >= 0, "open /proc/timer_list: %s", strerror(errno));
	ssize_t n = fd >= 0 ? read(fd, buf, sizeof(buf) - 1) : -1;
	if (n > 0) {
		buf[n] = 0;
		CHECK(!strncmp(buf, "Timer List Version: v0.8\nHRTIMER_MAX_CLOCK_BASES: 8\nnow at ", 59),
		      "timer_list begins %.60s", buf);
		CHECK(strstr(buf, "\ncpu: 0\n clock 0:\n") && strstr(buf, "  .resolution: 1 nsecs\n"),
		      "timer_list has no CPU 0 section");
		/* Print the first lines for the record. */
		char *end = buf;
		for (int i = 0; i < 3 && end; i++)
			end = strchr(end + 1, '\n');
		if (end)
			*end = 0;
		printf("posix_timers: %s\n", buf);
	}
	CHECK(n > 0, "read /proc/timer_list: %s", strerror(errno));
	if (fd >= 0)
		close(fd);
}

int main(void)
{
	basic();
	cpu_timer();
	sigpending_limit();
	errors();
	other_clocks();
	timer_list();
	if (failures)
		printf("posix_timers: %d failures\n", failures);
	else
		printf("posix_timers: passed\n");
	return failures != 0;
}
