/*
 * The mount tables of a process: /proc/self/mounts, mountinfo and
 * mountstats with a bind mount of a subdirectory, a read-only bind,
 * shared and slave propagation, an escaped device name, a reader below a
 * chroot, and poll reporting a change of the table.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                 \
	do {                                             \
		if (!(cond)) {                           \
			printf("mountinfo: FAILED: ");   \
			printf(__VA_ARGS__);             \
			printf("\n");                    \
			failures++;                      \
		}                                        \
	} while (0)

static char text[16384];

static const char *slurp(const char *path)
{
	int fd = open(path, O_RDONLY);
	ssize_t n, got = 0;

	text[0] = 0;
	if (fd < 0)
		return text;
	/* Small reads, so that the table is produced in many pieces. */
	while (got < (ssize_t)sizeof(text) - 100 && (n = read(fd, text + got, 100)) > 0)
		got += n;
	text[got] = 0;
	close(fd);
	return text;
}

/* The line of the table that contains needle, copied into line; 0 if none. */
static int find_line(const char *table, const char *needle, char *line, size_t n)
{
	const char *p = strstr(table, needle);
	if (!p)
		return 0;
	while (p > table && p[-1] != '\n')
		p--;
	const char *e = strchr(p, '\n');
	size_t len = e ? (size_t)(e - p) : strlen(p);
	if (len >= n)
		len = n - 1;
	memcpy(line, p, len);
	line[len] = 0;
	return 1;
}

/* The mountinfo line of mount point dir: its IDs, root and fields after it. */
struct info {
	int id, parent, major, minor;
	char root[256], point[256], opts[256], optional[256], type[64], dev[64], sbopts[256];
};

static int parse_info(const char *table, const char *dir, struct info *in)
{
	char line[1024];

	for (const char *p = table; *p;) {
		const char *e = strchr(p, '\n');
		size_t len = e ? (size_t)(e - p) : strlen(p);
		if (len >= sizeof(line))
			len = sizeof(line) - 1;
		memcpy(line, p, len);
		line[len] = 0;
		p += len + (e != NULL);
		/* The mount point is the fifth field. */
		int consumed = 0;
		if (sscanf(line, "%d %d %d:%d %255s %255s %255s%n", &in->id, &in->parent, &in->major,
			   &in->minor, in->root, in->point, in->opts, &consumed) != 7 ||
		    strcmp(in->point, dir) != 0)
			continue;
		const char *rest = line + consumed;
		const char *sep = strstr(rest, " - ");
		if (!sep)
			return 0;
		size_t olen = (size_t)(sep - rest);
		memcpy(in->optional, rest, olen);
		in->optional[olen] = 0;
		in->sbopts[0] = 0;
		return sscanf(sep + 3, "%63s %63s %255s", in->type, in->dev, in->sbopts) >= 2;
	}
	return 0;
}

static void test_tables(void)
{
	char line[1024];
	struct info a, b, c, s;

	mkdir("/mi", 0755);
	mkdir("/mi/a", 0755);
	mkdir("/mi/b", 0755);
	mkdir("/mi/c", 0755);
	mkdir("/mi/s", 0755);
	CHECK(mount("my dev", "/mi/a", "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0, "mount: %s",
	      strerror(errno));
	mkdir("/mi/a/sub", 0755);
	/* A shared mount and a bind of its subdirectory: peers of one group. */
	CHECK(mount(NULL, "/mi/a", NULL, MS_SHARED, NULL) == 0, "make shared: %s", strerror(errno));
	CHECK(mount("/mi/a/sub", "/mi/b", NULL, MS_BIND, NULL) == 0, "bind: %s", strerror(errno));
	/* A read-only bind of the whole mount. */
	CHECK(mount("/mi/a", "/mi/c", NULL, MS_BIND, NULL) == 0, "bind: %s", strerror(errno));
	CHECK(mount(NULL, "/mi/c", NULL, MS_PRIVATE, NULL) == 0, "make private: %s", strerror(errno));
	CHECK(mount(NULL, "/mi/c", NULL, MS_REMOUNT | MS_BIND | MS_RDONLY, NULL) == 0,
	      "ro remount: %s", strerror(errno));
	/* A slave of the group. */
	CHECK(mount("/mi/a", "/mi/s", NULL, MS_BIND, NULL) == 0, "bind: %s", strerror(errno));
	CHECK(mount(NULL, "/mi/s", NULL, MS_SLAVE, NULL) == 0, "make slave: %s", strerror(errno));

	/* mounts: device (escaped), point, type, ro/rw, options, two zeros. */
	const char *m = slurp("/proc/self/mounts");
	CHECK(find_line(m, " /mi/a ", line, sizeof(line)) &&
	      strcmp(line, "my\\040dev /mi/a tmpfs rw,nosuid,nodev,relatime,size=1024k 0 0") == 0,
	      "mounts line of /mi/a: \"%s\"", line);
	CHECK(find_line(m, " /mi/c ", line, sizeof(line)) &&
	      strcmp(line, "my\\040dev /mi/c tmpfs ro,relatime,size=1024k 0 0") == 0,
	      "mounts line of /mi/c: \"%s\"", line);
	CHECK(find_line(m, " / ", line, sizeof(line)) && strstr(line, " / rootfs rw") &&
	      strcmp(line + strlen(line) - 4, " 0 0") == 0, "mounts line of /: \"%s\"", line);

	const char *mi = slurp("/proc/self/mountinfo");
	CHECK(parse_info(mi, "/mi/a", &a), "no mountinfo line of /mi/a");
	CHECK(parse_info(mi, "/mi/b", &b), "no mountinfo line of /mi/b");
	CHECK(parse_info(mi, "/mi/c", &c), "no mountinfo line of /mi/c");
	CHECK(parse_info(mi, "/mi/s", &s), "no mountinfo line of /mi/s");
	if (failures)
		return;
	int group;
	CHECK(strcmp(a.root, "/") == 0 && strcmp(b.root, "/sub") == 0, "roots %s %s", a.root, b.root);
	CHECK(a.major == b.major && a.minor == b.minor && a.major == 0 && a.minor > 0,
	      "devices %d:%d %d:%d", a.major, a.minor, b.major, b.minor);
	CHECK(a.id != b.id && b.id != c.id, "mount IDs %d %d %d", a.id, b.id, c.id);
	CHECK(strcmp(a.opts, "rw,nosuid,nodev,relatime") == 0, "mount options of a \"%s\"", a.opts);
	CHECK(sscanf(a.optional, " shared:%d", &group) == 1 && group > 0, "a optional \"%s\"",
	      a.optional);
	char want[64];
	snprintf(want, sizeof(want), " shared:%d", group);
	CHECK(strcmp(a.optional, want) == 0 && strcmp(b.optional, want) == 0,
	      "peers: \"%s\" \"%s\"", a.optional, b.optional);
	snprintf(want, sizeof(want), " master:%d", group);
	CHECK(strcmp(s.optional, want) == 0, "slave: \"%s\"", s.optional);
	CHECK(strcmp(c.optional, "") == 0, "private: \"%s\"", c.optional);
	/* The read-only bind: ro in the mount part, rw in the super-block part. */
	CHECK(strcmp(c.opts, "ro,relatime") == 0 && strcmp(c.sbopts, "rw,size=1024k") == 0,
	      "ro bind \"%s\" \"%s\"", c.opts, c.sbopts);
	CHECK(strcmp(a.type, "tmpfs") == 0 && strcmp(a.dev, "my\\040dev") == 0, "type %s dev %s",
	      a.type, a.dev);

	const char *ms = slurp("/proc/self/mountstats");
	CHECK(find_line(ms, " /mi/a ", line, sizeof(line)) &&
	      strcmp(line, "device my\\040dev mounted on /mi/a with fstype tmpfs") == 0,
	      "mountstats line: \"%s\"", line);
	/* /proc/mounts is the same table through the self link. */
	char link[64] = { 0 };
	CHECK(readlink("/proc/mounts", link, sizeof(link) - 1) > 0 && strcmp(link, "self/mounts") == 0,
	      "/proc/mounts link \"%s\"", link);
	CHECK(find_line(slurp("/proc/mounts"), " /mi/c ", line, sizeof(line)) && strstr(line, " ro,"),
	      "/proc/mounts line \"%s\"", line);
}

/* Below a chroot, only mounts under the new root appear, named from it. */
static void test_chroot(void)
{
	int status;
	mkdir("/mi/a/proc", 0755);
	CHECK(mount("proc", "/mi/a/proc", "proc", 0, NULL) == 0, "mount proc: %s", strerror(errno));
	pid_t pid = fork();
	if (pid == 0) {
		char line[1024];
		if (chroot("/mi/a") || chdir("/"))
			_exit(2);
		const char *m = slurp("/proc/self/mounts");
		int ok = find_line(m, "my\\040dev / tmpfs", line, sizeof(line)) &&
			 find_line(m, "proc /proc proc", line, sizeof(line)) &&
			 !strstr(m, "/mi/") && !strstr(m, " /sub ");
		if (!ok)
			printf("mountinfo: chroot table:\n%s", m);
		_exit(ok ? 0 : 1);
	}
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "chroot view (status %#x)", status);
	CHECK(umount("/mi/a/proc") == 0, "umount proc: %s", strerror(errno));
}

static void test_poll(void)
{
	int fd = open("/proc/self/mountinfo", O_RDONLY);
	struct pollfd p = { .fd = fd, .events = POLLPRI | POLLERR | POLLIN | POLLRDNORM };

	CHECK(poll(&p, 1, 0) == 1 && p.revents == (POLLIN | POLLRDNORM), "revents before %#x",
	      p.revents);
	CHECK(mount("none", "/mi/c", "tmpfs", 0, NULL) == 0, "mount: %s", strerror(errno));
	CHECK(poll(&p, 1, 0) == 1 && p.revents == (POLLIN | POLLRDNORM | POLLERR | POLLPRI),
	      "revents after a mount %#x", p.revents);
	CHECK(poll(&p, 1, 0) == 1 && p.revents == (POLLIN | POLLRDNORM), "revents again %#x",
	      p.revents);
	CHECK(umount("/mi/c") == 0, "umount: %s", strerror(errno));
	close(fd);
}

int main(void)
{
	/* Without a console, keep the test's descriptors off 0, 1 and 2. */
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) < 0 && open("/", O_RDONLY) != fd)
			break;
	setvbuf(stdout, NULL, _IONBF, 0);
	mkdir("/proc", 0555);
	if (access("/proc/self", F_OK) && mount("proc", "/proc", "proc", 0, NULL)) {
		printf("mountinfo: FAILED: mount proc: %s\n", strerror(errno));
		return 1;
	}
	test_tables();
	if (!failures)
		test_chroot();
	test_poll();
	if (failures) {
		printf("mountinfo: the table was:\n%s", slurp("/proc/self/mountinfo"));
		printf("mountinfo: %d checks failed\n", failures);
		return 1;
	}
	printf("mountinfo: passed\n");
	return 0;
}
