/*
 * The scheduler's files: /proc/schedstat (its header, the CPU line and a
 * counter that follows sched_yield), /proc/PID/sched (the header with the
 * thread count, the statistics block only while statistics are on, a
 * write that clears them, the deadline lines of a deadline task),
 * /proc/sched_debug (its header and the CPU section with the reader as
 * the running task) and debugfs "sched_features" (listing and switching
 * by name, its errors and its 63-byte limit).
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
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                \
	do {                                            \
		if (!(cond)) {                          \
			printf("schedfiles: FAILED: "); \
			printf(__VA_ARGS__);            \
			printf("\n");                   \
			failures++;                     \
		}                                       \
	} while (0)

static char buf[65536];

/* The whole file into buf; its length or -errno. */
static long slurp(const char *path)
{
	int fd = open(path, O_RDONLY);
	long n = 0, r;

	if (fd < 0)
		return -errno;
	while ((r = read(fd, buf + n, sizeof(buf) - 1 - n)) > 0)
		n += r;
	close(fd);
	buf[n] = 0;
	return r < 0 ? -errno : n;
}

static long put(const char *path, const char *text, size_t len)
{
	int fd = open(path, O_WRONLY);
	long r;

	if (fd < 0)
		return -errno;
	r = write(fd, text, len);
	if (r < 0)
		r = -errno;
	close(fd);
	return r;
}

/* The value of the line labelled label in a /proc/PID/sched report, or -1. */
static long long sched_value(const char *label)
{
	char key[80];
	char *line;

	snprintf(key, sizeof(key), "\n%-45s:", label);
	line = strstr(buf, key);
	return line ? strtoll(line + strlen(key), NULL, 10) : -1;
}

static void test_schedstat(void)
{
	unsigned cpu, yld0, yld1, zero;
	unsigned long ts;
	int fields;

	/* The yield counter counts while statistics are on. */
	CHECK(put("/proc/sys/kernel/sched_schedstats", "1", 1) == 1, "schedstats on");
	CHECK(slurp("/proc/schedstat") > 0, "read /proc/schedstat");
	CHECK(strncmp(buf, "version 15\ntimestamp ", 21) == 0, "header: %.40s", buf);
	CHECK(sscanf(buf, "version 15\ntimestamp %lu\n", &ts) == 1, "timestamp is a number");
	char *cpu0 = strstr(buf, "\ncpu0 ");
	CHECK(cpu0 != NULL, "a cpu0 line");
	if (!cpu0)
		return;
	unsigned long long a[6];
	fields = sscanf(cpu0 + 1, "cpu%u %u %u %llu %llu %llu %llu %llu %llu %llu", &cpu, &yld0, &zero,
			&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[5]);
	CHECK(fields == 10 && cpu == 0 && zero == 0, "cpu0 line: %d fields, third %u", fields, zero);
	CHECK(strstr(buf, "\ncpu1 ") == NULL, "one online CPU, one line");
	for (int i = 0; i < 20; i++)
		sched_yield();
	slurp("/proc/schedstat");
	cpu0 = strstr(buf, "\ncpu0 ");
	CHECK(cpu0 && sscanf(cpu0 + 1, "cpu0 %u", &yld1) == 1 && yld1 >= yld0 + 20,
	      "yld_count %u after 20 yields from %u", yld1, yld0);
	put("/proc/sys/kernel/sched_schedstats", "0", 1);
}

static void *idle_thread(void *arg)
{
	pause();
	return NULL;
}

static void test_pid_sched(void)
{
	char path[64], first[128];
	pthread_t t[3];

	pthread_attr_t attr;

	pthread_attr_init(&attr);
	pthread_attr_setguardsize(&attr, 0);
	for (int i = 0; i < 3; i++)
		pthread_create(&t[i], &attr, idle_thread, NULL);
	snprintf(path, sizeof(path), "/proc/self/task/%ld/sched", (long)syscall(SYS_gettid));
	CHECK(slurp(path) > 0, "read %s", path);
	snprintf(first, sizeof(first), "schedfiles (%d, #threads: 4)\n", getpid());
	CHECK(strncmp(buf, first, strlen(first)) == 0, "header: %.60s", buf);
	CHECK(strncmp(buf + strlen(first), "-------------------------------------------------------------------\n",
		      68) == 0,
	      "67 hyphens");
	CHECK(sched_value("policy") == 0 && sched_value("prio") == 120, "policy 0, prio 120");
	CHECK(sched_value("nr_switches") == sched_value("nr_voluntary_switches") +
						    sched_value("nr_involuntary_switches"),
	      "switches add up");
	CHECK(strstr(buf, "dl.runtime") == NULL, "no deadline lines for a fair task");

	/* Statistics off: straight from se.nr_migrations to nr_switches. */
	CHECK(put("/proc/sys/kernel/sched_schedstats", "0", 1) == 1, "schedstats off");
	slurp(path);
	char *mig = strstr(buf, "\nse.nr_migrations");
	char *next = mig ? strchr(mig + 1, '\n') : NULL;
	CHECK(next && strncmp(next + 1, "nr_switches ", 12) == 0, "no statistics block while off");

	/* On: sleeps count as wake-ups; a write clears them and returns its count. */
	CHECK(put("/proc/sys/kernel/sched_schedstats", "1", 1) == 1, "schedstats on");
	for (int i = 0; i < 5; i++) {
		struct timespec ts = {0, 2000000};

		nanosleep(&ts, NULL);
	}
	slurp(path);
	CHECK(sched_value("se.statistics.nr_wakeups") >= 5, "nr_wakeups %lld",
	      sched_value("se.statistics.nr_wakeups"));
	CHECK(strstr(buf, "\navg_per_cpu                                  :             0.000001\n"),
	      "avg_per_cpu of a task that never migrated");
	CHECK(put(path, "x\n", 2) == 2, "a write returns its count");
	slurp(path);
	CHECK(sched_value("se.statistics.nr_wakeups") == 0, "cleared: %lld",
	      sched_value("se.statistics.nr_wakeups"));
	put("/proc/sys/kernel/sched_schedstats", "0", 1);

	/* A deadline task shows its budget and deadline. */
	pid_t pid = fork();

	if (pid == 0) {
		uint64_t attr[6] = {48 | (6ULL << 32), 0, 0, 2000000, 20000000, 0};

		if (syscall(SYS_sched_setattr, 0, attr, 0))
			_exit(2);
		slurp("/proc/self/sched");
		_exit(sched_value("policy") == 6 && sched_value("prio") == -1 &&
			      sched_value("dl.runtime") > 0 && sched_value("dl.deadline") > 0
		      ? 0
		      : 1);
	}
	int status = -1;

	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "deadline lines: %x", status);
}

static void test_sched_debug(void)
{
	CHECK(slurp("/proc/sched_debug") > 0, "read /proc/sched_debug");
	CHECK(strncmp(buf, "Sched Debug Version: v0.11, ", 28) == 0, "version line: %.40s", buf);
	CHECK(strstr(buf, "\nktime                                   : ") &&
	      strstr(buf, "\njiffies                                 : ") &&
	      strstr(buf, "\n\nsysctl_sched\n  .sysctl_sched_latency"),
	      "clock lines and sysctl_sched");
	char line[128];

	snprintf(line, sizeof(line), "  .%-40s: %d (%s)\n\n", "sysctl_sched_tunable_scaling", 1, "logaritmic");
	CHECK(strstr(buf, line), "tunable scaling");
	CHECK(strstr(buf, "\ncpu#0\n  .nr_running"), "CPU section");
	CHECK(strstr(buf, "\ndl_rq[0]:\n") && strstr(buf, "  .dl_bw->bw                     : 996147\n"),
	      "deadline queue with the root domain's limit");
	snprintf(line, sizeof(line), "\n>R%15s %5d ", "schedfiles", getpid());
	CHECK(strstr(buf, line), "the reader runs: %s", strstr(buf, "runnable tasks"));
}

static const char *const FEATURES = "/sys/kernel/debug/sched_features";
static const char *const DEFAULTS =
	"GENTLE_FAIR_SLEEPERS START_DEBIT NO_NEXT_BUDDY LAST_BUDDY CACHE_HOT_BUDDY "
	"WAKEUP_PREEMPTION NO_HRTICK NO_DOUBLE_TICK LB_BIAS NONTASK_CAPACITY TTWU_QUEUE "
	"NO_SIS_AVG_CPU SIS_PROP NO_WARN_DOUBLE_CLOCK RT_PUSH_IPI RT_RUNTIME_SHARE NO_LB_MIN "
	"ATTACH_AGE_LOAD WA_IDLE WA_WEIGHT WA_BIAS UTIL_EST \n";

static void test_features(void)
{
	char big[100];

	mkdir("/sys", 0755);
	mount("sysfs", "/sys", "sysfs", 0, NULL);
	mount("debugfs", "/sys/kernel/debug", "debugfs", 0, NULL);
	CHECK(slurp(FEATURES) > 0 && strcmp(buf, DEFAULTS) == 0, "defaults: %s", buf);
	CHECK(put(FEATURES, "HRTICK", 6) == 6, "HRTICK on");
	slurp(FEATURES);
	CHECK(strstr(buf, " HRTICK ") && !strstr(buf, "NO_HRTICK"), "HRTICK listed on");
	CHECK(put(FEATURES, " NO_HRTICK \n", 12) == 12, "NO_HRTICK amid blanks");
	CHECK(slurp(FEATURES) > 0 && strcmp(buf, DEFAULTS) == 0, "defaults again");
	CHECK(put(FEATURES, "NO_", 3) == -EINVAL, "NO_ alone");
	CHECK(put(FEATURES, "BOGUS", 5) == -EINVAL, "unknown name");
	memset(big, ' ', sizeof(big));
	memcpy(big, "NO_LB_MIN", 9);
	CHECK(put(FEATURES, big, sizeof(big)) == 63, "100 bytes consume 63");
}

int main(void)
{
	mkdir("/proc", 0555);
	mount("proc", "/proc", "proc", 0, NULL);
	test_schedstat();
	test_pid_sched();
	test_sched_debug();
	test_features();
	if (failures) {
		printf("schedfiles: %d FAILED\n", failures);
		return 1;
	}
	printf("schedfiles: passed\n");
	return 0;
}
