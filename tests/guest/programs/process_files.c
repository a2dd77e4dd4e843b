/*
 * The process layer's files (starts as root): /proc/execdomains names the
 * one execution domain, readable by all and by nobody writable;
 * /proc/sys/kernel/threads-max starts at one eighth of memory in 8 KiB
 * stacks, takes any value between 1 and 0x3fffffff and refuses others.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                   \
	do {                                               \
		if (!(cond)) {                             \
			printf("process_files: FAILED: "); \
			printf(__VA_ARGS__);               \
			printf("\n");                      \
			failures++;                        \
		}                                          \
	} while (0)

static int read_file(const char *path, char *buf, size_t size)
{
	int fd = open(path, O_RDONLY);
	ssize_t n;

	if (fd < 0)
		return -errno;
	n = read(fd, buf, size - 1);
	close(fd);
	if (n < 0)
		return -errno;
	buf[n] = 0;
	return (int)n;
}

/* The write's result: 0 or -errno. */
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

static const char threads_max[] = "/proc/sys/kernel/threads-max";

int main(void)
{
	char buf[128], old[32];
	struct stat st;
	struct sysinfo si;

	setvbuf(stdout, NULL, _IONBF, 0);
	mkdir("/proc", 0555);
	CHECK(mount("proc", "/proc", "proc", 0, NULL) == 0, "mounting proc: %s", strerror(errno));
	CHECK(read_file("/proc/execdomains", buf, sizeof(buf)) > 0 &&
		      strcmp(buf, "0-0\tNorva           \t[kernel]\n") == 0,
	      "execdomains: \"%s\"", buf);
	CHECK(stat("/proc/execdomains", &st) == 0 && (st.st_mode & 0777) == 0444, "execdomains mode 0%o",
	      st.st_mode & 0777);

	CHECK(read_file(threads_max, old, sizeof(old)) > 0, "threads-max unreadable");
	CHECK(sysinfo(&si) == 0, "sysinfo");
	unsigned long long expect = (unsigned long long)si.totalram * si.mem_unit / 65536;
	unsigned long long got = 0;
	sscanf(old, "%llu", &got);
	/* The pages counted at start-up, before the initial RAM disk was freed: at most a little less. */
	CHECK(got <= expect && got + 64 >= expect, "threads-max %llu for %llu bytes of RAM", got,
	      (unsigned long long)si.totalram * si.mem_unit);

	static const struct {
		const char *text;
		int result;
		const char *after;
	} writes[] = {
		{ "10\n", 0, "10\n" },
		{ "1\n", 0, "1\n" },
		{ "0\n", -EINVAL, "1\n" },
		{ "1073741824\n", -EINVAL, "1\n" },
		{ "1073741823\n", 0, "1073741823\n" },
	};
	for (size_t i = 0; i < sizeof(writes) / sizeof(writes[0]); i++) {
		int r = write_file(threads_max, writes[i].text);

		CHECK(r == writes[i].result, "writing %.*s: %d", (int)strlen(writes[i].text) - 1, writes[i].text, r);
		CHECK(read_file(threads_max, buf, sizeof(buf)) > 0 && strcmp(buf, writes[i].after) == 0,
		      "after writing %.*s: %s", (int)strlen(writes[i].text) - 1, writes[i].text, buf);
	}
	CHECK(write_file(threads_max, old) == 0, "restoring threads-max");

	if (!failures)
		printf("process_files: passed\n");
	return failures ? 1 : 0;
}
