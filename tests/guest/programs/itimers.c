/*
 * Interval timers and CPU time from user space: ITIMER_REAL against a
 * sleep, ITIMER_VIRTUAL and ITIMER_PROF against a busy loop, alarm(), the
 * errors of getitimer and setitimer, the CPU clocks of the process and
 * the thread advancing with work, times() and getrusage() for the process
 * and for reaped children, and the CPU-time limit's SIGXCPU and SIGKILL.
 */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* clock_nanosleep with the 32-bit time record, which the C library would not pass on. */
#define SYS_k_clock_nanosleep 265

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("itimers: FAILED: ");   \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			failures++;                    \
		}                                      \
	} while (0)

static volatile sig_atomic_t alrm, vtalrm, prof, xcpu;

static void on_signal(int sig)
{
	if (sig == SIGALRM)
		alrm++;
	else if (sig == SIGVTALRM)
		vtalrm++;
	else if (sig == SIGPROF)
		prof++;
}

static void set_handler(int sig, void (*fn)(int))
{
	struct sigaction sa;

	memset(&sa, 0, sizeof(sa));
	sa.sa_handler = fn;
	sigemptyset(&sa.sa_mask);
	sigaction(sig, &sa, NULL);
}

static long long ns_of(clockid_t clk)
{
	struct timespec ts;

	clock_gettime(clk, &ts);
	return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

/* Spins until ms of wall time have passed or *stop is set. */
static void busy(long ms, volatile sig_atomic_t *stop)
{
	long long end = ns_of(CLOCK_MONOTONIC) + ms * 1000000LL;

	while (ns_of(CLOCK_MONOTONIC) < end && !(stop && *stop))
		;
}

static long tv_us(struct timeval tv)
{
	return tv.tv_sec * 1000000L + tv.tv_usec;
}

static void real_timer(void)
{
	struct itimerval it = {{0, 0}, {0, 100000}}, cur;
	struct timespec ts = {2, 0};

	/* One-shot, 100 ms: a 2 s sleep is cut short by exactly one SIGALRM. */
	alrm = 0;
	/* Read before arming: the time to the signal is then at least the timer's. */
	long long t0 = ns_of(CLOCK_MONOTONIC);
	CHECK(setitimer(ITIMER_REAL, &it, NULL) == 0, "setitimer real: %s", strerror(errno));
	CHECK(getitimer(ITIMER_REAL, &cur) == 0 && tv_us(cur.it_value) > 0 && tv_us(cur.it_value) <= 100000,
	      "getitimer real right after: %ld us", tv_us(cur.it_value));
	int r = nanosleep(&ts, &ts);
	long long slept = ns_of(CLOCK_MONOTONIC) - t0;
	CHECK(r == -1 && errno == EINTR && alrm == 1, "sleep not interrupted by one SIGALRM: %d %d", r, alrm);
	CHECK(slept >= 100000000LL && slept < 1000000000LL, "SIGALRM after %lld ns", slept);
	long long left = ts.tv_sec * 1000000000LL + ts.tv_nsec;
	CHECK(left > 1000000000LL && left <= 1900000000LL, "remainder of the cut sleep %lld ns", left);
	CHECK(getitimer(ITIMER_REAL, &cur) == 0 && !cur.it_value.tv_sec && !cur.it_value.tv_usec &&
		      !cur.it_interval.tv_sec && !cur.it_interval.tv_usec,
	      "fired one-shot reads %ld/%ld us", tv_us(cur.it_value), tv_us(cur.it_interval));

	/* Periodic, 20 ms: each SIGALRM is reloaded when taken; disarming returns the old setting. */
	alrm = 0;
	it.it_interval.tv_usec = 20000;
	it.it_value.tv_usec = 20000;
	setitimer(ITIMER_REAL, &it, NULL);
	while (alrm < 5)
		pause();
	struct itimerval zero = {{0, 0}, {0, 0}}, old;
	CHECK(setitimer(ITIMER_REAL, &zero, &old) == 0 && tv_us(old.it_interval) == 20000 &&
		      tv_us(old.it_value) > 0 && tv_us(old.it_value) <= 20000,
	      "old periodic setting %ld/%ld us", tv_us(old.it_value), tv_us(old.it_interval));
	int seen = alrm;
	ts.tv_sec = 0;
	ts.tv_nsec = 100000000;
	nanosleep(&ts, NULL);
	CHECK(alrm == seen, "disarmed timer still sent %d", alrm - seen);

	/* alarm(): the seconds left, rounded, come back from the next call. */
	alrm = 0;
	CHECK(alarm(1) == 0, "first alarm had time left");
	CHECK(alarm(3) == 1, "alarm(3) did not return 1");
	CHECK(alarm(0) == 3, "alarm(0) did not return 3");
	alarm(1);
	pause();
	CHECK(alrm == 1, "alarm(1) sent %d SIGALRM", alrm);
}

static void errors(void)
{
	struct itimerval it = {{0, 0}, {0, 1000000}};

	errno = 0;
	CHECK(setitimer(ITIMER_REAL, &it, NULL) == -1 && errno == EINVAL, "tv_usec 1000000: %s", strerror(errno));
	it.it_value.tv_usec = 0;
	it.it_value.tv_sec = -1;
	CHECK(setitimer(ITIMER_REAL, &it, NULL) == -1 && errno == EINVAL, "negative tv_sec: %s", strerror(errno));
	it.it_value.tv_sec = 0;
	CHECK(setitimer(3, &it, NULL) == -1 && errno == EINVAL, "setitimer(3): %s", strerror(errno));
	CHECK(getitimer(3, &it) == -1 && errno == EINVAL, "getitimer(3): %s", strerror(errno));
	CHECK(syscall(SYS_getitimer, ITIMER_REAL, NULL) == -1 && errno == EFAULT, "getitimer NULL: %s",
	      strerror(errno));
}

static void cpu_timers(void)
{
	struct itimerval it = {{0, 0}, {0, 50000}}, cur;

	/* Virtual: armed one tick late; it counts user time only, so a busy loop gets SIGVTALRM. */
	vtalrm = 0;
	CHECK(setitimer(ITIMER_VIRTUAL, &it, NULL) == 0, "setitimer virtual: %s", strerror(errno));
	CHECK(getitimer(ITIMER_VIRTUAL, &cur) == 0 && tv_us(cur.it_value) > 46000 && tv_us(cur.it_value) <= 54000,
	      "virtual right after set: %ld us", tv_us(cur.it_value));
	busy(3000, &vtalrm);
	CHECK(vtalrm == 1, "busy loop got %d SIGVTALRM", vtalrm);

	/* Profiling, periodic: user and system time both count. */
	prof = 0;
	it.it_interval.tv_usec = 20000;
	CHECK(setitimer(ITIMER_PROF, &it, NULL) == 0, "setitimer prof: %s", strerror(errno));
	while (prof < 3)
		busy(10, NULL);
	struct itimerval zero = {{0, 0}, {0, 0}};
	setitimer(ITIMER_PROF, &zero, &cur);
	CHECK(tv_us(cur.it_interval) == 20000, "prof interval read back %ld us", tv_us(cur.it_interval));
	CHECK(getitimer(ITIMER_PROF, &cur) == 0 && !tv_us(cur.it_value), "disarmed prof reads %ld us",
	      tv_us(cur.it_value));

	/* A sleeping process uses no CPU time: its virtual timer does not fire. */
	vtalrm = 0;
	it.it_interval.tv_usec = 0;
	setitimer(ITIMER_VIRTUAL, &it, NULL);
	struct timespec ts = {0, 300000000};
	nanosleep(&ts, NULL);
	CHECK(vtalrm == 0, "sleep got SIGVTALRM");
	setitimer(ITIMER_VIRTUAL, &zero, NULL);
}

static void cpu_clocks(void)
{
	struct timespec res;

	CHECK(clock_getres(CLOCK_PROCESS_CPUTIME_ID, &res) == 0 && res.tv_sec == 0 && res.tv_nsec == 1,
	      "process clock resolution %ld", res.tv_nsec);
	CHECK(clock_getres(CLOCK_THREAD_CPUTIME_ID, &res) == 0 && res.tv_nsec == 1, "thread clock resolution");
	CHECK(clock_settime(CLOCK_PROCESS_CPUTIME_ID, &res) == -1 && errno == EINVAL, "setting the process clock: %s",
	      strerror(errno));
	/* Raw: the C library refuses this one itself. The thread's own clock by its ID cannot be slept on. */
	long kts[2] = {0, 1000};
	CHECK(syscall(SYS_k_clock_nanosleep, CLOCK_THREAD_CPUTIME_ID, 0, kts, NULL) == -1 && errno == EOPNOTSUPP,
	      "sleep on the thread clock: %s", strerror(errno));
	clockid_t own = (clockid_t)((~(int)syscall(SYS_gettid)) << 3) | 4 | 2;
	CHECK(syscall(SYS_k_clock_nanosleep, own, 0, kts, NULL) == -1 && errno == EINVAL,
	      "sleep on the own thread's clock: %s", strerror(errno));

	/* The only thread: its clock read around the process's must span at least as much. */
	long long t0 = ns_of(CLOCK_THREAD_CPUTIME_ID), p0 = ns_of(CLOCK_PROCESS_CPUTIME_ID);
	busy(200, NULL);
	long long dp = ns_of(CLOCK_PROCESS_CPUTIME_ID) - p0, dt = ns_of(CLOCK_THREAD_CPUTIME_ID) - t0;
	CHECK(dp >= 100000000LL && dp < 1000000000LL, "process clock advanced %lld ns over 200 ms of work", dp);
	CHECK(dt >= dp && dt < dp + 50000000LL, "thread clock advanced %lld ns (process %lld)", dt, dp);

	/* Another process's CPU clock, named by its PID. */
	int fds[2];
	char c;
	pipe(fds);
	pid_t pid = fork();
	if (pid == 0) {
		busy(200, NULL);
		write(fds[1], "x", 1);
		for (;;)
			pause();
	}
	read(fds[0], &c, 1);
	clockid_t child_clock;
	CHECK(clock_getcpuclockid(pid, &child_clock) == 0, "clock_getcpuclockid");
	long long child_ns = ns_of(child_clock);
	CHECK(child_ns >= 100000000LL && child_ns < 1000000000LL, "the child's clock reads %lld ns", child_ns);
	kill(pid, SIGKILL);
	waitpid(pid, NULL, 0);
	close(fds[0]);
	close(fds[1]);
	struct timespec ts;
	CHECK(clock_gettime(child_clock, &ts) == -1 && errno == EINVAL, "a reaped child's clock: %s", strerror(errno));
}

static void accounting(void)
{
	struct rusage ru;
	struct tms t0, t1;
	long hz = sysconf(_SC_CLK_TCK);

	times(&t0);
	busy(300, NULL);
	clock_t r = times(&t1);
	CHECK(r != (clock_t)-1, "times failed");
	long used = (t1.tms_utime + t1.tms_stime) - (t0.tms_utime + t0.tms_stime);
	CHECK(used >= hz * 15 / 100 && used <= hz, "times: %ld ticks over 300 ms of work", used);
	/* The split follows the ticks' samples, which a loaded emulator's host can skew to system time. */
	CHECK(t1.tms_utime - t0.tms_utime > 0,
	      "times: the busy loop's time is not user time (%ld user, %ld system ticks)",
	      (long)(t1.tms_utime - t0.tms_utime), (long)(t1.tms_stime - t0.tms_stime));
	CHECK(getrusage(RUSAGE_SELF, &ru) == 0 && tv_us(ru.ru_utime) + tv_us(ru.ru_stime) >= 150000,
	      "getrusage self: %ld us", tv_us(ru.ru_utime) + tv_us(ru.ru_stime));
	long self_us = tv_us(ru.ru_utime) + tv_us(ru.ru_stime);
	CHECK(getrusage(RUSAGE_THREAD, &ru) == 0 && tv_us(ru.ru_utime) + tv_us(ru.ru_stime) <= self_us + 5000 &&
		      tv_us(ru.ru_utime) >= 100000,
	      "getrusage thread: %ld us", tv_us(ru.ru_utime) + tv_us(ru.ru_stime));

	/* Two children, 200 ms of work each: their time shows once they are reaped. */
	getrusage(RUSAGE_CHILDREN, &ru);
	long before = tv_us(ru.ru_utime) + tv_us(ru.ru_stime);
	for (int i = 0; i < 2; i++) {
		pid_t pid = fork();
		if (pid == 0) {
			busy(200, NULL);
			_exit(0);
		}
		struct rusage cru;
		int status;
		CHECK(wait4(pid, &status, 0, &cru) == pid && tv_us(cru.ru_utime) + tv_us(cru.ru_stime) >= 100000,
		      "wait4's usage of a child: %ld us", tv_us(cru.ru_utime) + tv_us(cru.ru_stime));
	}
	getrusage(RUSAGE_CHILDREN, &ru);
	long children = tv_us(ru.ru_utime) + tv_us(ru.ru_stime) - before;
	CHECK(children >= 200000 && children < 1000000, "getrusage children grew by %ld us", children);
	times(&t1);
	CHECK(t1.tms_cutime + t1.tms_cstime >= hz / 5, "times: children %ld ticks", (long)(t1.tms_cutime + t1.tms_cstime));
	CHECK(getrusage(5, &ru) == -1 && errno == EINVAL, "getrusage(5): %s", strerror(errno));
}

static int xcpu_pipe[2];

static void on_xcpu(int sig)
{
	char c = 'x';

	write(xcpu_pipe[1], &c, 1);
}

/* Soft 1 s, hard 3 s of CPU time: SIGXCPU at 1 s and 2 s, SIGKILL at 3 s. */
static void cpu_limit(void)
{
	pipe(xcpu_pipe);
	pid_t pid = fork();
	if (pid == 0) {
		struct rlimit rl = {1, 3};

		close(xcpu_pipe[0]);
		set_handler(SIGXCPU, on_xcpu);
		if (setrlimit(RLIMIT_CPU, &rl))
			_exit(2);
		busy(20000, NULL);
		_exit(3);
	}
	close(xcpu_pipe[1]);
	struct rusage ru;
	int status;
	CHECK(wait4(pid, &status, 0, &ru) == pid, "wait4: %s", strerror(errno));
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the hard limit did not kill: status %#x", status);
	long cpu = tv_us(ru.ru_utime) + tv_us(ru.ru_stime);
	/* Well before the 20 s loop ends; a stall of the emulator's host counts as CPU time too. */
	CHECK(cpu >= 2900000 && cpu < 8000000, "killed after %ld us of CPU time", cpu);
	char buf[16];
	ssize_t n = read(xcpu_pipe[0], buf, sizeof(buf));
	CHECK(n == 2, "%zd SIGXCPU before the kill", n);
	close(xcpu_pipe[0]);
}

int main(void)
{
	set_handler(SIGALRM, on_signal);
	set_handler(SIGVTALRM, on_signal);
	set_handler(SIGPROF, on_signal);
	real_timer();
	errors();
	cpu_timers();
	cpu_clocks();
	accounting();
	cpu_limit();
	if (failures)
		printf("itimers: %d failures\n", failures);
	else
		printf("itimers: passed\n");
	return failures != 0;
}
