/*
 * User-namespace map files and login identity (starts as root): the maps
 * of the initial namespace, writing a child namespace's uid_map, gid_map
 * and projid_map once with the parser's refusals, large (sorted) maps and
 * translation through them, nested namespaces, the unprivileged owner's
 * own-ID map with the setgroups rules, and /proc/PID/loginuid, sessionid.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                           \
	do {                                       \
		if (!(cond)) {                     \
			printf("userns_maps: FAILED: "); \
			printf(__VA_ARGS__);       \
			printf("\n");              \
			failures++;                \
		}                                  \
	} while (0)

/* A child's check: a failure prints and ends the child with status 1. */
#define CHILD_CHECK(cond, ...)                            \
	do {                                              \
		if (!(cond)) {                            \
			printf("userns_maps: FAILED: child: "); \
			printf(__VA_ARGS__);              \
			printf("\n");                     \
			_exit(1);                         \
		}                                         \
	} while (0)

/* 0 or -errno of a write of text to path, opened afresh. */
static int write_file(const char *path, const char *text)
{
	int fd = open(path, O_WRONLY);
	int ret = 0;

	if (fd < 0)
		return -errno;
	if (write(fd, text, strlen(text)) != (ssize_t)strlen(text))
		ret = -errno;
	close(fd);
	return ret;
}

/* The file's text (static buffer), or the error's name. */
static const char *read_file(const char *path)
{
	static char buf[16384];
	int fd = open(path, O_RDONLY);
	size_t len = 0;
	ssize_t n;

	if (fd < 0)
		return strerror(errno);
	while (len < sizeof(buf) - 1 && (n = read(fd, buf + len, sizeof(buf) - 1 - len)) > 0)
		len += (size_t)n;
	close(fd);
	buf[len] = 0;
	return buf;
}

static int wait_child(pid_t pid)
{
	int status;

	if (waitpid(pid, &status, 0) != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/*
 * A child in a new user namespace, stopped until the parent has set it
 * up: run(arg) then runs inside. The parent gets the child's PID and
 * releases it with go().
 */
struct nschild {
	pid_t pid;
	int go;
};

static struct nschild spawn_in_userns(int (*run)(void *), void *arg)
{
	struct nschild c = { -1, -1 };
	int ready[2], go[2];
	char b;

	if (pipe(ready) || pipe(go))
		return c;
	c.pid = fork();
	if (c.pid == 0) {
		close(ready[0]);
		close(go[1]);
		if (unshare(CLONE_NEWUSER) != 0) {
			printf("userns_maps: FAILED: child: unshare: %s\n", strerror(errno));
			_exit(1);
		}
		if (write(ready[1], "r", 1) != 1 || read(go[0], &b, 1) != 1)
			_exit(1);
		_exit(run(arg));
	}
	close(ready[1]);
	close(go[0]);
	if (read(ready[0], &b, 1) != 1)
		c.pid = -1;
	close(ready[0]);
	c.go = go[1];
	return c;
}

static int go(struct nschild *c)
{
	if (write(c->go, "g", 1) != 1)
		return -1;
	close(c->go);
	return wait_child(c->pid);
}

static void child_path(char *buf, size_t size, pid_t pid, const char *file)
{
	snprintf(buf, size, "/proc/%d/%s", (int)pid, file);
}

/* The initial namespace's maps cover every ID but (u32)-1 and cannot be rewritten. */
static void initial_maps(void)
{
	static const char full[] = "         0          0 4294967295\n";

	CHECK(strcmp(read_file("/proc/self/uid_map"), full) == 0, "initial uid_map: '%s'",
	      read_file("/proc/self/uid_map"));
	CHECK(strcmp(read_file("/proc/self/gid_map"), full) == 0, "initial gid_map");
	CHECK(strcmp(read_file("/proc/self/projid_map"), full) == 0, "initial projid_map");
	CHECK(strcmp(read_file("/proc/self/setgroups"), "allow\n") == 0, "initial setgroups: '%s'",
	      read_file("/proc/self/setgroups"));
	CHECK(write_file("/proc/self/uid_map", "0 0 1\n") == -EPERM, "rewriting the initial uid_map");
	CHECK(write_file("/proc/self/projid_map", "0 0 1\n") == -EPERM, "rewriting the initial projid_map");
}

/* Inside: until the parent maps it, root shows as the overflow ID; then as 0. */
static int expect_mapped_root(void *arg)
{
	CHILD_CHECK(getuid() == 0 && geteuid() == 0, "uid %d after the map", (int)getuid());
	CHILD_CHECK(getgid() == 65534, "unmapped gid shows %d", (int)getgid());
	return 0;
}

/* Texts uid_map refuses with EINVAL; a refused write leaves the map unwritten. */
static const char *const bad_maps[] = {
	"0 1000",                    /* missing number */
	"0 1000 1 5",                /* a fourth number */
	"0 x 1",                     /* not a digit */
	"0 1000 0",                  /* empty range */
	"0 1000 1\n1 1000 1",        /* lower ranges overlap */
	"0 1000 2\n1 2000 1",        /* inner ranges overlap */
	"0 1000 1\n\n1 2000 1",      /* empty line between lines */
	"4294967295 0 1",            /* the invalid ID */
	"0 4294967295 1",
	"4294967290 0 10",           /* wraps */
	"0 99999999999 1",           /* does not fit 32 bits */
	"-1 0 1",
};

static void map_parser(void)
{
	struct nschild c = spawn_in_userns(expect_mapped_root, NULL);
	char path[64], *big;
	int fd;

	CHECK(c.pid > 0, "child in a new user namespace");
	if (c.pid <= 0)
		return;
	child_path(path, sizeof(path), c.pid, "uid_map");
	CHECK(strcmp(read_file(path), "") == 0, "a new namespace's map is empty: '%s'", read_file(path));
	for (size_t i = 0; i < sizeof(bad_maps) / sizeof(bad_maps[0]); i++)
		CHECK(write_file(path, bad_maps[i]) == -EINVAL, "map '%s' gave %d", bad_maps[i],
		      write_file(path, bad_maps[i]));

	/* 341 lines are one too many; a write of a page or more is refused whole. */
	big = malloc(8192);
	big[0] = 0;
	for (int i = 0; i < 341; i++)
		sprintf(big + strlen(big), "%d %d 1\n", i, 5000 + i);
	CHECK(write_file(path, big) == -EINVAL, "341 extents");
	memset(big, ' ', 4096);
	strcpy(big + 4091, "0 0 1");
	CHECK(write_file(path, big) == -EINVAL, "a 4096-byte write");
	free(big);
	fd = open(path, O_WRONLY);
	CHECK(lseek(fd, 1, SEEK_SET) == 1 && write(fd, "0 0 1", 5) == -1 && errno == EINVAL,
	      "a write at offset 1: %s", strerror(errno));
	close(fd);

	/* Blanks around numbers and a final newline are fine; a map is written once. */
	CHECK(write_file(path, "  0 0 1 \n\t1 1000 10\n") == 0, "a valid map: %d",
	      write_file(path, "  0 0 1 \n\t1 1000 10\n"));
	CHECK(write_file(path, "  0 0 1 \n\t1 1000 10\n") == -EPERM, "a second write of the same map");
	CHECK(strcmp(read_file(path), "         0          0          1\n         1       1000         10\n") == 0,
	      "map text: '%s'", read_file(path));
	CHECK(go(&c) == 0, "the mapped child");
}

#define BIG_EXTENTS 340

/* Inside, with the gid map of 340 extents: group IDs translate in both directions. */
static int expect_big_gid_map(void *arg)
{
	const char *file = arg;
	struct stat st;

	CHILD_CHECK(getgid() == 0, "gid %d", (int)getgid());
	/* The file's group 10000 + 2 * 200 is inner ID 200 + 1. */
	CHILD_CHECK(stat(file, &st) == 0 && st.st_gid == 201, "file group %d", (int)st.st_gid);
	CHILD_CHECK(setgid(300) == 0 && getgid() == 300, "setgid inside: %s", strerror(errno));
	return 0;
}

/* Beyond five extents the map is stored sorted: read back in order of the inner IDs. */
static void large_maps(void)
{
	static const char file[] = "/tmp/userns_group";
	char path[64], line[64], *text, *want;
	struct nschild c;
	int fd = open(file, O_CREAT | O_WRONLY, 0644);

	CHECK(fd >= 0 && fchown(fd, 0, 10000 + 2 * 200) == 0, "make %s", file);
	close(fd);
	c = spawn_in_userns(expect_big_gid_map, (void *)file);
	if (c.pid <= 0)
		return;

	/* Inner 0 -> 0, inner i + 1 -> 10000 + 2i, written in descending order. */
	text = malloc(16384);
	want = malloc(16384);
	text[0] = want[0] = 0;
	for (int i = BIG_EXTENTS - 2; i >= 0; i--)
		sprintf(text + strlen(text), "%d %d 1\n", i + 1, 10000 + 2 * i);
	strcat(text, "0 0 1");
	sprintf(want, "%10u %10u %10u\n", 0u, 0u, 1u);
	for (int i = 0; i < BIG_EXTENTS - 1; i++) {
		sprintf(line, "%10u %10u %10u\n", (unsigned)i + 1, 10000u + 2 * (unsigned)i, 1u);
		strcat(want, line);
	}
	child_path(path, sizeof(path), c.pid, "gid_map");
	CHECK(write_file(path, text) == 0, "340 extents: %d", write_file(path, text));
	CHECK(strcmp(read_file(path), want) == 0, "340 extents sorted");

	/* Six extents of project IDs, no capability needed, read back sorted. */
	child_path(path, sizeof(path), c.pid, "projid_map");
	CHECK(write_file(path, "60 600 1\n50 500 1\n40 400 1\n30 300 1\n20 200 1\n10 100 5\n") == 0,
	      "six project extents");
	CHECK(strncmp(read_file(path), "        10        100          5\n        20        200          1\n", 66) == 0,
	      "projid_map sorted: '%s'", read_file(path));
	/* Setgroups cannot be denied once the group map is written. */
	child_path(path, sizeof(path), c.pid, "setgroups");
	CHECK(write_file(path, "deny") == -EPERM, "deny after the group map");
	child_path(path, sizeof(path), c.pid, "uid_map");
	CHECK(write_file(path, "0 0 1") == 0, "uid map of the large-map child");
	CHECK(go(&c) == 0, "the child with 340 group extents");
	free(text);
	free(want);
	unlink(file);
}

/*
 * Level 1 (0 -> 0 and 1..10 -> 1000..1009) makes level 2 and maps it; the
 * initial namespace then looks at level 2's map through fds[0] (the PID)
 * and releases level 1 through fds[1].
 */
static int nested_parent(void *arg)
{
	int *fds = arg;
	struct nschild g;
	char path[64], b;

	CHILD_CHECK(getuid() == 0, "level-1 uid %d", (int)getuid());
	if (write_file("/proc/self/setgroups", "deny") || write_file("/proc/self/gid_map", "0 0 1"))
		CHILD_CHECK(0, "level-1 group map");
	g = spawn_in_userns(expect_mapped_root, NULL);
	CHILD_CHECK(g.pid > 0, "level-2 child");
	child_path(path, sizeof(path), g.pid, "uid_map");
	/* A lower range across two parent extents is refused, even when they are adjacent inside. */
	CHILD_CHECK(write_file(path, "0 0 2") == -EPERM, "range over two parent extents: %d",
		    write_file(path, "0 0 2"));
	CHILD_CHECK(write_file(path, "0 0 1\n5 5 3") == 0, "level-2 map");
	/* Seen from level 1 the lower IDs are level 1's. */
	CHILD_CHECK(strcmp(read_file(path), "         0          0          1\n         5          5          3\n") == 0,
		    "level-2 map from level 1: '%s'", read_file(path));
	CHILD_CHECK(write(fds[0], &g.pid, sizeof(g.pid)) == sizeof(g.pid) && read(fds[1], &b, 1) == 1,
		    "hand-over to the initial namespace");
	CHILD_CHECK(go(&g) == 0, "level-2 child");
	return 0;
}

static void nested(void)
{
	int to_init[2], to_level1[2], fds[2];
	struct nschild c;
	char path[64];
	pid_t grand = -1;

	if (pipe(to_init) || pipe(to_level1))
		return;
	fds[0] = to_init[1];
	fds[1] = to_level1[0];
	c = spawn_in_userns(nested_parent, fds);
	if (c.pid <= 0)
		return;
	child_path(path, sizeof(path), c.pid, "uid_map");
	CHECK(write_file(path, "0 0 1\n1 1000 10") == 0, "level-1 map");
	if (write(c.go, "g", 1) != 1 || read(to_init[0], &grand, sizeof(grand)) != sizeof(grand)) {
		CHECK(0, "level-2 PID");
		return;
	}
	/* From here the lower IDs are the kernel's: level-2 5 is level-1 5 is 1004. */
	child_path(path, sizeof(path), grand, "uid_map");
	CHECK(strcmp(read_file(path), "         0          0          1\n         5       1004          3\n") == 0,
	      "level-2 map from the initial namespace: '%s'", read_file(path));
	/* Only the namespace itself and its parent may write its maps. */
	child_path(path, sizeof(path), grand, "gid_map");
	CHECK(write_file(path, "0 0 1") == -EPERM, "a grandparent writes a map");
	CHECK(write(to_level1[1], "g", 1) == 1, "release level 1");
	close(c.go);
	CHECK(wait_child(c.pid) == 0, "the nested namespaces");
}

/* As root, raise only the given capabilities, effective and permitted. */
static int set_caps(uint32_t caps)
{
	struct {
		uint32_t version;
		int pid;
	} h = { 0x20080522, 0 };
	struct {
		uint32_t effective, permitted, inheritable;
	} d[2] = { { caps, caps, 0 }, { 0, 0, 0 } };

	return (int)syscall(SYS_capset, &h, d);
}

#define CAP_DAC_OVERRIDE 1
#define CAP_SETFCAP 31

/*
 * As user and group 1000 (keeping CAP_SETFCAP when with_setfcap) the
 * owner of a new namespace maps its own IDs from inside.
 */
static int owner_maps_itself(int with_setfcap)
{
	gid_t g = 5;

	CHILD_CHECK(prctl(PR_SET_KEEPCAPS, with_setfcap) == 0 && setresgid(1000, 1000, 1000) == 0 &&
			    setresuid(1000, 1000, 1000) == 0,
		    "become 1000: %s", strerror(errno));
	if (with_setfcap)
		CHILD_CHECK(set_caps(1u << CAP_SETFCAP) == 0, "keep CAP_SETFCAP: %s", strerror(errno));
	/* Changing IDs made the process undumpable, which gives its /proc files to root. */
	CHILD_CHECK(prctl(PR_SET_DUMPABLE, 1) == 0, "dumpable");
	CHILD_CHECK(unshare(CLONE_NEWUSER) == 0, "unshare as 1000: %s", strerror(errno));
	CHILD_CHECK(getuid() == 65534, "unmapped uid %d", (int)getuid());
	/* Only the owner's own ID, one of it, and not as 0 without CAP_SETFCAP at creation. */
	CHILD_CHECK(write_file("/proc/self/uid_map", "0 1001 1") == -EPERM, "another user's ID");
	CHILD_CHECK(write_file("/proc/self/uid_map", "0 1000 2") == -EPERM, "two IDs");
	if (with_setfcap) {
		CHILD_CHECK(write_file("/proc/self/uid_map", "0 1000 1") == 0, "own ID as 0");
		CHILD_CHECK(getuid() == 0, "uid %d", (int)getuid());
	} else {
		CHILD_CHECK(write_file("/proc/self/uid_map", "0 1000 1") == -EPERM, "0 without CAP_SETFCAP");
		CHILD_CHECK(write_file("/proc/self/uid_map", "7 1000 1") == 0, "own ID as 7");
		CHILD_CHECK(getuid() == 7, "uid %d", (int)getuid());
	}
	/* The group map needs setgroups denied first; allow never comes back. */
	CHILD_CHECK(write_file("/proc/self/gid_map", "0 1000 1") == -EPERM, "group map with setgroups allowed");
	CHILD_CHECK(write_file("/proc/self/setgroups", "allowed") == -EINVAL, "trailing text");
	CHILD_CHECK(write_file("/proc/self/setgroups", "deny\n") == 0, "deny");
	CHILD_CHECK(write_file("/proc/self/setgroups", "allow") == -EPERM, "allow after deny");
	CHILD_CHECK(strcmp(read_file("/proc/self/setgroups"), "deny\n") == 0, "setgroups text");
	CHILD_CHECK(write_file("/proc/self/gid_map", "0 1000 1") == 0, "own group as 0");
	CHILD_CHECK(getgid() == 0, "gid %d", (int)getgid());
	CHILD_CHECK(setgroups(1, &g) == -1 && errno == EPERM, "setgroups with setgroups denied");
	CHILD_CHECK(strcmp(read_file("/proc/self/uid_map"),
			   with_setfcap ? "         0       1000          1\n" : "         7       1000          1\n") == 0,
		    "own map from inside: '%s'", read_file("/proc/self/uid_map"));
	return 0;
}

static void unprivileged_owner(void)
{
	for (int with = 0; with < 2; with++) {
		pid_t pid = fork();

		if (pid == 0)
			_exit(owner_maps_itself(with));
		CHECK(wait_child(pid) == 0, "owner's own map (CAP_SETFCAP %d)", with);
	}
}

/* Setgroups of another namespace: readable by anyone, writable only with admin rights there. */
static void setgroups_open(void)
{
	struct nschild c = spawn_in_userns(expect_mapped_root, NULL);
	char path[64];
	pid_t pid;

	if (c.pid <= 0)
		return;
	child_path(path, sizeof(path), c.pid, "setgroups");
	pid = fork();
	if (pid == 0) {
		/* Not the owner (root is) and without CAP_SYS_ADMIN; CAP_DAC_OVERRIDE opens root's file. */
		CHILD_CHECK(prctl(PR_SET_KEEPCAPS, 1) == 0 && setresuid(1000, 1000, 1000) == 0 &&
				    set_caps(1u << CAP_DAC_OVERRIDE) == 0,
			    "become 1000 with CAP_DAC_OVERRIDE: %s", strerror(errno));
		CHILD_CHECK(strcmp(read_file(path), "allow\n") == 0, "read as 1000: '%s'", read_file(path));
		CHILD_CHECK(open(path, O_WRONLY) == -1 && errno == EACCES, "open to write as 1000: %s",
			    strerror(errno));
		_exit(0);
	}
	CHECK(wait_child(pid) == 0, "another namespace's setgroups");
	child_path(path, sizeof(path), c.pid, "uid_map");
	CHECK(write_file(path, "0 0 1") == 0, "map for the setgroups child");
	CHECK(go(&c) == 0, "the setgroups child");
}

static unsigned long read_number(const char *path)
{
	return strtoul(read_file(path), NULL, 10);
}

/* Login identity: unset at first, set once freely, changed only with CAP_AUDIT_CONTROL. */
static void login_identity(void)
{
	pid_t pid = fork();

	if (pid == 0) {
		char path[64];
		unsigned long ses;

		CHILD_CHECK(strcmp(read_file("/proc/self/loginuid"), "4294967295") == 0, "unset loginuid: '%s'",
			    read_file("/proc/self/loginuid"));
		CHILD_CHECK(strcmp(read_file("/proc/self/sessionid"), "4294967295") == 0, "unset sessionid");
		CHILD_CHECK(write_file("/proc/self/loginuid", "abc") == -EINVAL, "not a number");
		snprintf(path, sizeof(path), "/proc/%d/loginuid", (int)getppid());
		CHILD_CHECK(write_file(path, "5") == -EPERM, "another process's loginuid");
		CHILD_CHECK(write_file("/proc/self/loginuid", "1000") == 0, "set loginuid");
		CHILD_CHECK(strcmp(read_file("/proc/self/loginuid"), "1000") == 0, "loginuid '%s'",
			    read_file("/proc/self/loginuid"));
		ses = read_number("/proc/self/sessionid");
		CHILD_CHECK(ses != 4294967295UL && ses != 0, "a session %lu", ses);
		/* Root changes it and gets a new session; a fork inherits both. */
		CHILD_CHECK(write_file("/proc/self/loginuid", "1001") == 0, "change as root");
		CHILD_CHECK(read_number("/proc/self/sessionid") > ses, "a new session");
		ses = read_number("/proc/self/sessionid");
		pid_t inner = fork();

		if (inner == 0) {
			CHILD_CHECK(strcmp(read_file("/proc/self/loginuid"), "1001") == 0, "inherited loginuid");
			CHILD_CHECK(read_number("/proc/self/sessionid") == ses, "inherited session");
			CHILD_CHECK(setresuid(1000, 1000, 1000) == 0 && prctl(PR_SET_DUMPABLE, 1) == 0, "setuid");
			CHILD_CHECK(write_file("/proc/self/loginuid", "1002") == -EPERM, "change without privilege: %d",
				    write_file("/proc/self/loginuid", "1002"));
			CHILD_CHECK(write_file("/proc/self/loginuid", "4294967295") == -EPERM, "unset without privilege");
			_exit(0);
		}
		CHILD_CHECK(wait_child(inner) == 0, "the unprivileged grandchild");
		CHILD_CHECK(write_file("/proc/self/loginuid", "4294967295") == 0, "unset as root");
		CHILD_CHECK(strcmp(read_file("/proc/self/loginuid"), "4294967295") == 0, "unset again");
		CHILD_CHECK(strcmp(read_file("/proc/self/sessionid"), "4294967295") == 0, "no session");
		_exit(0);
	}
	CHECK(wait_child(pid) == 0, "login identity");
}

int main(void)
{
	setvbuf(stdout, NULL, _IONBF, 0);
	mkdir("/proc", 0555);
	mkdir("/tmp", 01777);
	if (access("/proc/self", F_OK) != 0 && mount("proc", "/proc", "proc", 0, NULL) != 0)
		printf("userns_maps: FAILED: mount /proc: %s\n", strerror(errno));
	if (mount("tmpfs", "/tmp", "tmpfs", 0, NULL) != 0)
		printf("userns_maps: FAILED: mount /tmp: %s\n", strerror(errno));
	initial_maps();
	map_parser();
	large_maps();
	setgroups_open();
	/* Nesting and the owner's own maps need namespaces made without init's CAP_SYS_ADMIN. */
	CHECK(write_file("/proc/sys/kernel/unprivileged_userns_clone", "1") == 0, "allow unprivileged namespaces");
	nested();
	unprivileged_owner();
	CHECK(write_file("/proc/sys/kernel/unprivileged_userns_clone", "0") == 0, "restore the default");
	login_identity();
	if (!failures)
		printf("userns_maps: passed\n");
	return failures ? 1 : 0;
}
