/*
 * The dentry and inode caches give memory back under pressure. Walking
 * sysfs and /proc/sys fills both caches with entries nobody holds; a hog
 * then allocates past what the machine has (it is OOM-killed in the end,
 * having driven reclaim through every priority), and afterwards the
 * unused dentries and inodes are mostly gone and the shrinkers were asked
 * (slabs_scanned grew). Files made on tmpfs are pinned by the file system
 * itself and stay.
 */
#include <dirent.h>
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

#define CHECK(cond, ...)                                    \
	do {                                                \
		if (!(cond)) {                              \
			printf("reclaim_caches: FAILED: "); \
			printf(__VA_ARGS__);                \
			printf("\n");                       \
			failures++;                         \
		}                                           \
	} while (0)

static int read_text(const char *path, char *buf, size_t size)
{
	int fd = open(path, O_RDONLY);
	ssize_t n;

	if (fd < 0)
		return -1;
	size_t got = 0;
	while (got < size - 1 && (n = read(fd, buf + got, size - 1 - got)) > 0)
		got += (size_t)n;
	close(fd);
	buf[got] = 0;
	return got ? 0 : -1;
}

/* The first two numbers of a state file: in use and unused. */
static void read_state(const char *path, long *nr, long *unused)
{
	char buf[256];

	*nr = *unused = -1;
	if (!read_text(path, buf, sizeof(buf)))
		sscanf(buf, "%ld %ld", nr, unused);
}

static long vmstat(const char *name)
{
	static char buf[16384];
	size_t len = strlen(name);

	if (read_text("/proc/vmstat", buf, sizeof(buf)))
		return -1;
	for (char *line = buf; line; line = strchr(line, '\n')) {
		if (*line == '\n')
			line++;
		if (!strncmp(line, name, len) && line[len] == ' ')
			return strtol(line + len + 1, NULL, 10);
	}
	return -1;
}

/* lstat of every entry below path: each one leaves a dentry and an inode cached. */
static long walk(const char *path, int depth)
{
	DIR *d = opendir(path);
	struct dirent *e;
	long seen = 0;

	if (!d)
		return 0;
	while ((e = readdir(d))) {
		char child[512];
		struct stat st;

		if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
			continue;
		snprintf(child, sizeof(child), "%s/%s", path, e->d_name);
		if (lstat(child, &st))
			continue;
		seen++;
		if (S_ISDIR(st.st_mode) && depth < 12)
			seen += walk(child, depth + 1);
	}
	closedir(d);
	return seen;
}

/* The pid of the kernel thread named comm, or -1. */
static int find_thread(const char *comm)
{
	DIR *d = opendir("/proc");
	struct dirent *e;
	int found = -1;

	while (d && (e = readdir(d)) && found < 0) {
		char path[64], name[32];
		int pid = atoi(e->d_name);

		if (pid <= 0)
			continue;
		snprintf(path, sizeof(path), "/proc/%d/comm", pid);
		if (!read_text(path, name, sizeof(name)) && !strncmp(name, comm, strlen(comm)) &&
		    name[strlen(comm)] == '\n')
			found = pid;
	}
	if (d)
		closedir(d);
	return found;
}

/* Times the task went to sleep by itself (voluntary context switches). */
static long sleeps(int pid)
{
	char path[64], buf[2048], *p;

	snprintf(path, sizeof(path), "/proc/%d/status", pid);
	if (read_text(path, buf, sizeof(buf)) || !(p = strstr(buf, "\nvoluntary_ctxt_switches:")))
		return -1;
	return strtol(p + strlen("\nvoluntary_ctxt_switches:"), NULL, 10);
}

static void hog(void)
{
	size_t size = 512u << 20;
	int fd = open("/proc/self/oom_score_adj", O_WRONLY);
	char *p;

	if (fd >= 0) {
		write(fd, "1000", 4);
		close(fd);
	}
	/* Larger than the machine and exempt from the overcommit estimate: faults run out. */
	p = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
		 -1, 0);
	if (p == MAP_FAILED)
		_exit(2);
	for (size_t off = 0; off < size; off += 4096)
		p[off] = 1;
	_exit(3);
}

int main(void)
{
	long d_nr, d_unused, i_nr, i_unused, entries, scanned;
	long d_nr2, d_unused2, i_nr2, i_unused2;
	int fd, status;
	pid_t pid;

	mkdir("/proc", 0555);
	mkdir("/sys", 0555);
	mkdir("/tmp", 01777);
	if (mount("proc", "/proc", "proc", 0, NULL) && errno != EBUSY)
		CHECK(0, "mount /proc: %s", strerror(errno));
	if (mount("sysfs", "/sys", "sysfs", 0, NULL) && errno != EBUSY)
		CHECK(0, "mount /sys: %s", strerror(errno));
	if (mount("tmpfs", "/tmp", "tmpfs", 0, NULL) && errno != EBUSY)
		CHECK(0, "mount /tmp: %s", strerror(errno));
	fd = open("/proc/self/oom_score_adj", O_WRONLY);
	CHECK(fd >= 0 && write(fd, "-1000", 5) == 5, "oom_score_adj -1000");
	close(fd);

	/* Files on tmpfs: their dentries live as long as the files. */
	for (int i = 0; i < 500; i++) {
		char name[64];

		snprintf(name, sizeof(name), "/tmp/f%d", i);
		fd = open(name, O_CREAT | O_WRONLY, 0644);
		if (fd >= 0) {
			write(fd, name, strlen(name));
			close(fd);
		}
	}

	int kswapd = find_thread("kswapd0");
	CHECK(kswapd > 0, "no kswapd0 thread");
	CHECK(find_thread("oom_reaper") > 0, "no oom_reaper thread");
	long kswapd_sleeps = sleeps(kswapd);

	entries = walk("/sys", 0) + walk("/proc/sys", 0);
	read_state("/proc/sys/fs/dentry-state", &d_nr, &d_unused);
	read_state("/proc/sys/fs/inode-state", &i_nr, &i_unused);
	scanned = vmstat("slabs_scanned");
	printf("reclaim_caches: %ld entries walked; dentries %ld (%ld unused), inodes %ld (%ld unused)\n",
	       entries, d_nr, d_unused, i_nr, i_unused);
	CHECK(entries > 500, "only %ld entries below /sys and /proc/sys", entries);
	CHECK(d_unused > 500, "only %ld unused dentries after the walk", d_unused);

	pid = fork();
	if (pid == 0)
		hog();
	CHECK(pid > 0, "fork: %s", strerror(errno));
	waitpid(pid, &status, 0);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the hog ended with 0x%x", status);

	/* Woken at the low watermark, kswapd0 reclaimed and slept again. */
	CHECK(sleeps(kswapd) > kswapd_sleeps, "kswapd0 slept %ld times before and %ld after",
	      kswapd_sleeps, sleeps(kswapd));

	read_state("/proc/sys/fs/dentry-state", &d_nr2, &d_unused2);
	read_state("/proc/sys/fs/inode-state", &i_nr2, &i_unused2);
	printf("reclaim_caches: after pressure: dentries %ld (%ld unused), inodes %ld (%ld unused)\n",
	       d_nr2, d_unused2, i_nr2, i_unused2);
	CHECK(d_unused2 * 4 < d_unused, "unused dentries %ld of %ld remain", d_unused2, d_unused);
	CHECK(d_nr - d_nr2 > (d_unused - d_unused2) / 2, "dentries %ld -> %ld: not freed", d_nr,
	      d_nr2);
	CHECK(i_nr2 < i_nr, "inodes %ld -> %ld", i_nr, i_nr2);
	/* The counter is checked where /proc/vmstat exists. */
	CHECK(scanned < 0 || vmstat("slabs_scanned") > scanned, "slabs_scanned did not grow (%ld)",
	      scanned);

	/* The tmpfs files are all still there. */
	int kept = 0;
	for (int i = 0; i < 500; i++) {
		char name[64];
		struct stat st;

		snprintf(name, sizeof(name), "/tmp/f%d", i);
		kept += stat(name, &st) == 0;
	}
	CHECK(kept == 500, "%d of 500 tmpfs files remain", kept);

	printf(failures ? "reclaim_caches: %d failures\n" : "reclaim_caches: passed\n", failures);
	return failures != 0;
}
