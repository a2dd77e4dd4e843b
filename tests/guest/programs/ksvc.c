/*
 * Kernel services from user space: the taint mask in /proc/sys/kernel
 * (read, a user's write refused, root's writes only add bits), the
 * lockup-detector tunables, and the hung-task report. Each part runs as a
 * program of its own (ksvc PART [ARG]), starting as root.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                            \
	do {                                        \
		if (!(cond)) {                      \
			printf("ksvc: FAILED: ");   \
			printf(__VA_ARGS__);        \
			printf("\n");               \
			fflush(stdout);             \
			failures++;                 \
		}                                   \
	} while (0)

/* The file's text without its newline, or "" on failure (errno kept). */
static const char *get(const char *path)
{
	static char buf[256];
	int fd = open(path, O_RDONLY);
	ssize_t n;

	buf[0] = '\0';
	if (fd < 0)
		return buf;
	n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	if (n < 0)
		n = 0;
	buf[n] = '\0';
	if (n && buf[n - 1] == '\n')
		buf[n - 1] = '\0';
	return buf;
}

/* 0, or the errno of the open or the write. */
static int put(const char *path, const char *text)
{
	int fd = open(path, O_WRONLY);
	int err = 0;

	if (fd < 0)
		return errno;
	if (write(fd, text, strlen(text)) < 0)
		err = errno;
	close(fd);
	return err;
}

#define TAINTED "/proc/sys/kernel/tainted"

/* ksvc taint N: the mask reads N; a user cannot write it; 0 adds nothing, 4096 adds bit 12. */
static void taint(const char *expect)
{
	unsigned long want = strtoul(expect, NULL, 0);
	char text[32];

	CHECK(!strcmp(get(TAINTED), expect), "tainted reads \"%s\", not \"%s\"", get(TAINTED), expect);

	pid_t pid = fork();
	if (pid == 0) {
		if (setuid(1000))
			_exit(3);
		/* The file's mode refuses the open; the handler would refuse the write. */
		int err = put(TAINTED, "4096");
		_exit(err == EACCES || err == EPERM ? 0 : 1);
	}
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a user's write to tainted was not refused");
	CHECK(!strcmp(get(TAINTED), expect), "a refused write changed tainted to \"%s\"", get(TAINTED));

	CHECK(put(TAINTED, "0") == 0, "writing 0 to tainted failed");
	CHECK(!strcmp(get(TAINTED), expect), "writing 0 changed tainted to \"%s\"", get(TAINTED));
	CHECK(put(TAINTED, "4096") == 0, "writing 4096 to tainted failed");
	snprintf(text, sizeof(text), "%lu", want | 4096);
	CHECK(!strcmp(get(TAINTED), text), "after 4096 tainted reads \"%s\", not \"%s\"", get(TAINTED), text);
}

#define KSYS "/proc/sys/kernel/"

/* ksvc lockup: the detector switches read back as the detector runs; bounds hold. */
static void lockup(void)
{
	CHECK(!strcmp(get(KSYS "watchdog"), "1"), "watchdog reads \"%s\"", get(KSYS "watchdog"));
	CHECK(!strcmp(get(KSYS "soft_watchdog"), "1"), "soft_watchdog reads \"%s\"", get(KSYS "soft_watchdog"));
	CHECK(!strcmp(get(KSYS "nmi_watchdog"), "0"), "nmi_watchdog reads \"%s\"", get(KSYS "nmi_watchdog"));
	CHECK(!strcmp(get(KSYS "watchdog_thresh"), "10"), "watchdog_thresh reads \"%s\"", get(KSYS "watchdog_thresh"));
	CHECK(put(KSYS "nmi_watchdog", "1") != 0, "nmi_watchdog took a write");

	/*
	 * Without the soft detector nothing runs: "watchdog" reads 0 until it
	 * is back, and that read leaves the master switch on.
	 */
	CHECK(put(KSYS "soft_watchdog", "0") == 0, "soft_watchdog 0 refused");
	CHECK(!strcmp(get(KSYS "watchdog"), "0"), "with soft_watchdog 0 watchdog reads \"%s\"", get(KSYS "watchdog"));
	CHECK(put(KSYS "soft_watchdog", "1") == 0, "soft_watchdog 1 refused");
	CHECK(!strcmp(get(KSYS "watchdog"), "1"), "with soft_watchdog 1 watchdog reads \"%s\"", get(KSYS "watchdog"));

	CHECK(!strcmp(get(KSYS "watchdog_cpumask"), "0"), "watchdog_cpumask reads \"%s\"", get(KSYS "watchdog_cpumask"));
	CHECK(put(KSYS "watchdog_cpumask", "0-3") == 0, "watchdog_cpumask 0-3 refused");
	CHECK(!strcmp(get(KSYS "watchdog_cpumask"), "0"), "watchdog_cpumask not cut to the possible CPUs: \"%s\"",
	      get(KSYS "watchdog_cpumask"));
	CHECK(put(KSYS "watchdog_cpumask", "8") == EINVAL, "watchdog_cpumask 8 not refused with EINVAL");
	CHECK(put(KSYS "watchdog_thresh", "61") == EINVAL, "watchdog_thresh 61 not refused with EINVAL");
	CHECK(put(KSYS "softlockup_panic", "2") == EINVAL, "softlockup_panic 2 not refused with EINVAL");
	CHECK(put(KSYS "hung_task_warnings", "-2") == EINVAL, "hung_task_warnings -2 not refused with EINVAL");
	CHECK(put(KSYS "hung_task_timeout_secs", "8589935") == EINVAL, "hung_task_timeout_secs 8589935 not refused");
	CHECK(!strcmp(get(KSYS "hung_task_timeout_secs"), "120"), "hung_task_timeout_secs reads \"%s\"",
	      get(KSYS "hung_task_timeout_secs"));
}

/* ksvc hung-task SECS: a time-out of SECS takes effect at once; waits three of them. */
static void hung_task(const char *secs)
{
	CHECK(put(KSYS "hung_task_timeout_secs", secs) == 0, "hung_task_timeout_secs %s refused", secs);
	CHECK(!strcmp(get(KSYS "hung_task_timeout_secs"), secs), "hung_task_timeout_secs reads \"%s\"",
	      get(KSYS "hung_task_timeout_secs"));
	sleep(3 * atoi(secs));
}

/* The whole file, or "" on failure. */
static const char *get_all(const char *path)
{
	static char buf[8192];
	int fd = open(path, O_RDONLY);
	size_t n = 0;
	ssize_t r;

	buf[0] = '\0';
	if (fd < 0)
		return buf;
	while (n < sizeof(buf) - 1 && (r = read(fd, buf + n, sizeof(buf) - 1 - n)) > 0)
		n += (size_t)r;
	close(fd);
	buf[n] = '\0';
	return buf;
}

/*
 * ksvc iomem: root sees the RAM range with the kernel's code inside it,
 * and the UART's window;
 * a user sees the same lines with zero addresses.
 */
static void iomem(void)
{
	const char *text = get_all("/proc/iomem");

	CHECK(strstr(text, "40000000-4fffffff : System RAM\n") != NULL, "no RAM line in /proc/iomem:\n%s", text);
	const char *code = strstr(text, " : Kernel code\n");
	CHECK(code && code - text >= 20 && !strncmp(code - 20, "\n  ", 3),
	      "the kernel's code is not nested under the RAM:\n%s", text);
	CHECK(strstr(text, "09000000-09000fff : ") != NULL, "no UART window in /proc/iomem:\n%s", text);
	CHECK(get_all("/proc/ioports")[0] == '\0', "/proc/ioports is not empty");

	pid_t pid = fork();
	if (pid == 0) {
		if (setuid(1000))
			_exit(3);
		const char *user = get_all("/proc/iomem");
		_exit(strstr(user, "00000000-00000000 : System RAM\n") && !strstr(user, "40000000") ? 0 : 1);
	}
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a user sees addresses in /proc/iomem");
}

static void mount_proc(void)
{
	mkdir("/proc", 0555);
	if (access("/proc/self", F_OK) && mount("proc", "/proc", "proc", 0, NULL))
		CHECK(0, "mount /proc: %s", strerror(errno));
}

int main(int argc, char **argv)
{
	mount_proc();
	if (argc > 2 && !strcmp(argv[1], "taint")) {
		taint(argv[2]);
	} else if (argc > 1 && !strcmp(argv[1], "iomem")) {
		iomem();
	} else if (argc > 1 && !strcmp(argv[1], "lockup")) {
		lockup();
	} else if (argc > 2 && !strcmp(argv[1], "hung-task")) {
		hung_task(argv[2]);
	} else {
		printf("ksvc: FAILED: no part \"%s\"\n", argc > 1 ? argv[1] : "");
		return 2;
	}
	if (!failures)
		printf("ksvc %s: passed\n", argv[1]);
	return failures ? 1 : 0;
}
