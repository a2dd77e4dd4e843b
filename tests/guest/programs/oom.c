/*
 * The OOM killer from user space, on a machine without swap: a hog that
 * allocates and touches memory past what the machine has is killed by
 * SIGKILL, while a larger process with oom_score_adj -1000 and a smaller
 * bystander survive; /proc/PID/oom_score ranks them as the badness rules
 * say, and the machine goes on (this program reports afterwards).
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("oom: FAILED: ");       \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			failures++;                    \
		}                                      \
	} while (0)

#define MIB (1024 * 1024)

static int write_file(const char *path, const char *text)
{
	int fd = open(path, O_WRONLY);
	int ret;

	if (fd < 0)
		return -errno;
	ret = write(fd, text, strlen(text)) < 0 ? -errno : 0;
	close(fd);
	return ret;
}

static long read_long(const char *path)
{
	char buf[64] = "";
	int fd = open(path, O_RDONLY);
	ssize_t n;

	if (fd < 0)
		return -1;
	n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	return n > 0 ? strtol(buf, NULL, 10) : -1;
}

static long proc_long(pid_t pid, const char *file)
{
	char path[64];

	snprintf(path, sizeof(path), "/proc/%d/%s", pid, file);
	return read_long(path);
}

static int set_adj(pid_t pid, const char *adj)
{
	char path[64];

	snprintf(path, sizeof(path), "/proc/%d/oom_score_adj", pid);
	return write_file(path, adj);
}

/* A value of /proc/vmstat, or -1. */
static long vmstat(const char *name)
{
	static char buf[16384];
	size_t len = strlen(name);
	int fd = open("/proc/vmstat", O_RDONLY);
	ssize_t n;

	if (fd < 0)
		return -1;
	size_t got = 0;
	while (got < sizeof(buf) - 1 && (n = read(fd, buf + got, sizeof(buf) - 1 - got)) > 0)
		got += (size_t)n;
	close(fd);
	if (!got)
		return -1;
	buf[got] = 0;
	for (char *line = buf; line && *line; line = strchr(line, '\n') ? strchr(line, '\n') + 1 : NULL)
		if (!strncmp(line, name, len) && line[len] == ' ')
			return strtol(line + len + 1, NULL, 10);
	return -1;
}

/* Touches mib MiB, tells the parent through fd, and waits to be killed. */
static void hold_memory(int mib, int fd)
{
	char *p = mmap(NULL, (size_t)mib * MIB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
		       -1, 0);

	if (p == MAP_FAILED)
		_exit(2);
	for (size_t off = 0; off < (size_t)mib * MIB; off += 4096)
		p[off] = 1;
	write(fd, "r", 1);
	for (;;)
		pause();
}

/*
 * Touches memory until something stops it: one mapping larger than the
 * machine, exempt from the overcommit estimate, so that the pages run out
 * at a fault and not at mmap.
 */
static void hog(void)
{
	size_t size = 512u << 20;
	char *p = mmap(NULL, size, PROT_READ | PROT_WRITE,
		       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);

	if (p == MAP_FAILED)
		_exit(2);
	for (size_t off = 0; off < size; off += 4096)
		p[off] = 1;
	_exit(3);
}

static pid_t start_holder(int mib, const char *adj)
{
	int fds[2];
	char c;
	pid_t pid;

	if (pipe(fds))
		return -1;
	pid = fork();
	if (pid == 0) {
		close(fds[0]);
		if (set_adj(getpid(), adj))
			_exit(3);
		hold_memory(mib, fds[1]);
	}
	close(fds[1]);
	if (pid > 0 && read(fds[0], &c, 1) != 1)
		pid = -1;
	close(fds[0]);
	return pid;
}

int main(void)
{
	mkdir("/proc", 0555);
	if (mount("proc", "/proc", "proc", 0, NULL) != 0 && errno != EBUSY)
		printf("oom: FAILED: mount /proc: %s\n", strerror(errno));

	long kills_before = vmstat("oom_kill");
	pid_t protected_pid, bystander, hog_pid;
	long score_protected, score_bystander, score_self;
	int status;

	/* This process, the reporter, must not be picked. */
	CHECK(set_adj(getpid(), "-1000") == 0, "oom_score_adj -1000: %s", strerror(errno));
	CHECK(proc_long(getpid(), "oom_score_adj") == -1000, "oom_score_adj reads %ld",
	      proc_long(getpid(), "oom_score_adj"));
	score_self = proc_long(getpid(), "oom_score");
	CHECK(score_self == 0, "oom_score of a -1000 process is %ld, not 0", score_self);
	CHECK(set_adj(getpid(), "-1001") == -EINVAL, "oom_score_adj -1001 accepted");
	CHECK(set_adj(getpid(), "1001") == -EINVAL, "oom_score_adj 1001 accepted");

	/* The largest process, protected; and a small bystander at adj 0. */
	protected_pid = start_holder(40, "-1000");
	bystander = start_holder(4, "0");
	CHECK(protected_pid > 0 && bystander > 0, "holders did not start");

	score_protected = proc_long(protected_pid, "oom_score");
	score_bystander = proc_long(bystander, "oom_score");
	CHECK(score_protected == 0, "the protected holder scores %ld", score_protected);
	/* 4 MiB of a 128 MiB machine is about 31 thousandths; at least the pages it touched. */
	CHECK(score_bystander >= 25 && score_bystander <= 60, "the bystander scores %ld",
	      score_bystander);
	/* Raising the adjustment by 500 adds half of memory to the score. */
	CHECK(set_adj(bystander, "500") == 0, "bystander adj 500");
	CHECK(proc_long(bystander, "oom_score") >= score_bystander + 480,
	      "adj 500 scores %ld (adj 0: %ld)", proc_long(bystander, "oom_score"), score_bystander);
	CHECK(set_adj(bystander, "0") == 0, "bystander adj 0");

	printf("oom: starting the hog\n");
	fflush(stdout);
	hog_pid = fork();
	if (hog_pid == 0) {
		set_adj(getpid(), "0");
		hog();
	}
	CHECK(hog_pid > 0, "fork: %s", strerror(errno));
	CHECK(waitpid(hog_pid, &status, 0) == hog_pid, "waitpid: %s", strerror(errno));
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the hog ended with status 0x%x",
	      status);

	/* The others were not chosen. */
	CHECK(kill(protected_pid, 0) == 0, "the protected holder is gone");
	CHECK(kill(bystander, 0) == 0, "the bystander is gone");
	/* The counter is checked where /proc/vmstat exists. */
	CHECK(kills_before < 0 || vmstat("oom_kill") == kills_before + 1, "oom_kill %ld, was %ld",
	      vmstat("oom_kill"), kills_before);

	kill(protected_pid, SIGKILL);
	kill(bystander, SIGKILL);
	waitpid(protected_pid, &status, 0);
	waitpid(bystander, &status, 0);

	/* The memory came back: a fresh 32 MiB fits without another kill. */
	pid_t again = start_holder(32, "0");
	CHECK(again > 0, "32 MiB after the kill did not fit");
	if (again > 0) {
		kill(again, SIGKILL);
		waitpid(again, &status, 0);
	}
	CHECK(kills_before < 0 || vmstat("oom_kill") == kills_before + 1, "another kill happened");

	printf(failures ? "oom: %d failures\n" : "oom: passed\n", failures);
	return failures != 0;
}
