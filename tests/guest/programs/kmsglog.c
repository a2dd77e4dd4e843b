/*
 * The kernel log from user space: /dev/kmsg records, writes, seeks, poll
 * and the EPIPE of a reader that was overrun; the syslog actions and their
 * permissions; /proc/kmsg; the page-frame files; and busybox dmesg over
 * the log. Each part runs as a program of its own (kmsglog PART), starting
 * as root; the node is made as /tdev/kmsg (major 1, minor 11), writable
 * for everyone so that the kernel's own checks are what refuses.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/klog.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("kmsglog: FAILED: ");   \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			fflush(stdout);                \
			failures++;                    \
		}                                      \
	} while (0)

static char buf[256 * 1024];

static long sys_log(int type, char *b, int len)
{
	long r = syscall(SYS_syslog, type, b, len);

	return r < 0 ? -errno : r;
}

static int kmsg_open(int flags)
{
	mkdir("/tdev", 0755);
	if (mknod("/tdev/kmsg", S_IFCHR | 0666, makedev(1, 11)) && errno != EEXIST)
		CHECK(0, "mknod: %s", strerror(errno));
	int fd = open("/tdev/kmsg", flags);
	return fd < 0 ? -errno : fd;
}

/* One record "pri,seq,usec,flag;text\n": its fields, or 0 when malformed. */
static int parse_record(const char *r, unsigned *pri, unsigned long long *seq, char *flag,
			const char **text)
{
	unsigned long long usec;
	int n = 0;

	if (sscanf(r, "%u,%llu,%llu,%c;%n", pri, seq, &usec, flag, &n) != 4 || !n)
		return 0;
	*text = r + n;
	return 1;
}

/* Reads records until one holds want; its priority, or -1. */
static int find_record(int fd, const char *want, unsigned long long *seq_out)
{
	for (;;) {
		ssize_t n = read(fd, buf, sizeof(buf) - 1);
		unsigned pri;
		unsigned long long seq;
		char flag;
		const char *text;

		if (n <= 0)
			return -1;
		buf[n] = 0;
		if (parse_record(buf, &pri, &seq, &flag, &text) && !strncmp(text, want, strlen(want))) {
			if (seq_out)
				*seq_out = seq;
			return (int)pri;
		}
	}
}

/* Reading the whole log: one well-formed record per read, sequence numbers in steps of one. */
static void kmsg_records(void)
{
	int fd = kmsg_open(O_RDONLY | O_NONBLOCK);
	unsigned long long prev = 0, seq;
	unsigned pri;
	char flag;
	const char *text;
	int count = 0, seen_banner = 0, seen_crng = 0;
	ssize_t n;

	CHECK(fd >= 0, "open /dev/kmsg: %d", fd);
	while ((n = read(fd, buf, sizeof(buf) - 1)) > 0) {
		buf[n] = 0;
		CHECK(buf[n - 1] == '\n', "a record without its newline");
		if (!parse_record(buf, &pri, &seq, &flag, &text)) {
			CHECK(0, "a malformed record \"%s\"", buf);
			break;
		}
		CHECK(count == 0 || seq == prev + 1, "sequence %llu after %llu", seq, prev);
		CHECK(pri < 8, "a kernel record of priority %u", pri);
		CHECK(strchr("-c", flag), "flag %c", flag);
		if (!strncmp(text, "Norva version ", 14))
			seen_banner = 1;
		if (!strcmp(text, "random: crng init done\n") && pri == 5)
			seen_crng = 1;
		prev = seq;
		count++;
	}
	CHECK(n == -1 && errno == EAGAIN, "the end of the log: %zd %s", n, strerror(errno));
	CHECK(count > 20 && seen_banner && seen_crng, "%d records, banner %d, crng %d", count,
	      seen_banner, seen_crng);

	/* Control bytes and backslashes are escaped; a short buffer loses the record. */
	int w = kmsg_open(O_WRONLY);
	CHECK(lseek(fd, 0, SEEK_END) == 0, "SEEK_END");
	CHECK(write(w, "<14>tab\there\\x\n", 15) == 15, "write an escaped line");
	CHECK(write(w, "<14>short-read-victim\n", 22) == 22, "write");
	CHECK(write(w, "<14>after-victim\n", 17) == 17, "write");
	CHECK(find_record(fd, "tab\\x09here\\x5cx\n", NULL) == 14, "the escaped record");
	CHECK(read(fd, buf, 5) == -1 && errno == EINVAL, "a 5-byte read of a record");
	CHECK(find_record(fd, "after-victim", NULL) == 14, "the record after the short read");

	/* Seeks: only offset 0, to the first record, the clear position or the end. */
	CHECK(lseek(fd, 1, SEEK_SET) == -1 && errno == ESPIPE, "a non-zero offset");
	CHECK(lseek(fd, 0, SEEK_CUR) == -1 && errno == EINVAL, "SEEK_CUR");
	CHECK(lseek(fd, 0, SEEK_SET) == 0, "SEEK_SET");
	n = read(fd, buf, sizeof(buf) - 1);
	buf[n > 0 ? n : 0] = 0;
	CHECK(parse_record(buf, &pri, &seq, &flag, &text) && seq == 0,
	      "SEEK_SET reads the first record: \"%.40s\"", buf);
	CHECK(lseek(fd, 0, SEEK_DATA) == 0 && read(fd, buf, sizeof(buf)) > 0,
	      "SEEK_DATA without a clear reads the first record");
	close(w);
	close(fd);
}

/* User lines: "<N>" gives level and facility, facility 0 stays user, anything else is text. */
static void kmsg_writes(void)
{
	static const struct {
		const char *line, *text;
		int pri;
	} table[] = {
		{"<14>hello-from-user\n", "hello-from-user", 14},
		{"<0>zero-prefix\n", "zero-prefix", 8},
		{"<3>kernel-facility-not-taken\n", "kernel-facility-not-taken", 11},
		{"<190>local7-info\n", "local7-info", 190},
		{"<x>not-a-number\n", "<x>not-a-number", 12},
		{"<14 >space-inside\n", "<14 >space-inside", 12},
		{"no-prefix\n", "no-prefix", 12},
	};
	int fd = kmsg_open(O_RDWR | O_NONBLOCK);
	static char big[993];

	CHECK(fd >= 0, "open /dev/kmsg: %d", fd);
	CHECK(lseek(fd, 0, SEEK_END) == 0, "SEEK_END");
	for (unsigned i = 0; i < sizeof(table) / sizeof(table[0]); i++) {
		size_t len = strlen(table[i].line);
		int pri;

		CHECK(write(fd, table[i].line, len) == (ssize_t)len, "write %s", table[i].line);
		pri = find_record(fd, table[i].text, NULL);
		CHECK(pri == table[i].pri, "\"%s\" logged with priority %d, want %d", table[i].text,
		      pri, table[i].pri);
	}
	memset(big, 'a', sizeof(big));
	CHECK(write(fd, big, 992) == 992, "a 992-byte write");
	CHECK(write(fd, big, 993) == -1 && errno == EINVAL, "a 993-byte write");

	/* The user's line reaches the syslog reading as well. */
	long n = sys_log(3, buf, sizeof(buf) - 1);
	buf[n > 0 ? n : 0] = 0;
	CHECK(strstr(buf, "<14>[") && strstr(buf, "] hello-from-user\n"), "syslog lacks the line");
	close(fd);
}

/*
 * Overrunning a reader: with writes "on" (no rate limit), enough lines to
 * wrap the 128 KiB ring make its next read fail once with EPIPE and poll
 * report the loss; the read after goes on from the oldest record.
 */
static void kmsg_overrun(void)
{
	int r = kmsg_open(O_RDONLY | O_NONBLOCK), w = kmsg_open(O_WRONLY);
	char line[900];
	unsigned long long first = 0, seq;
	unsigned pri;
	char flag;
	const char *text;
	ssize_t n;

	CHECK(r >= 0 && w >= 0, "open /dev/kmsg");
	n = read(r, buf, sizeof(buf) - 1);
	buf[n > 0 ? n : 0] = 0;
	CHECK(parse_record(buf, &pri, &first, &flag, &text), "the first record");
	memset(line, 'x', sizeof(line));
	for (int i = 0; i < 200; i++) {
		int len = snprintf(line, 20, "<15>fill %03d ", i);
		line[len] = 'x';
		line[sizeof(line) - 1] = '\n';
		CHECK(write(w, line, sizeof(line)) == sizeof(line), "fill write %d", i);
	}

	struct pollfd p = {r, POLLIN | POLLPRI, 0};
	CHECK(poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLPRI | POLLIN)) ==
				      (POLLERR | POLLPRI | POLLIN),
	      "poll after the overrun: %#x", p.revents);
	CHECK(read(r, buf, sizeof(buf)) == -1 && errno == EPIPE, "read after the overrun: %s",
	      strerror(errno));
	n = read(r, buf, sizeof(buf) - 1);
	buf[n > 0 ? n : 0] = 0;
	CHECK(parse_record(buf, &pri, &seq, &flag, &text) && seq > first + 1,
	      "the read after EPIPE: seq %llu, first %llu", seq, first);
	CHECK(sys_log(10, NULL, 0) == 131072, "the ring is 128 KiB: %ld", sys_log(10, NULL, 0));
	close(r);
	close(w);
}

static void syslog_actions(void)
{
	long n, all;
	char part[8];

	CHECK(sys_log(10, NULL, 0) > 0, "size of the buffer");
	all = sys_log(3, buf, sizeof(buf) - 1);
	CHECK(all > 0, "read all: %ld", all);
	buf[all > 0 ? all : 0] = 0;
	CHECK(!strncmp(buf, "<", 1) && strstr(buf, "]") && strstr(buf, "<5>[") &&
		      strstr(buf, "] random: crng init done\n"),
	      "read all lacks the records");
	CHECK(sys_log(3, buf, 10) <= 10, "read all keeps to the buffer");
	CHECK(sys_log(3, NULL, 10) == -EINVAL && sys_log(3, buf, -1) == -EINVAL,
	      "read all without a buffer");
	CHECK(sys_log(3, (char *)16, 100) == -EFAULT, "read all into a bad buffer");

	/* The destructive read: a part of a record, then the rest of it. */
	CHECK(sys_log(9, NULL, 0) > 0, "unread bytes");
	n = sys_log(2, part, 3);
	CHECK(n == 3 && part[0] == '<', "a 3-byte read: %ld", n);
	n = sys_log(2, buf, sizeof(buf) - 1);
	buf[n > 0 ? n : 0] = 0;
	CHECK(n > 0 && strchr(buf, '\n') && buf[0] != '<', "the rest of the record: \"%.20s\"", buf);
	while (sys_log(9, NULL, 0) > 0)
		sys_log(2, buf, sizeof(buf));
	CHECK(sys_log(9, NULL, 0) == 0, "all read");
	CHECK(sys_log(2, NULL, 1) == -EINVAL && sys_log(2, buf, 0) == 0, "read argument checks");

	/* Clear: read all returns only what was logged after it. */
	CHECK(sys_log(5, NULL, 0) == 0, "clear");
	CHECK(sys_log(3, buf, sizeof(buf)) == 0, "read all after clear");
	int w = kmsg_open(O_WRONLY);
	CHECK(write(w, "<14>after-clear\n", 16) == 16, "write");
	close(w);
	n = sys_log(4, buf, sizeof(buf) - 1);
	buf[n > 0 ? n : 0] = 0;
	CHECK(n > 0 && strstr(buf, "] after-clear\n"), "read and clear");
	CHECK(sys_log(3, buf, sizeof(buf)) == 0, "read all after read and clear");

	/* The console level, and console off and on around it. */
	static const struct {
		int type, len;
		long want;
	} table[] = {
		{8, 0, -EINVAL}, {8, 9, -EINVAL}, {8, 5, 0}, {6, 0, 0}, {7, 0, 0},
		{0, 0, 0}, {1, 0, 0}, {11, 0, -EINVAL}, {-1, 0, -EINVAL},
	};
	for (unsigned i = 0; i < sizeof(table) / sizeof(table[0]); i++)
		CHECK(sys_log(table[i].type, NULL, table[i].len) == table[i].want,
		      "action %d (%d): %ld", table[i].type, table[i].len,
		      sys_log(table[i].type, NULL, table[i].len));
	char level[32] = "";
	int fd = open("/proc/sys/kernel/printk", O_RDONLY);
	CHECK(fd >= 0 && read(fd, level, sizeof(level)) > 0 && !strncmp(level, "5\t4\t1\t7", 7),
	      "console level after 8 (5), 6, 7: \"%s\"", level);
	close(fd);
	CHECK(sys_log(8, NULL, 7) == 0, "console level 7");
}

/* With dmesg_restrict (the default) a user reads nothing, but may still write. */
static void syslog_user(void)
{
	int w;

	CHECK(setuid(1000) == 0, "setuid");
	CHECK(sys_log(3, buf, 100) == -EPERM, "read all");
	CHECK(sys_log(10, NULL, 0) == -EPERM, "size of the buffer");
	CHECK(sys_log(5, NULL, 0) == -EPERM, "clear");
	CHECK(sys_log(8, NULL, 7) == -EPERM, "console level");
	CHECK(kmsg_open(O_RDONLY) == -EPERM, "open /dev/kmsg for reading");
	w = kmsg_open(O_WRONLY);
	CHECK(w >= 0 && write(w, "<14>from-a-user\n", 16) == 16, "write as a user");
	close(w);
	CHECK(open("/proc/kmsg", O_RDONLY) == -1 && errno == EACCES, "/proc/kmsg for a user");
}

/* The proc file: EAGAIN when drained, and poll wakes for a new record. */
static void proc_kmsg(void)
{
	int fd = open("/proc/kmsg", O_RDONLY | O_NONBLOCK), w = kmsg_open(O_WRONLY);
	struct pollfd p = {fd, POLLIN | POLLRDNORM, 0};
	ssize_t n;
	pid_t child;

	CHECK(fd >= 0, "open /proc/kmsg: %s", strerror(errno));
	while (read(fd, buf, sizeof(buf)) > 0)
		;
	CHECK(read(fd, buf, sizeof(buf)) == -1 && errno == EAGAIN, "a drained read");
	CHECK(poll(&p, 1, 0) == 0, "poll of a drained log: %#x", p.revents);

	child = fork();
	if (child == 0) {
		usleep(200000);
		if (write(w, "<14>wake-the-reader\n", 20) != 20)
			_exit(1);
		_exit(0);
	}
	CHECK(poll(&p, 1, 5000) == 1 && p.revents == (POLLIN | POLLRDNORM),
	      "poll after a record: %#x", p.revents);
	n = read(fd, buf, sizeof(buf) - 1);
	buf[n > 0 ? n : 0] = 0;
	CHECK(n > 0 && !strncmp(buf, "<14>[", 5) && strstr(buf, "] wake-the-reader\n"),
	      "the new record: \"%s\"", buf);
	waitpid(child, NULL, 0);
	close(fd);
	close(w);
}

/* Whole 8-byte entries per page frame; a frame without a descriptor has only bit 20. */
static void page_files(void)
{
	int flags = open("/proc/kpageflags", O_RDONLY), count = open("/proc/kpagecount", O_RDONLY);
	uint64_t v[2];
	/* RAM of the virt board starts at 1 GiB; the case gives it 256 MiB. */
	const off_t ram = 0x40000, end = 0x40000 + 0x10000;

	CHECK(flags >= 0 && count >= 0, "open the page files: %s", strerror(errno));
	CHECK(pread(flags, v, 8, 0) == 8 && v[0] == 1ULL << 20, "frame 0 flags %#llx",
	      (unsigned long long)v[0]);
	CHECK(pread(count, v, 8, 0) == 8 && v[0] == 0, "frame 0 count");
	CHECK(pread(flags, v, 16, ram * 8) == 16 && !(v[0] & (1ULL << 20)) &&
		      !(v[1] & (1ULL << 20)),
	      "RAM frames have descriptors: %#llx", (unsigned long long)v[0]);
	CHECK(pread(flags, v, 12, ram * 8) == -1 && errno == EINVAL, "a 12-byte read");
	CHECK(pread(flags, v, 8, ram * 8 + 4) == -1 && errno == EINVAL, "a read at 4");
	CHECK(pread(flags, v, 8, end * 8) == 0, "a read at the end");
	CHECK(pread(flags, v, 16, end * 8 - 8) == 8, "a read across the end");
	close(flags);
	close(count);
}

/* busybox dmesg prints the boot log through syslog. */
static void busybox_dmesg(void)
{
	int pipefd[2];
	pid_t child;
	size_t len = 0;
	ssize_t n;

	CHECK(pipe(pipefd) == 0, "pipe");
	child = fork();
	if (child == 0) {
		dup2(pipefd[1], 1);
		close(pipefd[0]);
		execl("/bin/busybox", "dmesg", (char *)NULL);
		fprintf(stderr, "kmsglog: FAILED: exec busybox: %s\n", strerror(errno));
		_exit(127);
	}
	close(pipefd[1]);
	while ((n = read(pipefd[0], buf + len, sizeof(buf) - 1 - len)) > 0)
		len += n;
	buf[len] = 0;
	int status;
	waitpid(child, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "dmesg status %#x", status);
	CHECK(!strncmp(buf, "[    0.000000] Booting Norva", 28) ||
		      !strncmp(buf, "[    0.000000] Norva version", 28),
	      "dmesg starts \"%.40s\"", buf);
	CHECK(strstr(buf, "] random: crng init done\n") && strstr(buf, "] Run /init as init process\n"),
	      "dmesg lacks boot lines");
}

static void mount_proc(void)
{
	mkdir("/proc", 0555);
	if (access("/proc/self", F_OK) && mount("proc", "/proc", "proc", 0, NULL))
		CHECK(0, "mount /proc: %s", strerror(errno));
}

static const struct {
	const char *name;
	void (*fn)(void);
} parts[] = {
	{"records", kmsg_records}, {"writes", kmsg_writes}, {"overrun", kmsg_overrun},
	{"syslog", syslog_actions}, {"syslog-user", syslog_user}, {"proc-kmsg", proc_kmsg},
	{"pages", page_files}, {"dmesg", busybox_dmesg},
};

int main(int argc, char **argv)
{
	umask(0);
	mount_proc();
	for (unsigned i = 0; argc > 1 && i < sizeof(parts) / sizeof(parts[0]); i++) {
		if (strcmp(argv[1], parts[i].name))
			continue;
		parts[i].fn();
		if (!failures)
			printf("kmsglog %s: passed\n", parts[i].name);
		return failures ? 1 : 0;
	}
	printf("kmsglog: FAILED: no part \"%s\"\n", argc > 1 ? argv[1] : "");
	return 2;
}
