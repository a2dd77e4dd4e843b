/*
 * Several CPUs: all of them online and listed, cross-CPU calls seen in the
 * function-call counts of /proc/interrupts (the expedited memory barrier
 * interrupts every other CPU and waits), and, with the argument "hotplug",
 * CPU 1 taken offline and back through sysfs, the hotplug state files and
 * an injected bring-up failure.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#define MAXCPU 8

static int failures;

#define CHECK(cond, ...)                          \
	do {                                      \
		if (!(cond)) {                    \
			printf("smp: FAILED: ");  \
			printf(__VA_ARGS__);      \
			printf("\n");             \
			failures++;               \
		}                                 \
	} while (0)

/* The first line of a file, without its newline; "" when unreadable. */
static const char *read_line(const char *path)
{
	static char buf[256];
	FILE *f = fopen(path, "r");

	buf[0] = 0;
	if (f) {
		if (!fgets(buf, sizeof(buf), f))
			buf[0] = 0;
		fclose(f);
	}
	buf[strcspn(buf, "\n")] = 0;
	return buf;
}

/* Writes text to a sysfs file: 0 or -errno. */
static int write_file(const char *path, const char *text)
{
	int fd = open(path, O_WRONLY);
	int ret = 0;

	if (fd < 0)
		return -errno;
	if (write(fd, text, strlen(text)) < 0)
		ret = -errno;
	close(fd);
	return ret;
}

/* The per-CPU counts of one IPI line ("IPI3:"); returns the number of CPU columns. */
static int ipi_counts(const char *label, unsigned long *counts)
{
	char line[512];
	int n = 0;
	FILE *f = fopen("/proc/interrupts", "r");

	if (!f)
		return 0;
	while (fgets(line, sizeof(line), f)) {
		char *p = line;

		while (*p == ' ')
			p++;
		if (strncmp(p, label, strlen(label)))
			continue;
		p += strlen(label);
		for (char *end; n < MAXCPU; n++) {
			unsigned long v = strtoul(p, &end, 10);

			if (end == p)
				break;
			counts[n] = v;
			p = end;
		}
		break;
	}
	fclose(f);
	return n;
}

/* The processor lines of /proc/cpuinfo, as a bit mask. */
static unsigned cpuinfo_processors(void)
{
	char line[256];
	unsigned mask = 0;
	FILE *f = fopen("/proc/cpuinfo", "r");

	while (f && fgets(line, sizeof(line), f)) {
		int n;

		if (sscanf(line, "processor\t: %d", &n) == 1)
			mask |= 1u << n;
	}
	if (f)
		fclose(f);
	return mask;
}

/*
 * Every CPU has its hotplug, softirq and stopper thread, running there:
 * field 39 of /proc/PID/stat is the CPU a task last ran on.
 */
static void test_percpu_threads(int ncpus)
{
	static const char *const kinds[] = {"cpuhp", "ksoftirqd", "migration"};
	unsigned found[3] = {0};
	char path[300], buf[512];
	DIR *d = opendir("/proc");
	struct dirent *e;

	while (d && (e = readdir(d))) {
		char comm[32], *p;
		int cpu, field;
		FILE *f;

		if (e->d_name[0] < '0' || e->d_name[0] > '9')
			continue;
		snprintf(path, sizeof(path), "/proc/%s/stat", e->d_name);
		f = fopen(path, "r");
		if (!f)
			continue;
		if (!fgets(buf, sizeof(buf), f))
			buf[0] = 0;
		fclose(f);
		p = strchr(buf, '(');
		if (!p || sscanf(p + 1, "%31[^)]", comm) != 1)
			continue;
		p = strrchr(buf, ')');
		/* Fields after the name start at 3; the CPU is the 39th. */
		for (field = 2; p && field < 39; field++)
			p = strchr(p + 1, ' ');
		if (!p)
			continue;
		cpu = atoi(p + 1);
		for (int k = 0; k < 3; k++) {
			int n;
			size_t len = strlen(kinds[k]);

			if (strncmp(comm, kinds[k], len) || comm[len] != '/')
				continue;
			n = atoi(comm + len + 1);
			CHECK(n == cpu, "%s runs on CPU%d", comm, cpu);
			found[k] |= 1u << n;
		}
	}
	if (d)
		closedir(d);
	for (int k = 0; k < 3; k++)
		CHECK(found[k] == (1u << ncpus) - 1, "%s threads on CPUs %#x", kinds[k], found[k]);
}

static void test_cross_calls(int ncpus)
{
	unsigned long before[MAXCPU] = {0}, after[MAXCPU] = {0};
	int self, n;
	const int rounds = 20;

	n = ipi_counts("IPI3:", before);
	CHECK(n == ncpus, "IPI3 has %d CPU columns, not %d", n, ncpus);
	for (int i = 0; i < rounds; i++) {
		long r = syscall(SYS_membarrier, 2 /* global expedited */, 0);

		CHECK(r == 0, "membarrier(2) = %ld errno %d", r, errno);
	}
	self = sched_getcpu();
	ipi_counts("IPI3:", after);
	/* Every other CPU took one function-call interrupt per barrier, at least. */
	for (int cpu = 0; cpu < n; cpu++) {
		if (cpu == self)
			continue;
		CHECK(after[cpu] - before[cpu] >= (unsigned long)rounds,
		      "CPU%d took %lu function-call interrupts for %d barriers", cpu,
		      after[cpu] - before[cpu], rounds);
	}
}

static void test_hotplug(void)
{
	const char *cpu1 = "/sys/devices/system/cpu/cpu1";
	char path[128];
	FILE *f;
	char line[128];
	int named = 0, ret;

	/* The step list: right-aligned numbers, the fixed steps among them. */
	f = fopen("/sys/devices/system/cpu/hotplug/states", "r");
	CHECK(f != NULL, "no hotplug/states");
	while (f && fgets(line, sizeof(line), f)) {
		named += !strcmp(line, "  0: offline\n") || !strcmp(line, " 87: cpu:bringup\n") ||
			 !strcmp(line, "137: cpu:teardown\n") || !strcmp(line, "203: online\n");
	}
	if (f)
		fclose(f);
	CHECK(named == 4, "hotplug/states lacks %d of the fixed steps", 4 - named);

	snprintf(path, sizeof(path), "%s/hotplug/target", cpu1);
	CHECK(write_file(path, "87") == -EINVAL, "target 87 accepted");
	snprintf(path, sizeof(path), "%s/hotplug/fail", cpu1);
	CHECK(write_file(path, "90") == -EINVAL, "fail 90 (a starting step) accepted");
	CHECK(write_file(path, "44") == -EINVAL, "fail 44 (a step without callbacks) accepted");

	/* Offline through the device's online file: gone from every list. */
	snprintf(path, sizeof(path), "%s/online", cpu1);
	ret = write_file(path, "0");
	CHECK(ret == 0, "cpu1/online 0: %d", ret);
	CHECK(!strcmp(read_line(path), "0"), "cpu1/online reads %s", read_line(path));
	CHECK(!strcmp(read_line("/sys/devices/system/cpu/online"), "0,2-3"), "online is %s",
	      read_line("/sys/devices/system/cpu/online"));
	CHECK(!strcmp(read_line("/sys/devices/system/cpu/offline"), "1"), "offline is %s",
	      read_line("/sys/devices/system/cpu/offline"));
	snprintf(path, sizeof(path), "%s/hotplug/state", cpu1);
	CHECK(!strcmp(read_line(path), "0"), "cpu1 state %s after going offline", read_line(path));
	CHECK(cpuinfo_processors() == 0xd, "cpuinfo lists CPUs %#x", cpuinfo_processors());

	/* An injected failure of a prepare step makes one bring-up fail and roll back. */
	snprintf(path, sizeof(path), "%s/hotplug/fail", cpu1);
	CHECK(write_file(path, "42") == 0, "fail 42 refused");
	snprintf(path, sizeof(path), "%s/hotplug/target", cpu1);
	ret = write_file(path, "203");
	CHECK(ret == -EAGAIN, "bring-up with an injected failure: %d", ret);
	snprintf(path, sizeof(path), "%s/hotplug/state", cpu1);
	CHECK(!strcmp(read_line(path), "0"), "cpu1 state %s after the failed bring-up",
	      read_line(path));
	snprintf(path, sizeof(path), "%s/hotplug/fail", cpu1);
	CHECK(!strcmp(read_line(path), "-1"), "fail reads %s after firing", read_line(path));

	/* And back: online everywhere again, and it takes cross-CPU calls. */
	snprintf(path, sizeof(path), "%s/hotplug/target", cpu1);
	ret = write_file(path, "203");
	CHECK(ret == 0, "cpu1 target 203: %d", ret);
	snprintf(path, sizeof(path), "%s/hotplug/state", cpu1);
	CHECK(!strcmp(read_line(path), "203"), "cpu1 state %s after coming back", read_line(path));
	CHECK(!strcmp(read_line("/sys/devices/system/cpu/online"), "0-3"), "online is %s",
	      read_line("/sys/devices/system/cpu/online"));
	CHECK(cpuinfo_processors() == 0xf, "cpuinfo lists CPUs %#x", cpuinfo_processors());
	test_cross_calls(4);

	/* Twice more through the online file: nothing is left behind by a round trip. */
	for (int i = 0; i < 2; i++) {
		snprintf(path, sizeof(path), "%s/online", cpu1);
		CHECK(write_file(path, "0") == 0, "round %d: offline failed", i);
		CHECK(write_file(path, "1") == 0, "round %d: online failed", i);
	}
	CHECK(!strcmp(read_line("/sys/devices/system/cpu/online"), "0-3"), "online is %s",
	      read_line("/sys/devices/system/cpu/online"));
}

/* CPU 2 arrived after its starter gave up: it stays out of every list. */
static void test_late(void)
{
	const char *online = "/sys/devices/system/cpu/online";

	CHECK(!strcmp(read_line(online), "0-1,3"), "online is %s", read_line(online));
	sleep(2);
	CHECK(!strcmp(read_line(online), "0-1,3"), "online is %s 2 s later", read_line(online));
	CHECK(cpuinfo_processors() == 0xb, "cpuinfo lists CPUs %#x", cpuinfo_processors());
	CHECK(!strcmp(read_line("/sys/devices/system/cpu/cpu2/hotplug/state"), "0"),
	      "cpu2 state %s", read_line("/sys/devices/system/cpu/cpu2/hotplug/state"));
}

/* CPU 2 never confirms its death: it is offline and never started again. */
static void test_undead(void)
{
	const char *path = "/sys/devices/system/cpu/cpu2/online";
	int ret;

	CHECK(write_file(path, "0") == 0, "cpu2 offline failed");
	CHECK(!strcmp(read_line("/sys/devices/system/cpu/online"), "0-1,3"), "online is %s",
	      read_line("/sys/devices/system/cpu/online"));
	ret = write_file(path, "1");
	CHECK(ret == -EBUSY, "restarting a CPU that may still run: %d", ret);
	CHECK(!strcmp(read_line("/sys/devices/system/cpu/online"), "0-1,3"), "online is %s",
	      read_line("/sys/devices/system/cpu/online"));
}

int main(int argc, char **argv)
{
	const char *mode = argc > 1 ? argv[1] : "";
	int ncpus;

	mkdir("/proc", 0755);
	if (access("/proc/self", F_OK) != 0)
		mount("proc", "/proc", "proc", 0, NULL);
	mkdir("/sys", 0755);
	if (access("/sys/devices", F_OK) != 0)
		mount("sysfs", "/sys", "sysfs", 0, NULL);

	if (!strcmp(mode, "late") || !strcmp(mode, "undead")) {
		if (!strcmp(mode, "late"))
			test_late();
		else
			test_undead();
		goto out;
	}
	ncpus = 4;
	/* The C library counts the CPUs this process may run on. */
	CHECK(sysconf(_SC_NPROCESSORS_ONLN) == ncpus, "%ld CPUs usable",
	      sysconf(_SC_NPROCESSORS_ONLN));
	CHECK(!strcmp(read_line("/sys/devices/system/cpu/online"), "0-3"), "online is %s",
	      read_line("/sys/devices/system/cpu/online"));
	CHECK(cpuinfo_processors() == 0xf, "cpuinfo lists CPUs %#x", cpuinfo_processors());
	test_percpu_threads(ncpus);
	test_cross_calls(ncpus);
	if (!strcmp(mode, "hotplug"))
		test_hotplug();
out:
	if (failures) {
		printf("smp: %d failures\n", failures);
		return 1;
	}
	printf("smp: passed\n");
	return 0;
}
