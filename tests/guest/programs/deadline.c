/*
 * The deadline policy from user space (as root, on one CPU): the
 * attribute checks, reading a reservation back, admission refusing a set
 * over the limit of 0.95 and re-admitting once a reservation is released,
 * the runtime sysctl refusing a limit below what is admitted, a deadline
 * task preempting a FIFO one at once, a runaway deadline task getting
 * its reserved share of the CPU and no more, and a yield waiting for the
 * next period.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define SCHED_DEADLINE 6
#define MS 1000000ULL

static int failures;

#define CHECK(cond, ...)                              \
	do {                                          \
		if (!(cond)) {                        \
			printf("deadline: FAILED: "); \
			printf(__VA_ARGS__);          \
			printf("\n");                 \
			failures++;                   \
		}                                     \
	} while (0)

struct attr {
	uint32_t size;
	uint32_t policy;
	uint64_t flags;
	int32_t nice;
	uint32_t priority;
	uint64_t runtime, deadline, period;
};

static long sc(long nr, long a, long b, long c)
{
	long r = syscall(nr, a, b, c, 0L);

	return r < 0 ? -errno : r;
}

static long set_dl(pid_t pid, uint64_t runtime, uint64_t deadline, uint64_t period, uint64_t flags)
{
	struct attr a = {48, SCHED_DEADLINE, flags, 0, 0, runtime, deadline, period};

	return sc(SYS_sched_setattr, pid, (long)&a, 0);
}

static long set_normal(pid_t pid)
{
	struct attr a = {48, SCHED_OTHER, 0, 0, 0, 0, 0, 0};

	return sc(SYS_sched_setattr, pid, (long)&a, 0);
}

static long long now_ns(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void pause_ms(long ms)
{
	struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};

	while (nanosleep(&ts, &ts) < 0 && errno == EINTR)
		;
}

/* Its state letter in /proc/PID/stat, or 0. */
static char task_state(pid_t pid)
{
	char path[32], buf[256], *p;
	int fd, n;

	snprintf(path, sizeof(path), "/proc/%d/stat", (int)pid);
	fd = open(path, O_RDONLY);
	if (fd < 0)
		return 0;
	n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	if (n <= 0)
		return 0;
	buf[n] = 0;
	p = strrchr(buf, ')');
	return p && p[1] == ' ' ? p[2] : 0;
}

/*
 * A child that sleeps until killed, to hold a reservation. It is returned
 * once asleep: a task still running when it leaves the class keeps its
 * bandwidth until its zero-lag time, which a slow host can make the next
 * admission meet.
 */
static pid_t sleeper(void)
{
	pid_t pid = fork();

	if (pid == 0) {
		for (;;)
			pause();
	}
	for (int i = 0; i < 2000 && task_state(pid) != 'S'; i++)
		pause_ms(1);
	return pid;
}

static void reap(pid_t pid)
{
	kill(pid, SIGKILL);
	waitpid(pid, NULL, 0);
}

static void test_params(void)
{
	static const struct {
		uint64_t runtime, deadline, period;
		long expect;
		const char *what;
	} cases[] = {
		{1023, 10 * MS, 0, -EINVAL, "runtime 1023"},
		{1024, 10 * MS, 0, 0, "runtime 1024"},
		{1 * MS, 0, 0, -EINVAL, "deadline 0"},
		{11 * MS, 10 * MS, 0, -EINVAL, "runtime over deadline"},
		{1 * MS, 20 * MS, 10 * MS, -EINVAL, "deadline over period"},
		{1 * MS, 1ULL << 63, 0, -EINVAL, "deadline bit 63"},
		{1 * MS, 10 * MS, (1ULL << 63) | 20 * MS, -EINVAL, "period bit 63"},
		{9 * MS, 10 * MS, 10 * MS, 0, "runtime below deadline = period"},
		{10 * MS, 10 * MS, 10 * MS, -EBUSY, "a whole CPU is over the limit"},
	};
	pid_t pid = sleeper();
	struct attr a;

	for (unsigned i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		long r = set_dl(pid, cases[i].runtime, cases[i].deadline, cases[i].period, 0);

		CHECK(r == cases[i].expect, "%s: %ld", cases[i].what, r);
		set_normal(pid);
	}
	CHECK(set_dl(pid, 2 * MS, 8 * MS, 0, 0x10000000) == -EINVAL, "the governor's flag from user space");

	/* Read back: a period of 0 is the deadline; the flags kept. */
	CHECK(set_dl(pid, 2 * MS, 8 * MS, 0, 0x2) == 0, "2 ms in 8 ms, reclaiming");
	memset(&a, 0xff, sizeof(a));
	CHECK(sc(SYS_sched_getattr, pid, (long)&a, 48) == 0 && a.policy == SCHED_DEADLINE &&
	      a.runtime == 2 * MS && a.deadline == 8 * MS && a.period == 8 * MS && a.flags == 0x2 &&
	      a.priority == 0,
	      "getattr: policy %u %llu/%llu/%llu flags %llx", a.policy,
	      (unsigned long long)a.runtime, (unsigned long long)a.deadline,
	      (unsigned long long)a.period, (unsigned long long)a.flags);
	CHECK(sc(SYS_sched_getscheduler, pid, 0, 0) == SCHED_DEADLINE, "getscheduler");
	{
		struct sched_param sp = {-1};

		CHECK(sc(SYS_sched_getparam, pid, (long)&sp, 0) == 0 && sp.sched_priority == 0,
		      "getparam of a deadline task");
	}
	reap(pid);
}

/* A deadline task may not fork. */
static void test_fork(void)
{
	pid_t pid = fork();

	if (pid == 0) {
		pid_t c;

		if (set_dl(0, 1 * MS, 10 * MS, 0, 0))
			_exit(2);
		c = fork();
		if (c == 0)
			_exit(0);
		_exit(c < 0 && errno == EAGAIN ? 0 : 1);
	}
	int status = -1;

	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "fork of a deadline task: %x", status);

}

static int write_file(const char *path, const char *value)
{
	int fd = open(path, O_WRONLY);
	int r, e;

	if (fd < 0)
		return -errno;
	r = write(fd, value, strlen(value)) == (ssize_t)strlen(value) ? 0 : -errno;
	e = errno;
	close(fd);
	errno = e;
	return r;
}

/*
 * A reservation that leaves with its task stays counted until the task's
 * zero-lag time: waits (up to 3 s) until the whole 0.95 is free again.
 */
static void wait_released(const char *after)
{
	pid_t pid = sleeper();
	long r = -1;

	for (int i = 0; i < 150 && r; i++) {
		r = set_dl(pid, 95 * MS, 100 * MS, 0, 0);
		if (r)
			pause_ms(20);
	}
	CHECK(r == 0, "the bandwidth is released after %s: %ld", after, r);
	/* Asleep, it gives the probe back at once as it leaves the class. */
	CHECK(set_normal(pid) == 0, "the probe leaves the class");
	reap(pid);
}

/*
 * One CPU admits 0.95: 50% and 40% fit, 10% more does not; a refused
 * change keeps the old reservation; a released one is admitted again.
 */
static void test_admission(void)
{
	pid_t a = sleeper(), b = sleeper(), c = sleeper();
	struct attr at;

	CHECK(set_dl(a, 50 * MS, 100 * MS, 0, 0) == 0, "50 ms of 100 ms");
	CHECK(set_dl(b, 40 * MS, 100 * MS, 0, 0) == 0, "40 ms of 100 ms");
	CHECK(set_dl(c, 10 * MS, 100 * MS, 0, 0) == -EBUSY, "10 ms more is over 0.95");
	CHECK(sc(SYS_sched_getscheduler, c, 0, 0) == SCHED_OTHER, "the refused task is unchanged");
	CHECK(set_dl(c, 4 * MS, 100 * MS, 0, 0) == 0, "4 ms more fits");
	CHECK(set_dl(b, 41 * MS, 100 * MS, 0, 0) == 0, "b grows to exactly the limit");
	CHECK(set_dl(b, 42 * MS, 100 * MS, 0, 0) == -EBUSY, "growing b over the limit");
	CHECK(sc(SYS_sched_getattr, b, (long)&at, 48) == 0 && at.runtime == 41 * MS,
	      "b keeps 41 ms: %llu", (unsigned long long)at.runtime);
	/* The same bandwidth in other units is a change, admitted. */
	CHECK(set_dl(b, 20 * MS, 50 * MS, 0, 0) == 0, "b as 20 ms of 50 ms");
	CHECK(set_dl(b, 10 * MS, 50 * MS, 0, 0) == 0, "b lowered to 10 ms of 50 ms");
	CHECK(set_dl(c, 24 * MS, 100 * MS, 0, 0) == 0, "c grows into what b gave up");

	/* The limit cannot fall below the admitted 0.94. */
	long r = write_file("/proc/sys/kernel/sched_rt_runtime_us", "900000");

	CHECK(r == -EBUSY, "sched_rt_runtime_us below the admitted bandwidth: %ld", r);
	r = write_file("/proc/sys/kernel/sched_rt_runtime_us", "950000");
	CHECK(r == 0, "sched_rt_runtime_us 950000 again: %ld", r);

	/* A task asleep past its zero-lag time gives its reservation back as it leaves. */
	CHECK(set_normal(a) == 0, "a leaves the class");
	CHECK(set_dl(c, 50 * MS, 100 * MS, 0, 0) == 0, "c takes what a gave back");
	CHECK(set_dl(c, 24 * MS, 100 * MS, 0, 0) == 0, "c back to 24 ms");
	CHECK(set_dl(a, 50 * MS, 100 * MS, 0, 0) == 0, "a admitted again");
	/* Death releases it too. */
	reap(a);
	reap(b);
	reap(c);
	wait_released("the deaths of a, b and c");
}

static volatile uint64_t *shared;

static uint64_t spin_for(long long ns)
{
	long long end = now_ns() + ns;
	uint64_t n = 0;

	while (now_ns() < end)
		n++;
	return n;
}

/* A waking deadline task runs at once ahead of a spinning FIFO task. */
static void test_preempt(void)
{
	pid_t pid = fork();

	if (pid == 0) {
		if (set_dl(0, 5 * MS, 50 * MS, 0, 0))
			_exit(2);
		shared[2] = 1;
		pause_ms(50);
		shared[0] = 1;
		_exit(0);
	}
	struct sched_param sp = {50};
	long long start;

	while (!shared[2])
		sched_yield();
	CHECK(sc(SYS_sched_setscheduler, 0, SCHED_FIFO, (long)&sp) == 0, "FIFO 50");
	start = now_ns();
	while (!shared[0] && now_ns() - start < 500 * MS)
		;
	long long waited = now_ns() - start;

	sp.sched_priority = 0;
	sc(SYS_sched_setscheduler, 0, SCHED_OTHER, (long)&sp);
	/* It slept 50 ms; without preemption the spin would last the full 500 ms. */
	CHECK(shared[0] == 1 && waited < 200 * MS, "deadline child ran after %lld ms", waited / 1000000);
	waitpid(pid, NULL, 0);
	shared[0] = 0;
}

/*
 * A deadline task of 10 ms every 100 ms that never sleeps gets about a
 * tenth of the CPU: counted against what the same loop does in 100 ms of
 * its own.
 */
static void test_throttle(void)
{
	uint64_t full = spin_for(100 * MS);
	pid_t pid = fork();

	if (pid == 0) {
		if (set_dl(0, 10 * MS, 100 * MS, 0, 0))
			_exit(2);
		for (;;) {
			(void)now_ns();
			shared[1]++;
		}
	}
	pause_ms(1000);
	uint64_t done = shared[1];

	reap(pid);
	/* About 100 ms of spinning in the 1000 ms: between a half and twice that. */
	CHECK(done > full / 2 && done < full * 2, "deadline hog did %llu, 100 ms alone %llu",
	      (unsigned long long)done, (unsigned long long)full);
}

/* A yield gives up the rest of the budget: the task runs again at its next period. */
static void test_yield(void)
{
	pid_t pid = fork();

	if (pid == 0) {
		long long t0, t1;

		if (set_dl(0, 5 * MS, 100 * MS, 0, 0))
			_exit(2);
		sched_yield();
		t0 = now_ns();
		sched_yield();
		t1 = now_ns();
		shared[3] = (uint64_t)(t1 - t0);
		_exit(0);
	}
	waitpid(pid, NULL, 0);
	CHECK(shared[3] > 90 * MS && shared[3] < 150 * MS, "a yield waited %llu ms",
	      (unsigned long long)(shared[3] / MS));
}

int main(void)
{
	mkdir("/proc", 0555);
	mount("proc", "/proc", "proc", 0, NULL);
	shared = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
	if (shared == MAP_FAILED) {
		printf("deadline: FAILED: mmap\n");
		return 1;
	}
	test_params();
	test_fork();
	wait_released("the forking task's death");
	test_admission();
	test_preempt();
	test_throttle();
	test_yield();
	if (failures) {
		printf("deadline: %d FAILED\n", failures);
		return 1;
	}
	printf("deadline: passed\n");
	return 0;
}
