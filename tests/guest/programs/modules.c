/*
 * Loadable modules from user space (starts as root, the test modules in
 * /lib/modules): finit_module with arguments, the module's proc line and
 * sysfs files, a second module through init_module that uses the first's
 * export, the refusals (already loaded, in use, unknown symbols, a CRC
 * mismatch, a wrong version magic, bad flags, a truncated file, no
 * privilege), removal; and a module placed beyond branch reach of the
 * kernel, which calls it through veneers.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                             \
	do {                                         \
		if (!(cond)) {                       \
			printf("modules: FAILED: "); \
			printf(__VA_ARGS__);         \
			printf("\n");                \
			failures++;                  \
		}                                    \
	} while (0)

static long err_of(long r)
{
	return r == -1 ? -errno : r;
}

static long finit(const char *name, const char *args, int flags)
{
	char path[64];
	int fd;
	long r;

	snprintf(path, sizeof(path), "/lib/modules/%s.ko", name);
	fd = open(path, O_RDONLY);
	if (fd < 0)
		return -1000 - errno;
	r = err_of(syscall(SYS_finit_module, fd, args, flags));
	close(fd);
	return r;
}

/* init_module over the file's bytes, cut to len when len >= 0. */
static long init_mem(const char *name, const char *args, long len)
{
	static char image[1 << 20];
	char path[64];
	int fd;
	long n;

	snprintf(path, sizeof(path), "/lib/modules/%s.ko", name);
	fd = open(path, O_RDONLY);
	if (fd < 0)
		return -1000 - errno;
	n = read(fd, image, sizeof(image));
	close(fd);
	if (len >= 0 && len < n)
		n = len;
	return err_of(syscall(SYS_init_module, image, n, args));
}

static long delete(const char *name, int flags)
{
	return err_of(syscall(SYS_delete_module, name, flags));
}

static int read_file(const char *path, char *buf, size_t size)
{
	int fd = open(path, O_RDONLY);
	ssize_t n;

	if (fd < 0)
		return -1;
	n = read(fd, buf, size - 1);
	close(fd);
	if (n < 0)
		return -1;
	buf[n] = '\0';
	return (int)n;
}

/* The module's line of /proc/modules, or "" when it is not listed. */
static const char *proc_line(const char *name)
{
	static char buf[4096];
	static char line[256];
	size_t len = strlen(name);

	line[0] = '\0';
	if (read_file("/proc/modules", buf, sizeof(buf)) < 0)
		return line;
	for (char *p = strtok(buf, "\n"); p; p = strtok(NULL, "\n")) {
		if (!strncmp(p, name, len) && p[len] == ' ') {
			snprintf(line, sizeof(line), "%s", p);
			break;
		}
	}
	return line;
}

static void check_file(const char *path, const char *want)
{
	char buf[256];

	CHECK(read_file(path, buf, sizeof(buf)) >= 0 && !strcmp(buf, want), "%s: '%s', want '%s'",
	      path, buf, want);
}

static int in_proc_kallsyms(const char *needle)
{
	static char buf[1 << 16];
	int fd = open("/proc/kallsyms", O_RDONLY);
	int found = 0;
	ssize_t n;
	size_t keep = 0;

	/* Read in pieces; a line split between two pieces is kept for the next. */
	while (fd >= 0 && (n = read(fd, buf + keep, sizeof(buf) - 1 - keep)) > 0) {
		char *nl;

		buf[keep + n] = '\0';
		if (strstr(buf, needle))
			found = 1;
		nl = strrchr(buf, '\n');
		keep = nl ? strlen(nl + 1) : 0;
		memmove(buf, nl ? nl + 1 : buf, keep);
	}
	if (fd >= 0)
		close(fd);
	return found;
}

static void load_and_use(void)
{
	const char *line;
	long r;

	r = finit("modtest_base", "count=4 greeting=\"hi there\" verbose", 0);
	CHECK(r == 0, "finit_module modtest_base: %ld", r);
	line = proc_line("modtest_base");
	CHECK(strstr(line, " 0 - Live 0x") != NULL && !strchr(line, '('), "proc line '%s'", line);
	check_file("/sys/module/modtest_base/initstate", "live\n");
	check_file("/sys/module/modtest_base/refcnt", "0\n");
	check_file("/sys/module/modtest_base/initsize", "0\n");
	check_file("/sys/module/modtest_base/parameters/count", "4\n");
	check_file("/sys/module/modtest_base/parameters/greeting", "hi there\n");
	CHECK(access("/sys/module/modtest_base/parameters/verbose", F_OK) != 0,
	      "a parameter without mode has a file");
	CHECK(in_proc_kallsyms(" T modtest_base_add\t[modtest_base]"),
	      "the exported function is not listed in /proc/kallsyms");

	/* A parameter file with a write bit sets the value. */
	int fd = open("/sys/module/modtest_base/parameters/count", O_WRONLY);
	CHECK(fd >= 0 && write(fd, "7\n", 2) == 2, "write count: %d", errno);
	if (fd >= 0)
		close(fd);
	check_file("/sys/module/modtest_base/parameters/count", "7\n");

	r = finit("modtest_base", "", 0);
	CHECK(r == -EEXIST, "second load: %ld", r);

	r = init_mem("modtest_user", "", -1);
	CHECK(r == 0, "init_module modtest_user: %ld", r);
	line = proc_line("modtest_base");
	CHECK(strstr(line, " 1 modtest_user, Live") != NULL, "provider's line '%s'", line);
	CHECK(access("/sys/module/modtest_base/holders/modtest_user", F_OK) == 0,
	      "no holder link");

	r = delete("modtest_base", 0);
	CHECK(r == -EWOULDBLOCK, "removing a used module: %ld", r);
	r = delete("modtest_base", O_TRUNC);
	CHECK(r == -EWOULDBLOCK, "forced removal of a used module: %ld", r);
	r = delete("modtest_user", 0);
	CHECK(r == 0, "delete modtest_user: %ld", r);
	r = delete("modtest_base", 0);
	CHECK(r == 0, "delete modtest_base: %ld", r);
	CHECK(proc_line("modtest_base")[0] == '\0', "still listed after removal");
	CHECK(access("/sys/module/modtest_base", F_OK) != 0, "directory left after removal");
	r = delete("modtest_base", 0);
	CHECK(r == -ENOENT, "removing an absent module: %ld", r);
}

static void refusals(void)
{
	long r;

	r = finit("modtest_unknown", "", 0);
	CHECK(r == -ENOENT, "unknown symbols: %ld", r);
	r = finit("modtest_badcrc", "", 0);
	CHECK(r == -EINVAL, "CRC mismatch: %ld", r);
	r = finit("modtest_badmagic", "", 0);
	CHECK(r == -ENOEXEC, "version magic: %ld", r);
	r = finit("modtest_base", "", 4);
	CHECK(r == -EINVAL, "unknown flag: %ld", r);
	r = init_mem("modtest_base", "", 51);
	CHECK(r == -ENOEXEC, "51 bytes: %ld", r);
	r = init_mem("modtest_base", "", 4000);
	CHECK(r == -ENOEXEC, "a truncated file: %ld", r);
	r = finit("modtest_base", "count=x", 0);
	CHECK(r == -EINVAL, "a bad parameter value: %ld", r);
	CHECK(proc_line("modtest_base")[0] == '\0', "a refused module is listed");

	/* The version-magic refusal loads once the magic is ignored, tainted F. */
	r = finit("modtest_badmagic", "", 2);
	CHECK(r == 0, "ignoring the magic: %ld", r);
	CHECK(strstr(proc_line("modtest_badmagic"), " Live 0x") &&
	      strstr(proc_line("modtest_badmagic"), " (F)"), "forced line '%s'",
	      proc_line("modtest_badmagic"));
	check_file("/sys/module/modtest_badmagic/taint", "F\n");
	r = delete("modtest_badmagic", 0);
	CHECK(r == -EBUSY, "a module without cleanup: %ld", r);

	pid_t pid = fork();
	if (pid == 0) {
		if (setuid(1000) != 0)
			_exit(2);
		_exit(finit("modtest_base", "", 0) == -EPERM && delete("modtest_badmagic", 0) == -EPERM
			      ? 0 : 1);
	}
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "unprivileged: status %#x", status);
}

static void beyond_reach(void)
{
	unsigned long addr = 0;
	const char *line;
	long r;

	r = finit("modtest_big", "", 0);
	CHECK(r == 0, "modtest_big: %ld", r);
	r = finit("modtest_base", "", 0);
	CHECK(r == 0, "modtest_base after the window is full: %ld", r);
	r = finit("modtest_user", "", 0);
	CHECK(r == 0, "modtest_user after the window is full: %ld", r);
	line = proc_line("modtest_user");
	CHECK(line[0] && sscanf(strstr(line, "0x"), "%lx", &addr) == 1 &&
	      (addr < 0xbf000000 || addr >= 0xbfe00000), "modtest_user placed at %#lx (%s; %s)",
	      addr, proc_line("modtest_big"), proc_line("modtest_base"));
	CHECK(delete("modtest_user", 0) == 0 && delete("modtest_base", 0) == 0 &&
	      delete("modtest_big", 0) == 0, "removal");
}

int main(int argc, char **argv)
{
	mkdir("/proc", 0555);
	if (mount("proc", "/proc", "proc", 0, NULL) && errno != EBUSY)
		printf("%s: FAILED: mount proc: %d\n", argv[0], errno);
	mkdir("/sys", 0555);
	if (mount("sysfs", "/sys", "sysfs", 0, NULL) && errno != EBUSY)
		printf("%s: FAILED: mount sysfs: %d\n", argv[0], errno);
	beyond_reach(); /* first, while the module window is empty */
	load_and_use();
	refusals();
	if (failures)
		return 1;
	printf("modules: passed\n");
	return 0;
}
