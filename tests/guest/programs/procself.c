/*
 * The per-process and system files of /proc as a program sees them. Each
 * part runs as a program of its own (procself PART):
 *   self     re-executes itself through /proc/self/exe with a known
 *            argument list and environment, then checks its own stat,
 *            statm, status, cmdline, environ, comm, limits, maps, smaps,
 *            fd, fdinfo, cwd, exe, root, mem, pagemap, auxv, map_files,
 *            syscall, children, attr and OOM files against what it knows
 *            of itself;
 *   ptrace   a non-root reader is refused another user's sensitive files;
 *   hidepid  the hidepid= and gid= options as a non-root reader meets them;
 *   system   prints the system-wide files for the case to check;
 *   sysctl   reads and writes /proc/sys entries.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("procself: FAILED: ");  \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			fflush(stdout);                \
			failures++;                    \
		}                                      \
	} while (0)

/* The whole file into buf (NUL-terminated); its length, or -errno. */
static ssize_t slurp(const char *path, char *buf, size_t size)
{
	size_t len = 0;
	ssize_t n;
	int fd = open(path, O_RDONLY);

	if (fd < 0)
		return -errno;
	while (len < size - 1 && (n = read(fd, buf + len, size - 1 - len)) > 0)
		len += (size_t)n;
	if (n < 0)
		len = 0;
	buf[len] = '\0';
	close(fd);
	return n < 0 ? -errno : (ssize_t)len;
}

/* Prints every line of a file with the file's name in front. */
static void show(const char *path)
{
	static char buf[65536];
	char *line, *save;
	ssize_t n = slurp(path, buf, sizeof(buf));

	if (n < 0) {
		printf("procself: FAILED: read %s: %s\n", path, strerror((int)-n));
		failures++;
		return;
	}
	for (line = strtok_r(buf, "\n", &save); line; line = strtok_r(NULL, "\n", &save))
		printf("procself: %s: %s\n", path, line);
	fflush(stdout);
}

/* The line of a file that starts with key, copied into out. */
static int find_line(const char *text, const char *key, char *out, size_t size)
{
	const char *p = text;
	size_t klen = strlen(key);

	while (p && *p) {
		const char *end = strchr(p, '\n');
		size_t len = end ? (size_t)(end - p) : strlen(p);

		if (len >= klen && !memcmp(p, key, klen)) {
			if (len >= size)
				len = size - 1;
			memcpy(out, p, len);
			out[len] = '\0';
			return 1;
		}
		p = end ? end + 1 : NULL;
	}
	return 0;
}

/* Whether the listing of dir has an entry called name. */
static int listed(const char *dir, const char *name)
{
	DIR *d = opendir(dir);
	struct dirent *de;
	int seen = 0;

	while (d && (de = readdir(d)))
		seen |= !strcmp(de->d_name, name);
	if (d)
		closedir(d);
	return seen;
}

static void mount_proc(void)
{
	mkdir("/proc", 0555);
	if (mount("proc", "/proc", "proc", 0, NULL) != 0 && errno != EBUSY)
		printf("procself: FAILED: mount: %s\n", strerror(errno));
}

static char stack_var[64] = "procself: a known value in the data segment";

static void part_self(int argc, char **argv)
{
	static char buf[65536];
	char want[256], line[512], link[256];
	const char expect_cmdline[] = "/bin/procself\0self\0stage two\0x";
	const char expect_env[] = "PROCSELF=1\0TERM=dumb";
	struct rlimit rl = { 100, 200 };
	int pid = getpid(), ppid = getppid(), fd, wfd;
	ssize_t n;
	char *map;

	/* The argument list and environment are what the re-execution passed. */
	n = slurp("/proc/self/cmdline", buf, sizeof(buf));
	CHECK(n == (ssize_t)sizeof(expect_cmdline) && !memcmp(buf, expect_cmdline, (size_t)n),
	      "cmdline has %zd bytes", n);
	n = slurp("/proc/self/environ", buf, sizeof(buf));
	CHECK(n == (ssize_t)sizeof(expect_env) && !memcmp(buf, expect_env, (size_t)n),
	      "environ has %zd bytes", n);

	/* stat: the PID, the name (a program run through the link is "exe"), the state, the parent. */
	snprintf(want, sizeof(want), "%d (exe) R %d ", pid, ppid);
	slurp("/proc/self/stat", buf, sizeof(buf));
	CHECK(!strncmp(buf, want, strlen(want)), "stat begins '%.40s'", buf);
	{
		int fields = 1;

		for (char *p = buf; *p; p++)
			fields += *p == ' ';
		CHECK(fields == 52, "stat has %d fields", fields);
	}
	slurp("/proc/self/statm", buf, sizeof(buf));
	{
		unsigned long v[7];

		CHECK(sscanf(buf, "%lu %lu %lu %lu %lu %lu %lu", &v[0], &v[1], &v[2], &v[3], &v[4],
			     &v[5], &v[6]) == 7 && v[0] > 0 && v[1] <= v[0],
		      "statm '%s'", buf);
	}
	slurp("/proc/self/status", buf, sizeof(buf));
	snprintf(want, sizeof(want), "Pid:\t%d", pid);
	CHECK(find_line(buf, want, line, sizeof(line)) && !strcmp(line, want), "status Pid");
	snprintf(want, sizeof(want), "PPid:\t%d", ppid);
	CHECK(find_line(buf, "PPid:", line, sizeof(line)) && !strcmp(line, want), "status PPid");
	CHECK(find_line(buf, "Name:", line, sizeof(line)) && !strcmp(line, "Name:\texe"),
	      "status Name");

	/* comm: read, renamed, a 20-byte name cut to 15. */
	slurp("/proc/self/comm", buf, sizeof(buf));
	CHECK(!strcmp(buf, "exe\n"), "comm '%s'", buf);
	fd = open("/proc/self/comm", O_WRONLY);
	n = write(fd, "abcdefghijklmnopqrst", 20);
	close(fd);
	CHECK(n == 20, "comm write gave %zd", n);
	slurp("/proc/self/comm", buf, sizeof(buf));
	CHECK(!strcmp(buf, "abcdefghijklmno\n"), "comm after write '%s'", buf);
	prctl(PR_SET_NAME, "procself");

	/* limits: a limit the program set, and the unit-less priority rows. */
	setrlimit(RLIMIT_NOFILE, &rl);
	show("/proc/self/limits");

	/* Links: exe, cwd after chdir, root. */
	chdir("/bin");
	n = readlink("/proc/self/cwd", link, sizeof(link) - 1);
	link[n > 0 ? n : 0] = '\0';
	CHECK(!strcmp(link, "/bin"), "cwd -> '%s'", link);
	n = readlink("/proc/self/exe", link, sizeof(link) - 1);
	link[n > 0 ? n : 0] = '\0';
	CHECK(!strcmp(link, "/bin/procself"), "exe -> '%s'", link);
	{
		/* A forked child runs the same program: its own exe link says so. */
		pid_t child = fork();
		int status;

		if (child == 0) {
			n = readlink("/proc/self/exe", link, sizeof(link) - 1);
			link[n > 0 ? n : 0] = '\0';
			_exit(strcmp(link, "/bin/procself") != 0);
		}
		waitpid(child, &status, 0);
		CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a forked child's exe link");
	}
	n = readlink("/proc/self/root", link, sizeof(link) - 1);
	link[n > 0 ? n : 0] = '\0';
	CHECK(!strcmp(link, "/"), "root -> '%s'", link);
	chdir("/");

	/* maps: a mapping the program made, named gaps, the gate page last. */
	map = mmap((void *)0x50000000, 3 * 4096, PROT_READ | PROT_WRITE,
		   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
	CHECK(map == (char *)0x50000000, "mmap at 0x50000000");
	map[0] = 1;
	map[4096] = 2;
	{
		unsigned long brk0 = (unsigned long)syscall(SYS_brk, 0);

		CHECK((unsigned long)syscall(SYS_brk, brk0 + 8192) == brk0 + 8192, "brk");
	}
	slurp("/proc/self/maps", buf, sizeof(buf));
	snprintf(want, sizeof(want), "%08lx-%08lx rw-p 00000000 00:00 0 ",
		 (unsigned long)map, (unsigned long)map + 3 * 4096);
	CHECK(find_line(buf, want, line, sizeof(line)), "maps has no line for the mapping");
	show("/proc/self/maps");

	/* smaps: the mapping's size and the two pages touched. */
	slurp("/proc/self/smaps", buf, sizeof(buf));
	{
		char *p = strstr(buf, want);

		CHECK(p != NULL, "smaps has no block for the mapping");
		if (p) {
			CHECK(find_line(p, "Size:", line, sizeof(line)) &&
				      !strcmp(line, "Size:                 12 kB"),
			      "smaps Size '%s'", line);
			CHECK(find_line(p, "Rss:", line, sizeof(line)) &&
				      !strcmp(line, "Rss:                   8 kB"),
			      "smaps Rss '%s'", line);
			CHECK(find_line(p, "Private_Dirty:", line, sizeof(line)) &&
				      !strcmp(line, "Private_Dirty:         8 kB"),
			      "smaps Private_Dirty '%s'", line);
			CHECK(find_line(p, "VmFlags:", line, sizeof(line)) &&
				      !strcmp(line, "VmFlags: rd wr mr mw me ac "),
			      "smaps VmFlags '%s'", line);
		}
	}
	slurp("/proc/self/smaps_rollup", buf, sizeof(buf));
	CHECK(strstr(buf, "[rollup]\n") && strstr(buf, "\nRss:"), "smaps_rollup '%.80s'", buf);

	/* pagemap: the touched page is present, the untouched one is not. */
	fd = open("/proc/self/pagemap", O_RDONLY);
	{
		uint64_t e[3];

		n = pread(fd, e, sizeof(e), (off_t)((unsigned long)map / 4096) * 8);
		CHECK(n == 24 && (e[0] >> 63) == 1 && (e[1] >> 63) == 1 && e[2] == 0,
		      "pagemap entries %zd %llx %llx %llx", n, (unsigned long long)e[0],
		      (unsigned long long)e[1], (unsigned long long)e[2]);
		n = pread(fd, e, 4, 0);
		CHECK(n < 0 && errno == EINVAL, "pagemap 4-byte read gave %zd", n);
	}
	close(fd);

	/* mem: the program's own data read back through its address. */
	fd = open("/proc/self/mem", O_RDWR);
	n = pread(fd, line, strlen(stack_var), (off_t)(uintptr_t)stack_var);
	CHECK(n == (ssize_t)strlen(stack_var) && !memcmp(line, stack_var, (size_t)n),
	      "mem read gave %zd", n);
	n = pwrite(fd, "PROCSELF", 8, (off_t)(uintptr_t)stack_var);
	CHECK(n == 8 && !memcmp(stack_var, "PROCSELF", 8), "mem write gave %zd", n);
	n = pread(fd, line, 16, 0x1000);
	CHECK(n < 0 && errno == EIO, "mem read of an unmapped page gave %zd", n);
	close(fd);

	/* auxv: pairs ending with type 0, holding the page size. */
	n = slurp("/proc/self/auxv", buf, sizeof(buf));
	{
		unsigned long *v = (unsigned long *)buf;
		int pagesz = 0;

		CHECK(n > 0 && n % 8 == 0 && v[n / 4 - 2] == 0, "auxv of %zd bytes", n);
		for (long i = 0; i + 1 < n / 4; i += 2)
			pagesz |= v[i] == 6 && v[i + 1] == 4096;
		CHECK(pagesz, "auxv without AT_PAGESZ");
	}

	/* fd and fdinfo: a descriptor the program opened, with its position and flags. */
	fd = open("/proc/version", O_RDONLY);
	wfd = open("/tmpfile", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
	read(fd, line, 5);
	snprintf(want, sizeof(want), "/proc/self/fd/%d", fd);
	n = readlink(want, link, sizeof(link) - 1);
	link[n > 0 ? n : 0] = '\0';
	CHECK(!strcmp(link, "/proc/version"), "fd link -> '%s'", link);
	{
		struct stat st;

		snprintf(want, sizeof(want), "/proc/self/fd/%d", wfd);
		CHECK(lstat(want, &st) == 0 && (st.st_mode & 07777) == 0300, "write-only fd mode %o",
		      st.st_mode & 07777);
	}
	/* Shown under fixed names: the descriptor numbers depend on what the runner left open. */
	snprintf(want, sizeof(want), "/proc/self/fdinfo/%d", fd);
	slurp(want, buf, sizeof(buf));
	printf("procself: fdinfo of the read-only descriptor:\n%s", buf);
	snprintf(want, sizeof(want), "/proc/self/fdinfo/%d", wfd);
	slurp(want, buf, sizeof(buf));
	printf("procself: fdinfo of the close-on-exec descriptor:\n%s", buf);
	{
		DIR *d = opendir("/proc/self/fd");
		struct dirent *de;
		int seen = 0;

		while (d && (de = readdir(d)))
			seen += atoi(de->d_name) == fd && de->d_type == DT_LNK;
		if (d)
			closedir(d);
		CHECK(seen == 1, "fd listing shows descriptor %d %d times", fd, seen);
	}
	CHECK(open("/proc/self/fd/007", O_RDONLY) < 0 && errno == ENOENT, "fd name 007 found");
	close(wfd);
	unlink("/tmpfile");
	close(fd);

	/* map_files: a file mapping the program made, named by its bounds, leads to the file. */
	fd = open("/bin/procself", O_RDONLY);
	map = mmap((void *)0x51000000, 4096, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
	close(fd);
	CHECK(map == (char *)0x51000000, "file mmap at 0x51000000");
	n = readlink("/proc/self/map_files/51000000-51001000", link, sizeof(link) - 1);
	link[n > 0 ? n : 0] = '\0';
	CHECK(!strcmp(link, "/bin/procself"), "map_files link -> '%s'", link);
	CHECK(readlink("/proc/self/map_files/051000000-51001000", link, sizeof(link)) < 0 &&
		      errno == ENOENT,
	      "map_files name with a leading zero found");
	CHECK(readlink("/proc/self/map_files/50000000-50003000", link, sizeof(link)) < 0 &&
		      errno == ENOENT,
	      "map_files entry for an anonymous mapping");
	munmap(map, 4096);

	/*
	 * syscall: the reading call itself, with its descriptor, buffer and
	 * count; the number is the one recorded for tracers, so not checked.
	 */
	fd = open("/proc/self/syscall", O_RDONLY);
	n = read(fd, line, sizeof(line) - 1);
	line[n > 0 ? n : 0] = '\0';
	{
		long nr;
		unsigned long a[8];
		int got = sscanf(line, "%ld 0x%lx 0x%lx 0x%lx 0x%lx 0x%lx 0x%lx 0x%lx 0x%lx", &nr,
				 &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7]);

		CHECK(got == 9 && a[0] == (unsigned long)fd && a[1] == (unsigned long)line &&
			      a[2] == sizeof(line) - 1,
		      "syscall '%s'", line);
	}
	close(fd);

	/* children: a child the program forked, by its PID and a space. */
	{
		pid_t child = fork();

		if (child == 0) {
			pause();
			_exit(0);
		}
		snprintf(want, sizeof(want), "/proc/self/task/%d/children", getpid());
		slurp(want, buf, sizeof(buf));
		snprintf(line, sizeof(line), "%d ", child);
		CHECK(!strcmp(buf, line), "children '%s'", buf);
		kill(child, SIGKILL);
		waitpid(child, NULL, 0);
		slurp(want, buf, sizeof(buf));
		CHECK(buf[0] == '\0', "children after the wait '%s'", buf);
	}

	/* attr: the six names; no security module keeps them, so reads and writes give EINVAL. */
	{
		const char *names[] = { "current", "prev", "exec", "fscreate", "keycreate", "sockcreate" };

		for (unsigned int i = 0; i < 6; i++)
			CHECK(listed("/proc/self/attr", names[i]), "attr has no %s", names[i]);
		CHECK(slurp("/proc/self/attr/current", buf, sizeof(buf)) == -EINVAL,
		      "attr/current read without a module");
		fd = open("/proc/self/attr/current", O_WRONLY);
		n = write(fd, "x", 1);
		CHECK(fd >= 0 && n < 0 && errno == EINVAL, "attr/current write gave %zd", n);
		n = pwrite(fd, "x", 1, 1);
		CHECK(n < 0 && errno == EINVAL, "attr/current write at 1 gave %zd", n);
		close(fd);
		fd = open("/proc/1/attr/current", O_WRONLY);
		n = write(fd, "x", 1);
		CHECK(fd >= 0 && n < 0 && errno == EPERM, "another's attr/current write gave %zd", n);
		close(fd);
	}

	/* oom_adj and oom_score_adj. */
	fd = open("/proc/self/oom_adj", O_WRONLY);
	n = write(fd, "-17", 3);
	close(fd);
	slurp("/proc/self/oom_score_adj", buf, sizeof(buf));
	CHECK(n == 3 && !strcmp(buf, "-1000\n"), "oom_adj -17 gave oom_score_adj '%s'", buf);
	fd = open("/proc/self/oom_score_adj", O_WRONLY);
	n = write(fd, "1001", 4);
	CHECK(n < 0 && errno == EINVAL, "oom_score_adj 1001 gave %zd", n);
	n = write(fd, "500", 3);
	close(fd);
	slurp("/proc/self/oom_adj", buf, sizeof(buf));
	CHECK(!strcmp(buf, "8\n"), "oom_adj after 500 '%s'", buf);

	/* coredump_filter keeps nine bits. */
	fd = open("/proc/self/coredump_filter", O_WRONLY);
	write(fd, "0x233", 5);
	close(fd);
	slurp("/proc/self/coredump_filter", buf, sizeof(buf));
	CHECK(!strcmp(buf, "00000033\n"), "coredump_filter '%s'", buf);

	/* The thread directory of the program's only thread. */
	snprintf(want, sizeof(want), "/proc/self/task/%d/stat", pid);
	slurp(want, buf, sizeof(buf));
	snprintf(line, sizeof(line), "%d (procself) R", pid);
	CHECK(!strncmp(buf, line, strlen(line)), "task stat '%.30s'", buf);
	show("/proc/self/io");
	(void)argc;
	(void)argv;
}

/* A child of user 2000 that waits to be killed, once it has its identity. */
static pid_t spawn_other_user(void)
{
	int pipefd[2];
	char c;
	pid_t pid;

	pipe(pipefd);
	pid = fork();
	if (pid == 0) {
		setresuid(2000, 2000, 2000);
		/* A change of identity makes a process undumpable (its files root's): undo it. */
		prctl(PR_SET_DUMPABLE, 1);
		write(pipefd[1], "x", 1);
		pause();
		_exit(0);
	}
	read(pipefd[0], &c, 1);
	close(pipefd[0]);
	close(pipefd[1]);
	return pid;
}

/* Another user's process: its sensitive files refuse a non-root reader. */
static void part_ptrace(void)
{
	char path[64], buf[256];
	pid_t target, reader;
	int status;

	target = spawn_other_user();
	reader = fork();
	if (reader == 0) {
		int fd;
		ssize_t n;

		setresgid(1000, 1000, 1000);
		setresuid(1000, 1000, 1000);
		prctl(PR_SET_DUMPABLE, 1);
		snprintf(path, sizeof(path), "/proc/%d/environ", target);
		fd = open(path, O_RDONLY);
		CHECK(fd < 0 && errno == EACCES, "environ of another user opened (%d %s)", fd,
		      strerror(errno));
		snprintf(path, sizeof(path), "/proc/%d/mem", target);
		fd = open(path, O_RDONLY);
		CHECK(fd < 0 && errno == EACCES, "mem of another user opened");
		snprintf(path, sizeof(path), "/proc/%d/maps", target);
		fd = open(path, O_RDONLY);
		CHECK(fd < 0 && errno == EACCES, "maps of another user opened");
		snprintf(path, sizeof(path), "/proc/%d/cwd", target);
		n = readlink(path, buf, sizeof(buf));
		CHECK(n < 0 && errno == EACCES, "cwd of another user read (%zd)", n);
		snprintf(path, sizeof(path), "/proc/%d/fd", target);
		CHECK(opendir(path) == NULL && errno == EACCES, "fd of another user listed");
		snprintf(path, sizeof(path), "/proc/%d/status", target);
		CHECK(slurp(path, buf, sizeof(buf)) > 0, "status of another user refused");
		CHECK(slurp("/proc/self/environ", buf, sizeof(buf)) >= 0, "own environ refused");
		/* Undumpable again: its own files belong to root and the owner is refused. */
		prctl(PR_SET_DUMPABLE, 0);
		CHECK(open("/proc/self/environ", O_RDONLY) < 0 && errno == EACCES,
		      "undumpable process read its environ");
		printf("procself: ptrace: %s\n", failures ? "FAILED" : "refused");
		fflush(stdout);
		_exit(failures != 0);
	}
	waitpid(reader, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "reader failed");
	kill(target, SIGKILL);
	waitpid(target, &status, 0);
}


/*
 * A second mount shares the first's options: another user's directory is
 * closed (hidepid=1) or gone (hidepid=2), except to the gid= group, and
 * the reader's own directory stays whole.
 */
static void part_hidepid(void)
{
	static const struct {
		const char *opts;
		gid_t group;	/* the reader's supplementary group */
		int visible;	/* another's directory listed and found */
		int err;	/* opening its status: 0 or the error */
	} cases[] = {
		{ "hidepid=0", 1000, 1, 0 },
		{ "hidepid=1", 1000, 1, EPERM },
		{ "hidepid=2", 1000, 0, ENOENT },
		{ "hidepid=2,gid=77", 77, 1, 0 },
		{ "hidepid=2,gid=77", 78, 0, ENOENT },
	};
	char path[64], name[16], buf[256];
	pid_t target;
	int status;

	mkdir("/proc2", 0555);
	target = spawn_other_user();
	snprintf(name, sizeof(name), "%d", target);
	for (unsigned int i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		pid_t reader;

		CHECK(mount("proc", "/proc2", "proc", 0, cases[i].opts) == 0, "mount %s: %s",
		      cases[i].opts, strerror(errno));
		reader = fork();
		if (reader == 0) {
			struct stat st;
			ssize_t n;
			int seen;

			setgroups(1, &cases[i].group);
			setresgid(1000, 1000, 1000);
			setresuid(1000, 1000, 1000);
			prctl(PR_SET_DUMPABLE, 1);
			seen = listed("/proc2", name);
			snprintf(path, sizeof(path), "/proc2/%d", target);
			CHECK(seen == cases[i].visible && (stat(path, &st) == 0) == cases[i].visible,
			      "%s: another's directory listed %d", cases[i].opts, seen);
			snprintf(path, sizeof(path), "/proc2/%d/status", target);
			n = slurp(path, buf, sizeof(buf));
			CHECK(cases[i].err ? n == -cases[i].err : n > 0, "%s: status gave %zd",
			      cases[i].opts, n);
			snprintf(path, sizeof(path), "/proc2/%d/status", getpid());
			CHECK(slurp(path, buf, sizeof(buf)) > 0, "%s: own status refused", cases[i].opts);
			_exit(failures != 0);
		}
		waitpid(reader, &status, 0);
		CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "%s: reader failed",
		      cases[i].opts);
		umount("/proc2");
	}
	/* The options belong to the namespace's proc: put the defaults back. */
	mount("proc", "/proc2", "proc", 0, "hidepid=0,gid=0");
	umount("/proc2");
	kill(target, SIGKILL);
	waitpid(target, &status, 0);
}

static void part_system(void)
{
	static const char *const files[] = {
		"/proc/meminfo", "/proc/cpuinfo", "/proc/uptime", "/proc/loadavg",
		"/proc/stat", "/proc/version", "/proc/filesystems", "/proc/interrupts",
		"/proc/devices", "/proc/cmdline", "/proc/swaps", "/proc/softirqs",
		"/proc/cpu/alignment", "/proc/irq/default_smp_affinity",
	};

	for (unsigned int i = 0; i < sizeof(files) / sizeof(files[0]); i++)
		show(files[i]);
}

static ssize_t write_file(const char *path, const char *text)
{
	int fd = open(path, O_WRONLY);
	ssize_t n;

	if (fd < 0)
		return -errno;
	n = write(fd, text, strlen(text));
	if (n < 0)
		n = -errno;
	close(fd);
	return n;
}

static void part_sysctl(void)
{
	char buf[256];
	struct utsname u;
	ssize_t n;

	show("/proc/sys/kernel/ostype");
	show("/proc/sys/kernel/osrelease");
	show("/proc/sys/kernel/pid_max");
	/* The host name round trip, and the name the system call reports. */
	n = write_file("/proc/sys/kernel/hostname", "procself-host\n");
	CHECK(n == 14, "hostname write gave %zd", n);
	uname(&u);
	CHECK(!strcmp(u.nodename, "procself-host"), "uname nodename '%s'", u.nodename);
	slurp("/proc/sys/kernel/hostname", buf, sizeof(buf));
	CHECK(!strcmp(buf, "procself-host\n"), "hostname reads '%s'", buf);
	/* Out of range: refused, the value kept. */
	n = write_file("/proc/sys/kernel/pid_max", "1\n");
	CHECK(n == -EINVAL, "pid_max 1 gave %zd", n);
	slurp("/proc/sys/kernel/pid_max", buf, sizeof(buf));
	CHECK(!strcmp(buf, "32768\n"), "pid_max after the refusal '%s'", buf);
	n = write_file("/proc/sys/kernel/pid_max", "4096\n");
	slurp("/proc/sys/kernel/pid_max", buf, sizeof(buf));
	CHECK(n == 5 && !strcmp(buf, "4096\n"), "pid_max 4096 gave %zd, reads '%s'", n, buf);
	write_file("/proc/sys/kernel/pid_max", "32768\n");
	/* A read-only entry refuses writers at open, root included. */
	n = write_file("/proc/sys/kernel/ostype", "x");
	CHECK(n == -EACCES, "ostype write gave %zd", n);
	CHECK(chmod("/proc/sys/kernel/hostname", 0666) < 0 && errno == EPERM, "chmod allowed");
	CHECK(open("/proc/sys/kernel/nosuch", O_RDONLY) < 0 && errno == ENOENT, "nosuch found");
	{
		DIR *d = opendir("/proc/sys");
		struct dirent *de;
		char names[256] = "";

		while (d && (de = readdir(d))) {
			strcat(names, " ");
			strcat(names, de->d_name);
		}
		if (d)
			closedir(d);
		printf("procself: ls /proc/sys:%s\n", names);
	}
}

int main(int argc, char **argv)
{
	const char *part = argc > 1 ? argv[1] : "";

	mount_proc();
	if (!strcmp(part, "self") && argc == 2) {
		char *args[] = { "/bin/procself", "self", "stage two", "x", NULL };
		char *env[] = { "PROCSELF=1", "TERM=dumb", NULL };

		/* An applet's way back to its own program. */
		execve("/proc/self/exe", args, env);
		printf("procself: FAILED: exec /proc/self/exe: %s\n", strerror(errno));
		return 1;
	}
	if (!strcmp(part, "self"))
		part_self(argc, argv);
	else if (!strcmp(part, "ptrace"))
		part_ptrace();
	else if (!strcmp(part, "hidepid"))
		part_hidepid();
	else if (!strcmp(part, "system"))
		part_system();
	else if (!strcmp(part, "sysctl"))
		part_sysctl();
	else
		CHECK(0, "unknown part '%s'", part);
	printf("procself: %s: %s\n", part, failures ? "FAILED" : "ok");
	return failures != 0;
}
