/*
 * Scheduling policies from user space: the priority ranges, the errors
 * and permission rules of the policy calls (as root and as an ordinary
 * user with its resource limits), the attribute record's size rules,
 * reset-on-fork, nice, the round-robin slice, the CPU-set calls, a FIFO
 * task preempting a normal one at once, the real-time throttle that keeps
 * a runaway FIFO task from starving the rest, and PI futexes: their
 * errors, and an owner boosted to its waiter's priority while it waits.
 *
 * The C library leaves the policy calls unimplemented, so they are made
 * directly. Everything runs on CPU 0.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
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

#define FUTEX_WAIT 0
#define FUTEX_WAKE 1
#define FUTEX_LOCK_PI 6
#define FUTEX_UNLOCK_PI 7
#define FUTEX_TRYLOCK_PI 8
#define FUTEX_CMP_REQUEUE_PI 12
#define OWNER_DIED 0x40000000u
#define WAITERS 0x80000000u

static int failures;

#define CHECK(cond, ...)                             \
	do {                                         \
		if (!(cond)) {                       \
			printf("sched: FAILED: ");   \
			printf(__VA_ARGS__);         \
			printf("\n");                \
			failures++;                  \
		}                                    \
	} while (0)

struct attr {
	uint32_t size;
	uint32_t policy;
	uint64_t flags;
	int32_t nice;
	uint32_t priority;
	uint64_t runtime, deadline, period;
};

/* Each call's result, or -errno. */
static long sc(long nr, long a, long b, long c, long d)
{
	long r = syscall(nr, a, b, c, d);

	return r < 0 ? -errno : r;
}

static long setsched(pid_t pid, int policy, int prio)
{
	struct sched_param p = {prio};

	return sc(SYS_sched_setscheduler, pid, policy, (long)&p, 0);
}

static int getprio(pid_t pid)
{
	struct sched_param p = {-1};

	return sc(SYS_sched_getparam, pid, (long)&p, 0, 0) ? -1 : p.sched_priority;
}

static long futex(volatile uint32_t *uaddr, int op, uint32_t val, volatile uint32_t *uaddr2,
		  uint32_t val3)
{
	long r = syscall(SYS_futex, uaddr, op, val, NULL, uaddr2, val3);

	return r < 0 ? -errno : r;
}

static pid_t gettid_(void)
{
	return (pid_t)syscall(SYS_gettid);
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

/* Threads without a guard page, which keeps these tests to the calls under test. */
static pthread_t spawn(void *(*fn)(void *), void *arg)
{
	pthread_attr_t attr;
	pthread_t t;

	pthread_attr_init(&attr);
	pthread_attr_setguardsize(&attr, 0);
	if (pthread_create(&t, &attr, fn, arg))
		printf("sched: FAILED: pthread_create\n"), failures++;
	pthread_attr_destroy(&attr);
	return t;
}

/* Runs fn in a child and returns its exit status (its failure count). */
static int in_child(void (*fn)(void))
{
	int status = -1;
	pid_t pid = fork();

	if (pid == 0) {
		failures = 0;
		fn();
		_exit(failures);
	}
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

/* The "priority" field (18th) of a thread's stat file: prio - 100. */
static int stat_priority(pid_t tid)
{
	char path[64], buf[512], *p;
	int fd, n, field = 1;

	snprintf(path, sizeof(path), "/proc/self/task/%d/stat", tid);
	fd = open(path, O_RDONLY);
	if (fd < 0)
		return 1000;
	n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	if (n <= 0)
		return 1000;
	buf[n] = 0;
	p = strrchr(buf, ')');
	if (!p)
		return 1000;
	/* Field 2 ends at the last ')'; count blanks from there. */
	field = 2;
	while (*p && field < 18)
		if (*p++ == ' ')
			field++;
	return atoi(p);
}

static void test_ranges(void)
{
	static const struct { int policy; long max, min; } t[] = {
		{0, 0, 0}, {1, 99, 1}, {2, 99, 1}, {3, 0, 0}, {4, -EINVAL, -EINVAL},
		{5, 0, 0}, {6, 0, 0}, {7, -EINVAL, -EINVAL},
	};

	for (unsigned i = 0; i < sizeof(t) / sizeof(t[0]); i++) {
		CHECK(sc(SYS_sched_get_priority_max, t[i].policy, 0, 0, 0) == t[i].max,
		      "priority max of %d", t[i].policy);
		CHECK(sc(SYS_sched_get_priority_min, t[i].policy, 0, 0, 0) == t[i].min,
		      "priority min of %d", t[i].policy);
	}
}

static void test_errors(void)
{
	struct sched_param p = {0};

	CHECK(setsched(0, SCHED_FIFO, 0) == -EINVAL, "FIFO priority 0");
	CHECK(setsched(0, SCHED_OTHER, 5) == -EINVAL, "NORMAL priority 5");
	CHECK(setsched(0, SCHED_FIFO, 100) == -EINVAL, "FIFO priority 100");
	CHECK(setsched(0, 4, 0) == -EINVAL, "policy 4");
	CHECK(setsched(0, -1, 0) == -EINVAL, "policy -1");
	CHECK(setsched(-1, SCHED_OTHER, 0) == -EINVAL, "pid -1");
	CHECK(setsched(0x3ffffff0, SCHED_OTHER, 0) == -ESRCH, "no such pid");
	CHECK(sc(SYS_sched_setscheduler, 0, SCHED_OTHER, 0, 0) == -EINVAL, "no parameter");
	CHECK(sc(SYS_sched_setparam, 0, (long)&p, 0, 0) == 0, "setparam of a normal task to 0");
	CHECK(sc(SYS_sched_getscheduler, -1, 0, 0, 0) == -EINVAL, "getscheduler pid -1");
	CHECK(sc(SYS_sched_getparam, 0, 0, 0, 0) == -EINVAL, "getparam without a record");
	CHECK(sc(SYS_sched_rr_get_interval, 0x3ffffff0, (long)&p, 0, 0) == -ESRCH, "rr of no pid");
	CHECK(sc(SYS_sched_yield, 0, 0, 0, 0) == 0, "yield");
}

/* As root: real-time policies, reset-on-fork and the round-robin slice. */
static void check_child_reset(void)
{
	CHECK(sc(SYS_sched_getscheduler, 0, 0, 0, 0) == SCHED_OTHER, "the child's policy is reset");
	CHECK(getprio(0) == 0, "the child's priority is reset");
}

static void test_policies(void)
{
	struct { int32_t sec, nsec; } rr;

	CHECK(setsched(0, SCHED_FIFO, 10) == 0, "FIFO 10");
	CHECK(sc(SYS_sched_getscheduler, 0, 0, 0, 0) == SCHED_FIFO, "getscheduler FIFO");
	CHECK(getprio(0) == 10, "getparam 10");
	CHECK(stat_priority(gettid_()) == -11, "FIFO 10 is priority -11, not %d",
	      stat_priority(gettid_()));
	CHECK(sc(SYS_sched_rr_get_interval, 0, (long)&rr, 0, 0) == 0 && rr.sec == 0 && rr.nsec == 0,
	      "a FIFO task has no slice");
	CHECK(setsched(0, SCHED_RR | SCHED_RESET_ON_FORK, 20) == 0, "RR 20, reset on fork");
	CHECK(sc(SYS_sched_getscheduler, 0, 0, 0, 0) == (SCHED_RR | SCHED_RESET_ON_FORK),
	      "getscheduler reports reset-on-fork");
	CHECK(sc(SYS_sched_rr_get_interval, 0, (long)&rr, 0, 0) == 0 && rr.sec == 0 &&
	      rr.nsec == 100000000, "the RR slice is 100 ms, not %d ns", rr.nsec);
	CHECK(in_child(check_child_reset) == 0, "reset on fork");
	CHECK(setsched(0, SCHED_OTHER, 0) == 0, "back to NORMAL");
	CHECK(sc(SYS_sched_getscheduler, 0, 0, 0, 0) == SCHED_OTHER, "NORMAL, reset-on-fork gone");
	CHECK(stat_priority(gettid_()) == 20, "NORMAL nice 0 is priority 20");
}

static void test_attr(void)
{
	struct { struct attr a; unsigned char extra[8]; } big;
	struct attr a;

	memset(&a, 0, sizeof(a));
	a.size = 0;
	a.policy = SCHED_OTHER;
	a.nice = 30;
	CHECK(sc(SYS_sched_setattr, 0, (long)&a, 0, 0) == 0, "size 0 is the first version");
	CHECK(getpriority(PRIO_PROCESS, 0) == 19, "nice 30 is 19");
	a.size = 40;
	CHECK(sc(SYS_sched_setattr, 0, (long)&a, 0, 0) == -E2BIG && a.size == 48, "size 40");
	memset(&big, 0, sizeof(big));
	big.a.size = 56;
	big.a.policy = SCHED_OTHER;
	CHECK(sc(SYS_sched_setattr, 0, (long)&big, 0, 0) == 0, "size 56 with zeros");
	CHECK(getpriority(PRIO_PROCESS, 0) == 0, "nice 0 again");
	big.extra[5] = 1;
	CHECK(sc(SYS_sched_setattr, 0, (long)&big, 0, 0) == -E2BIG && big.a.size == 48,
	      "size 56 with a non-zero byte");
	a.size = 48;
	CHECK(sc(SYS_sched_setattr, 0, (long)&a, 1, 0) == -EINVAL, "flags");
	a.flags = 8;
	CHECK(sc(SYS_sched_setattr, 0, (long)&a, 0, 0) == -EINVAL, "attribute flag 8");
	a.flags = 0;
	a.policy = SCHED_FIFO;
	a.priority = 7;
	CHECK(sc(SYS_sched_setattr, 0, (long)&a, 0, 0) == 0, "setattr FIFO 7");
	memset(&a, 0xff, sizeof(a));
	CHECK(sc(SYS_sched_getattr, 0, (long)&a, 47, 0) == -EINVAL, "getattr size 47");
	CHECK(sc(SYS_sched_getattr, 0, (long)&a, 48, 0) == 0 && a.size == 48 &&
	      a.policy == SCHED_FIFO && a.priority == 7 && a.flags == 0 && a.nice == 0,
	      "getattr of FIFO 7");
	CHECK(setsched(0, SCHED_OTHER, 0) == 0, "back to NORMAL");
}

/* As an ordinary user with resource limits. */
static void unprivileged(void)
{
	struct attr a;

	CHECK(setsched(0, SCHED_FIFO, 1) == -EPERM, "FIFO without a real-time limit");
	CHECK(setsched(1, SCHED_OTHER, 0) == -EPERM, "another user's process");
	CHECK(nice(-1) == -1 && errno == EPERM, "nice -1 with a nice limit of 0");
	errno = 0;
	CHECK(nice(100) == 19 && errno == 0, "nice 100 is 19");
	memset(&a, 0, sizeof(a));
	a.size = 48;
	a.policy = 6;
	a.runtime = 10000000;
	a.deadline = a.period = 30000000;
	CHECK(sc(SYS_sched_setattr, 0, (long)&a, 0, 0) == -EPERM, "DEADLINE");
	a.policy = SCHED_OTHER;
	a.runtime = a.deadline = a.period = 0;
	CHECK(sc(SYS_sched_setattr, 0, (long)&a, 0, 0) == -EPERM, "back from nice 19 to 0");
}

static void unprivileged_rtprio(void)
{
	struct rlimit rl = {5, 5};

	CHECK(setrlimit(RLIMIT_RTPRIO, &rl) == 0, "RLIMIT_RTPRIO 5");
	CHECK(setuid(1000) == 0, "setuid");
	CHECK(setsched(0, SCHED_FIFO, 6) == -EPERM, "FIFO 6 over the limit");
	CHECK(setsched(0, SCHED_FIFO, 5) == 0, "FIFO 5 within the limit");
	CHECK(setsched(0, SCHED_FIFO, 3) == 0, "lowering is allowed");
	CHECK(setsched(0, SCHED_RR | SCHED_RESET_ON_FORK, 3) == 0, "RR 3 with reset-on-fork");
	CHECK(setsched(0, SCHED_RR, 3) == -EPERM, "clearing reset-on-fork");
}

static void as_user(void)
{
	struct rlimit rl = {0, 0};

	setrlimit(RLIMIT_RTPRIO, &rl);
	setrlimit(RLIMIT_NICE, &rl);
	CHECK(setuid(1000) == 0, "setuid");
	unprivileged();
}

static void test_permissions(void)
{
	CHECK(in_child(as_user) == 0, "as an ordinary user");
	CHECK(in_child(unprivileged_rtprio) == 0, "with a real-time limit");
}

static void test_affinity(void)
{
	uint32_t mask[2] = {0, 0}, one = 1, none = 0, cpu7 = 0x80;
	cpu_set_t set;

	CHECK(sc(SYS_sched_getaffinity, 0, 2, (long)mask, 0) == -EINVAL, "getaffinity len 2");
	CHECK(sc(SYS_sched_getaffinity, 0, 6, (long)mask, 0) == -EINVAL, "getaffinity len 6");
	CHECK(sc(SYS_sched_getaffinity, 0, 8, (long)mask, 0) == 4, "getaffinity len 8");
	CHECK(mask[0] & 1, "CPU 0 in the mask %#x", mask[0]);
	CHECK(sc(SYS_sched_setaffinity, 0, 4, (long)&none, 0) == -EINVAL, "an empty mask");
	CHECK(sysconf(_SC_NPROCESSORS_ONLN) < 8, "fewer than 8 CPUs");
	CHECK(sc(SYS_sched_setaffinity, 0, 4, (long)&cpu7, 0) == -EINVAL, "only an absent CPU");
	CHECK(sc(SYS_sched_setaffinity, 0, 4, (long)&one, 0) == 0, "CPU 0 alone");
	CHECK(sc(SYS_sched_getaffinity, 0, 4, (long)mask, 0) == 4 && mask[0] == 1, "mask 1");
	CHECK(sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) == 1, "CPU_COUNT");
}

/* A FIFO task woken by a normal one runs before the waker's next instruction. */
static volatile uint32_t wake_word, seen, counter;

static void *fifo_waiter(void *arg)
{
	setsched(0, SCHED_FIFO, 20);
	while (!wake_word)
		futex(&wake_word, FUTEX_WAIT, 0, NULL, 0);
	seen = counter;
	return NULL;
}

static void test_preemption(void)
{
	pthread_t t = spawn(fifo_waiter, NULL);

	pause_ms(50);
	counter = 1;
	wake_word = 1;
	futex(&wake_word, FUTEX_WAKE, 1, NULL, 0);
	counter = 2;
	pthread_join(t, NULL);
	CHECK(seen == 1, "the FIFO task ran after the waker's %u", seen);
}

/* A runaway FIFO task is throttled: the normal main thread still runs within its second. */
static volatile int stop_spinning, stopped_by_flag;

static void *spinner(void *arg)
{
	long long end;

	setsched(0, SCHED_FIFO, 1);
	end = now_ns() + 4000000000LL;
	while (!stop_spinning && now_ns() < end)
		;
	stopped_by_flag = stop_spinning;
	return NULL;
}

static void test_throttling(void)
{
	pthread_t t = spawn(spinner, NULL);

	pause_ms(100);
	stop_spinning = 1;
	pthread_join(t, NULL);
	CHECK(stopped_by_flag, "the FIFO spinner starved the normal thread");
}

/* PI futexes. */
static volatile uint32_t pi_word, release_word, holder_tid;

static void *pi_holder(void *arg)
{
	pi_word = (uint32_t)gettid_();
	holder_tid = pi_word;
	futex(&holder_tid, FUTEX_WAKE, 1, NULL, 0);
	while (!release_word)
		futex(&release_word, FUTEX_WAIT, 0, NULL, 0);
	return NULL;
}

static void test_pi_errors(void)
{
	static volatile uint32_t w;
	pthread_t t;
	pid_t dead;

	w = (uint32_t)gettid_();
	CHECK(futex(&w, FUTEX_LOCK_PI, 0, NULL, 0) == -EDEADLK, "lock a word we own");
	CHECK(futex(&w, FUTEX_UNLOCK_PI, 0, NULL, 0) == 0 && w == 0, "unlock without waiters");
	w = OWNER_DIED;
	CHECK(futex(&w, FUTEX_LOCK_PI, 0, NULL, 0) == 0 && w == (OWNER_DIED | gettid_()),
	      "lock a dead owner's word: %#x", w);
	w |= WAITERS;
	CHECK(futex(&w, FUTEX_UNLOCK_PI, 0, NULL, 0) == 0 && w == 0,
	      "unlock with the waiters bit but no waiter");
	/* A thread that exited without a robust list. */
	holder_tid = 0;
	release_word = 1;
	t = spawn(pi_holder, NULL);
	pthread_join(t, NULL);
	dead = (pid_t)holder_tid;
	w = (uint32_t)dead;
	CHECK(futex(&w, FUTEX_LOCK_PI, 0, NULL, 0) == -ESRCH, "owner gone");
	w = 2; /* kthreadd */
	CHECK(futex(&w, FUTEX_LOCK_PI, 0, NULL, 0) == -EPERM, "owner a kernel thread");
	/* A live owner: a non-owner's unlock, and a trylock of a held lock. */
	holder_tid = 0;
	release_word = 0;
	pi_word = 0;
	t = spawn(pi_holder, NULL);
	while (!holder_tid)
		futex(&holder_tid, FUTEX_WAIT, 0, NULL, 0);
	CHECK(futex(&pi_word, FUTEX_UNLOCK_PI, 0, NULL, 0) == -EPERM, "unlock by a non-owner");
	CHECK(futex(&pi_word, FUTEX_TRYLOCK_PI, 0, NULL, 0) == -EAGAIN, "trylock of a held lock");
	CHECK(pi_word == (holder_tid | WAITERS), "the trylock left the waiters bit: %#x", pi_word);
	CHECK(futex(&pi_word, FUTEX_CMP_REQUEUE_PI, 2, &release_word, 0) == -EINVAL,
	      "requeue-PI with nr_wake 2");
	CHECK(futex(&pi_word, FUTEX_CMP_REQUEUE_PI, 1, &pi_word, 0) == -EINVAL,
	      "requeue-PI onto itself");
	release_word = 1;
	futex(&release_word, FUTEX_WAKE, 1, NULL, 0);
	pthread_join(t, NULL);
}

/* A low-priority FIFO owner is boosted while a high-priority waiter waits. */
static volatile int boosted_got_lock;
static volatile uint32_t low_tid, high_result = 1;

static void *pi_low(void *arg)
{
	setsched(0, SCHED_FIFO, 10);
	pi_word = (uint32_t)gettid_();
	low_tid = pi_word;
	futex(&low_tid, FUTEX_WAKE, 1, NULL, 0);
	while (!release_word)
		futex(&release_word, FUTEX_WAIT, 0, NULL, 0);
	/* The waiters bit sends the unlock through the kernel, to the waiter. */
	if (__sync_val_compare_and_swap(&pi_word, low_tid, 0) != low_tid)
		futex(&pi_word, FUTEX_UNLOCK_PI, 0, NULL, 0);
	return NULL;
}

static void *pi_high(void *arg)
{
	setsched(0, SCHED_FIFO, 50);
	high_result = (uint32_t)futex(&pi_word, FUTEX_LOCK_PI, 0, NULL, 0);
	boosted_got_lock = (pi_word & 0x3fffffff) == (uint32_t)gettid_();
	futex(&pi_word, FUTEX_UNLOCK_PI, 0, NULL, 0);
	return NULL;
}

static void test_pi_boost(void)
{
	pthread_t low, high;
	int i;

	release_word = 0;
	pi_word = 0;
	low = spawn(pi_low, NULL);
	while (!low_tid)
		futex(&low_tid, FUTEX_WAIT, 0, NULL, 0);
	CHECK(stat_priority(low_tid) == -11, "FIFO 10 owner before the waiter: %d",
	      stat_priority(low_tid));
	high = spawn(pi_high, NULL);
	for (i = 0; i < 1000 && !(pi_word & WAITERS); i++)
		pause_ms(2);
	CHECK(pi_word == (low_tid | WAITERS), "the waiter set the waiters bit: %#x", pi_word);
	CHECK(stat_priority(low_tid) == -51, "the owner is boosted to FIFO 50: %d",
	      stat_priority(low_tid));
	CHECK(getprio(low_tid) == 10, "the owner's own priority stays 10");
	release_word = 1;
	futex(&release_word, FUTEX_WAKE, 1, NULL, 0);
	pthread_join(high, NULL);
	CHECK(high_result == 0 && boosted_got_lock, "the waiter got the lock (%d)",
	      (int)high_result);
	pthread_join(low, NULL);
	CHECK(pi_word == 0, "free at the end: %#x", pi_word);
}

/* busybox's nproc counts the CPUs of the affinity mask. */
static void test_nproc(void)
{
	char buf[16] = "";
	int fds[2], status;
	pid_t pid;

	CHECK(access("/bin/busybox", X_OK) == 0, "no busybox");
	pipe(fds);
	pid = fork();
	if (pid == 0) {
		dup2(fds[1], 1);
		execl("/bin/busybox", "nproc", (char *)NULL);
		_exit(127);
	}
	close(fds[1]);
	read(fds[0], buf, sizeof(buf) - 1);
	close(fds[0]);
	waitpid(pid, &status, 0);
	CHECK(atoi(buf) == 1, "nproc printed '%s'", buf);
}

int main(void)
{
	uint32_t cpu0 = 1;

	sc(SYS_sched_setaffinity, 0, 4, (long)&cpu0, 0);
	/* The threads' stat files show the priorities in effect. */
	mkdir("/proc", 0555);
	if (mount("proc", "/proc", "proc", 0, NULL) && errno != EBUSY)
		printf("sched: FAILED: mount proc: %s\n", strerror(errno)), failures++;
	test_ranges();
	test_errors();
	test_policies();
	test_attr();
	test_permissions();
	test_affinity();
	test_preemption();
	test_throttling();
	test_pi_errors();
	test_pi_boost();
	test_nproc();
	if (failures) {
		printf("sched: %d failures\n", failures);
		return 1;
	}
	printf("sched: passed\n");
	return 0;
}
