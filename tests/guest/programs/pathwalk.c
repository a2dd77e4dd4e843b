/*
 * The path walk as a process sees it: getcwd (its size rule, a removed
 * working directory, one outside the root), ".." at a mount root and at
 * the process root after chroot, the 40-link limit and link loops, and the
 * permission checks: owner, group, supplementary groups and other bits in
 * that order, and what CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH allow.
 */
#define _GNU_SOURCE
#define CHECK_NAME "pathwalk"
#include "pseudofs.h"

#include <grp.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#define DIR "/tmp/pathwalk"

static ino_t ino_of(const char *path)
{
	struct stat st;
	return stat(path, &st) ? 0 : st.st_ino;
}

static dev_t dev_of(const char *path)
{
	struct stat st;
	return stat(path, &st) ? (dev_t)-1 : st.st_dev;
}

static int touch(const char *path, mode_t mode)
{
	int fd = open(path, O_WRONLY | O_CREAT, mode);
	if (fd < 0)
		return -errno;
	close(fd);
	return 0;
}

/* Runs fn in a child and reports its failures under what. */
static void in_child(const char *what, void (*fn)(void))
{
	fflush(stdout);
	pid_t pid = fork();
	if (pid == 0) {
		failures = 0;
		fn();
		_exit(failures != 0);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "%s: child status %#x", what, status);
}

static void test_getcwd(void)
{
	char buf[256];
	mkdir(DIR "/cwd", 0755);
	mkdir(DIR "/cwd/deep", 0755);
	CHECK(chdir(DIR "/cwd/deep") == 0, "chdir");
	const char *want = DIR "/cwd/deep";
	long len = strlen(want) + 1;
	CHECK(syscall(SYS_getcwd, buf, sizeof(buf)) == len && strcmp(buf, want) == 0, "getcwd \"%s\"", buf);
	CHECK(syscall(SYS_getcwd, buf, len) == len, "getcwd with the exact size");
	CHECK(RESULT(syscall(SYS_getcwd, buf, len - 1)) == -ERANGE, "getcwd one byte short");
	CHECK(chdir("..") == 0 && getcwd(buf, sizeof(buf)) && strcmp(buf, DIR "/cwd") == 0, "after chdir ..: \"%s\"",
	      buf);
	CHECK(rmdir(DIR "/cwd/deep") == 0 && chdir("deep") == -1, "remove the directory");
	mkdir(DIR "/cwd/gone", 0755);
	chdir(DIR "/cwd/gone");
	rmdir(DIR "/cwd/gone");
	CHECK(RESULT(syscall(SYS_getcwd, buf, sizeof(buf))) == -ENOENT, "getcwd of a removed directory");
	chdir("/");
}

/* ".." of a mount's root is the mount point's parent; ".." of the process root is the root. */
static void chroot_child(void)
{
	char buf[256];
	/* The working directory stays outside the new root. */
	CHECK(chroot(DIR "/jail") == 0, "chroot: %s", strerror(errno));
	CHECK(syscall(SYS_getcwd, buf, sizeof(buf)) > 0 && strcmp(buf, "(unreachable)" DIR) == 0,
	      "getcwd outside the root: \"%s\"", buf);
	CHECK(chdir("/") == 0 && ino_of("/..") == ino_of("/") && ino_of("/../../..") == ino_of("/"),
	      "\"..\" of the process root left it");
	CHECK(access("/../../inside", F_OK) == 0 && access("/../jail", F_OK) != 0, "\"..\" walked out of the root");
	CHECK(chdir("sub") == 0 && getcwd(buf, sizeof(buf)) && strcmp(buf, "/sub") == 0, "getcwd inside: \"%s\"", buf);
	CHECK(ino_of("../..") == ino_of("/"), "\"../..\" from a subdirectory");
	/* An absolute link resolves against the process root. */
	CHECK(access("/abs", F_OK) == 0 && ino_of("/abs") == ino_of("/sub"), "absolute link inside the root");
}

static void test_dotdot(void)
{
	mkdir(DIR "/mnt", 0755);
	mkdir(DIR "/mnt/point", 0755);
	CHECK(mount("tmpfs", DIR "/mnt/point", "tmpfs", 0, NULL) == 0, "mount tmpfs: %s", strerror(errno));
	mkdir(DIR "/mnt/point/in", 0755);
	CHECK(dev_of(DIR "/mnt/point") != dev_of(DIR "/mnt"), "the mount is not on its own device");
	CHECK(ino_of(DIR "/mnt/point/..") == ino_of(DIR "/mnt") &&
		      dev_of(DIR "/mnt/point/..") == dev_of(DIR "/mnt"),
	      "\"..\" at a mount root did not cross to the mount point's parent");
	CHECK(ino_of(DIR "/mnt/point/in/../..") == ino_of(DIR "/mnt"), "\"..\" twice across the mount");
	chdir(DIR "/mnt/point/in");
	char buf[256];
	CHECK(getcwd(buf, sizeof(buf)) && strcmp(buf, DIR "/mnt/point/in") == 0, "getcwd across a mount: \"%s\"", buf);
	CHECK(chdir("../..") == 0 && getcwd(buf, sizeof(buf)) && strcmp(buf, DIR "/mnt") == 0,
	      "chdir ../.. across a mount: \"%s\"", buf);
	chdir("/");
	CHECK(umount(DIR "/mnt/point") == 0, "umount: %s", strerror(errno));

	mkdir(DIR "/jail", 0755);
	mkdir(DIR "/jail/sub", 0755);
	touch(DIR "/jail/inside", 0644);
	symlink("/sub", DIR "/jail/abs");
	chdir(DIR);
	in_child("chroot", chroot_child);
	chdir("/");
}

static void test_links(void)
{
	char name[64], target[64];
	mkdir(DIR "/links", 0755);
	touch(DIR "/links/l0", 0644);
	/* l(i) points at l(i-1); opening l(i) follows i links. */
	for (int i = 1; i <= 41; i++) {
		snprintf(name, sizeof(name), DIR "/links/l%d", i);
		snprintf(target, sizeof(target), "l%d", i - 1);
		symlink(target, name);
	}
	static const struct {
		const char *name;
		int want;
	} rows[] = {
		{ "l1", 0 },
		{ "l40", 0 },
		{ "l41", -ELOOP },
		{ "loop_a", -ELOOP },
		{ "self", -ELOOP },
		{ "l40/", -ENOTDIR },
	};
	symlink("loop_b", DIR "/links/loop_a");
	symlink("loop_a", DIR "/links/loop_b");
	symlink("self", DIR "/links/self");
	chdir(DIR "/links");
	for (unsigned i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
		int fd = RESULT(open(rows[i].name, O_RDONLY));
		CHECK((fd >= 0 ? 0 : fd) == rows[i].want, "open %s: %d, want %d", rows[i].name, fd, rows[i].want);
		if (fd >= 0)
			close(fd);
	}
	/* Links in the middle of a path count towards the same limit. */
	mkdir("d", 0755);
	touch("d/f", 0644);
	symlink("d", "m1");
	for (int i = 2; i <= 40; i++) {
		snprintf(name, sizeof(name), "m%d", i);
		snprintf(target, sizeof(target), "m%d", i - 1);
		symlink(target, name);
	}
	symlink("m40/f", "tail1");
	CHECK(access("m40/f", F_OK) == 0, "40 links in the middle: %s", strerror(errno));
	CHECK(RESULT(access("tail1", F_OK)) == -ELOOP, "41 links counting the last component");
	chdir("/");
}

/* The permission table runs as user 1000, group 1500, supplementary group 2000. */
static const struct perm_row {
	uid_t uid;
	gid_t gid;
	mode_t mode;
	int read, write; /* 0 or -EACCES */
} perm_rows[] = {
	{ 1000, 0, 0400, 0, -EACCES },	      /* owner */
	{ 1000, 1500, 0077, -EACCES, -EACCES }, /* the owner bits decide for the owner */
	{ 0, 1500, 0040, 0, -EACCES },	      /* group */
	{ 0, 1500, 0707, -EACCES, -EACCES },    /* the group bits decide for the group */
	{ 0, 2000, 0060, 0, 0 },		      /* supplementary group */
	{ 0, 2000, 0020, -EACCES, 0 },
	{ 0, 0, 0004, 0, -EACCES },		      /* other */
	{ 0, 0, 0002, -EACCES, 0 },
	{ 0, 3000, 0640, -EACCES, -EACCES },    /* another group: other bits */
};

static int try_open(const char *path, int flags)
{
	int fd = RESULT(open(path, flags));
	if (fd >= 0)
		close(fd);
	return fd >= 0 ? 0 : fd;
}

static void unprivileged_child(void)
{
	gid_t groups[] = { 2000 };
	CHECK(setgroups(1, groups) == 0 && setresgid(1500, 1500, 1500) == 0 && setresuid(1000, 1000, 1000) == 0,
	      "drop to user 1000");
	char path[64];
	for (unsigned i = 0; i < sizeof(perm_rows) / sizeof(perm_rows[0]); i++) {
		snprintf(path, sizeof(path), DIR "/perm/f%u", i);
		int r = try_open(path, O_RDONLY), w = try_open(path, O_WRONLY);
		CHECK(r == perm_rows[i].read && w == perm_rows[i].write, "%u:%u %04o: read %d write %d, want %d %d",
		      perm_rows[i].uid, perm_rows[i].gid, perm_rows[i].mode, r, w, perm_rows[i].read,
		      perm_rows[i].write);
	}
	/* A directory without search permission hides its names; one without write refuses new ones. */
	CHECK(RESULT(access(DIR "/perm/closed/f", F_OK)) == -EACCES, "search of a mode-0 directory");
	CHECK(touch(DIR "/perm/readonly/new", 0644) == -EACCES, "create in a read-only directory");
}

struct cap_header {
	uint32_t version;
	int pid;
};
struct cap_data {
	uint32_t effective, permitted, inheritable;
};

/* Keeps only the given capabilities, effective and permitted, as root. */
static void keep_caps(uint32_t caps)
{
	struct cap_header h = { 0x20080522, 0 };
	struct cap_data d[2] = { { caps, caps, 0 }, { 0, 0, 0 } };
	CHECK(syscall(SYS_capset, &h, d) == 0, "capset %#x: %s", caps, strerror(errno));
}

#define CAP_DAC_OVERRIDE 1
#define CAP_DAC_READ_SEARCH 2

/* As root with one capability or none, on files and directories of user 1000 with mode 0. */
static const struct cap_row {
	uint32_t caps;
	int read, write, search, list, create, exec;
} cap_rows[] = {
	{ 0, -EACCES, -EACCES, -EACCES, -EACCES, -EACCES, -EACCES },
	{ 1u << CAP_DAC_READ_SEARCH, 0, -EACCES, 0, 0, -EACCES, -EACCES },
	{ 1u << CAP_DAC_OVERRIDE, 0, 0, 0, 0, 0, -EACCES },
};

static unsigned cap_row;

static void capability_child(void)
{
	const struct cap_row *row = &cap_rows[cap_row];
	keep_caps(row->caps);
	int r = try_open(DIR "/cap/file", O_RDONLY), w = try_open(DIR "/cap/file", O_WRONLY);
	int s = RESULT(access(DIR "/cap/dir/f", F_OK)), l = try_open(DIR "/cap/dir", O_RDONLY | O_DIRECTORY);
	int c = touch(DIR "/cap/dir/new", 0644), x = RESULT(faccessat(AT_FDCWD, DIR "/cap/file", X_OK, AT_EACCESS));
	CHECK(r == row->read && w == row->write && s == row->search && l == row->list && c == row->create &&
		      x == row->exec,
	      "capabilities %#x: read %d write %d search %d list %d create %d exec %d", row->caps, r, w, s, l, c, x);
	unlink(DIR "/cap/dir/new");
}

static void test_permissions(void)
{
	char path[64];
	mkdir(DIR "/perm", 0755);
	for (unsigned i = 0; i < sizeof(perm_rows) / sizeof(perm_rows[0]); i++) {
		snprintf(path, sizeof(path), DIR "/perm/f%u", i);
		touch(path, 0600);
		CHECK(chown(path, perm_rows[i].uid, perm_rows[i].gid) == 0 && chmod(path, perm_rows[i].mode) == 0,
		      "set up %s", path);
	}
	mkdir(DIR "/perm/closed", 0);
	touch(DIR "/perm/closed/f", 0644);
	mkdir(DIR "/perm/readonly", 0555);
	in_child("unprivileged", unprivileged_child);

	mkdir(DIR "/cap", 0755);
	mkdir(DIR "/cap/dir", 0);
	touch(DIR "/cap/dir/f", 0644);
	touch(DIR "/cap/file", 0);
	CHECK(chown(DIR "/cap/file", 1000, 1000) == 0 && chown(DIR "/cap/dir", 1000, 1000) == 0 &&
		      chmod(DIR "/cap/file", 0) == 0,
	      "set up the capability files");
	for (cap_row = 0; cap_row < sizeof(cap_rows) / sizeof(cap_rows[0]); cap_row++)
		in_child("capabilities", capability_child);
	/* With any execute bit set, CAP_DAC_OVERRIDE executes it. */
	chmod(DIR "/cap/file", 0001);
	CHECK(faccessat(AT_FDCWD, DIR "/cap/file", X_OK, AT_EACCESS) == 0, "execute bit for other with the override");
}

int main(void)
{
	setvbuf(stdout, NULL, _IOLBF, 0);
	mkdir("/tmp", 01777);
	mkdir(DIR, 0755);
	test_getcwd();
	test_dotdot();
	test_links();
	test_permissions();
	printf(failures ? "pathwalk: %d FAILED\n" : "pathwalk: passed\n", failures);
	return failures != 0;
}
