/*
 * Identity and per-process attributes: the caller's IDs, process groups
 * and sessions and their refusals, nice values as getpriority reports
 * them (20 - nice), resource limits with their errors and the 64-bit
 * conversion, the system identification and host names, set*uid
 * transitions with and without privilege, supplementary groups, the
 * 16-bit overflow ID, and prctl's name and argument checks. Each part runs
 * as a program of its own (identity PART), so that each starts as root.
 * The calls are made raw (syscall) so that the C library's wrappers add
 * nothing.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/stat.h>
#include <sys/times.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("identity: FAILED: ");  \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			fflush(stdout);                \
			failures++;                    \
		}                                      \
	} while (0)

/* A raw call's result: the value, or -errno. */
static long sc(long nr, long a, long b, long c, long d)
{
	long r = syscall(nr, a, b, c, d);

	return r == -1 ? -errno : r;
}

#define SC0(nr) sc(nr, 0, 0, 0, 0)
#define SC1(nr, a) sc(nr, (long)(a), 0, 0, 0)
#define SC2(nr, a, b) sc(nr, (long)(a), (long)(b), 0, 0)
#define SC3(nr, a, b, c) sc(nr, (long)(a), (long)(b), (long)(c), 0)
#define SC4(nr, a, b, c, d) sc(nr, (long)(a), (long)(b), (long)(c), (long)(d))

static void check_ids(void)
{
	CHECK(SC0(SYS_getppid) == 1, "getppid %ld, the runner is 1", SC0(SYS_getppid));
	CHECK(SC0(SYS_getpid) > 1, "getpid %ld", SC0(SYS_getpid));
	CHECK(SC0(SYS_gettid) == SC0(SYS_getpid), "gettid differs from getpid in a one-thread process");
}

static void pgrp_session_leader(void)
{
	long me = SC0(SYS_getpid);

	CHECK(SC2(SYS_setpgid, 0, 0) == 0, "setpgid(0, 0)");
	CHECK(SC0(SYS_getpgrp) == me && SC1(SYS_getpgid, 0) == me, "not the leader of a group of its own");
	CHECK(SC0(SYS_setsid) == -EPERM, "setsid by a group leader: %ld", SC0(SYS_setsid));
	CHECK(SC2(SYS_setpgid, 0, -1) == -EINVAL, "setpgid with a negative group");
	CHECK(SC2(SYS_setpgid, 1, 0) == -ESRCH, "setpgid of an unrelated process");
	CHECK(SC2(SYS_setpgid, 0, 30000) == -EPERM, "setpgid into a group that does not exist");
	CHECK(SC1(SYS_getpgid, 30000) == -ESRCH && SC1(SYS_getsid, 30000) == -ESRCH, "getpgid/getsid of no process");
}

static void new_session(void)
{
	long me = SC0(SYS_getpid);

	CHECK(SC0(SYS_setsid) == me, "setsid returns the PID");
	CHECK(SC1(SYS_getsid, 0) == me && SC0(SYS_getpgrp) == me, "session and group are the PID");
	CHECK(SC2(SYS_setpgid, 0, 0) == -EPERM, "a session leader changed its group");
	CHECK(SC0(SYS_setsid) == -EPERM, "setsid twice");
}

/* Hand-offs between parent and child: files in the working directory, polled. */
static void flag(const char *path)
{
	int fd = open(path, O_WRONLY | O_CREAT, 0644);

	if (fd >= 0)
		close(fd);
}

static int wait_flag(const char *path)
{
	struct stat st;

	for (int i = 0; i < 5000; i++) {
		if (stat(path, &st) == 0)
			return 1;
		usleep(1000);
	}
	return 0;
}

/* A child that executed a program cannot be moved; one in another session neither. */
static void parent_moves_children(const char *self)
{
	fflush(stdout);
	pid_t child = fork();
	if (child == 0) {
		execl(self, self, "hold", (char *)NULL);
		_exit(127);
	}
	CHECK(wait_flag("id.execd"), "the holding child did not start");
	CHECK(SC2(SYS_setpgid, child, child) == -EACCES, "moved a child after its exec: %ld",
	      SC2(SYS_setpgid, child, child));
	flag("id.go1");
	waitpid(child, NULL, 0);

	fflush(stdout);
	child = fork();
	if (child == 0) {
		syscall(SYS_setsid);
		flag("id.sess");
		wait_flag("id.go2");
		_exit(0);
	}
	CHECK(wait_flag("id.sess"), "the child's session");
	CHECK(SC2(SYS_setpgid, child, child) == -EPERM, "moved a child of another session: %ld",
	      SC2(SYS_setpgid, child, child));
	flag("id.go2");
	waitpid(child, NULL, 0);

	fflush(stdout);
	child = fork();
	if (child == 0) {
		wait_flag("id.go3");
		_exit(0);
	}
	CHECK(SC2(SYS_setpgid, child, child) == 0 && SC1(SYS_getpgid, child) == child, "a parent moving a fresh child");
	flag("id.go3");
	waitpid(child, NULL, 0);
}

static void nice_values(void)
{
	CHECK(SC3(SYS_setpriority, PRIO_PROCESS, 0, 5) == 0, "setpriority 5");
	CHECK(SC2(SYS_getpriority, PRIO_PROCESS, 0) == 15, "getpriority after nice 5: %ld",
	      SC2(SYS_getpriority, PRIO_PROCESS, 0));
	CHECK(SC3(SYS_setpriority, PRIO_PROCESS, 0, 100) == 0 && SC2(SYS_getpriority, PRIO_PROCESS, 0) == 1,
	      "nice 100 is not clamped to 19");
	CHECK(SC3(SYS_setpriority, PRIO_PROCESS, 0, -100) == 0 && SC2(SYS_getpriority, PRIO_PROCESS, 0) == 40,
	      "nice -100 is not clamped to -20");
	CHECK(SC3(SYS_setpriority, 3, 0, 0) == -EINVAL && SC2(SYS_getpriority, -1, 0) == -EINVAL, "bad which");
	CHECK(SC3(SYS_setpriority, PRIO_USER, 4242, 0) == -ESRCH && SC2(SYS_getpriority, PRIO_USER, 4242) == -ESRCH,
	      "a user without processes");
	CHECK(SC3(SYS_setpriority, PRIO_PROCESS, 30000, 0) == -ESRCH, "a PID without a process");
	CHECK(SC3(SYS_setuid32, 1000, 0, 0) == 0, "setuid 1000");
	CHECK(SC3(SYS_setpriority, PRIO_PROCESS, 0, 5) == 0, "raising nice without privilege");
	CHECK(SC3(SYS_setpriority, PRIO_PROCESS, 0, 0) == -EACCES, "lowering nice past RLIMIT_NICE");
	CHECK(SC3(SYS_setpriority, PRIO_PROCESS, 1, 5) == -EPERM, "renicing root's process");
}

struct rl64 {
	uint64_t cur, max;
};

/* The kernel's 32-bit record (the C library's rlim_t is 64 bits). */
struct rl32 {
	unsigned long cur, max;
};

static void limits(void)
{
	struct rl32 rl;
	struct rl64 n64, o64;

	CHECK(SC2(SYS_ugetrlimit, 16, &rl) == -EINVAL, "getrlimit of resource 16");
	rl.cur = 200;
	rl.max = 100;
	CHECK(SC2(SYS_setrlimit, RLIMIT_NOFILE, &rl) == -EINVAL, "soft above hard");
	rl.cur = 64;
	rl.max = 1024 * 1024 + 1;
	CHECK(SC2(SYS_setrlimit, RLIMIT_NOFILE, &rl) == -EPERM, "open files above nr_open");

	n64.cur = 0x100000000ULL;
	n64.max = 0x100000000ULL;
	CHECK(SC4(SYS_prlimit64, 0, RLIMIT_CORE, &n64, NULL) == 0, "prlimit64 set");
	CHECK(SC4(SYS_prlimit64, 0, RLIMIT_CORE, NULL, &o64) == 0 && o64.cur == ~0ULL && o64.max == ~0ULL,
	      "0x100000000 did not read back as infinity: %llx", (unsigned long long)o64.cur);
	CHECK(SC2(SYS_ugetrlimit, RLIMIT_CORE, &rl) == 0 && rl.cur == 0xffffffffUL, "getrlimit infinity");
	CHECK(SC4(SYS_prlimit64, 30000, RLIMIT_CORE, NULL, &o64) == -ESRCH, "prlimit64 of no process");

	/* CPU soft 0 means "never set": stored as 1. */
	n64.cur = 0;
	n64.max = ~0ULL;
	CHECK(SC4(SYS_prlimit64, 0, RLIMIT_CPU, &n64, &o64) == 0, "RLIMIT_CPU 0");
	CHECK(SC4(SYS_prlimit64, 0, RLIMIT_CPU, NULL, &o64) == 0 && o64.cur == 1, "RLIMIT_CPU 0 read back %llu",
	      (unsigned long long)o64.cur);

	/* Lowered hard limits cannot be raised back without privilege. */
	rl.cur = 32;
	rl.max = 64;
	CHECK(SC2(SYS_setrlimit, RLIMIT_NOFILE, &rl) == 0, "lowering the hard limit");
	CHECK(SC3(SYS_setresuid32, 1000, 1000, 1000) == 0, "setresuid 1000");
	rl.max = 128;
	CHECK(SC2(SYS_setrlimit, RLIMIT_NOFILE, &rl) == -EPERM, "raising the hard limit unprivileged");
	CHECK(SC4(SYS_prlimit64, 1, RLIMIT_CORE, NULL, &o64) == -EPERM, "prlimit64 of root's process unprivileged");

	CHECK(SC2(SYS_getrusage, -2, &rl) == -EINVAL, "getrusage -2");
	CHECK(SC1(SYS_times, NULL) >= 0, "times(NULL)");
}

static void system_identity(void)
{
	static struct utsname u;
	static struct sysinfo si;
	static char name[70];

	CHECK(SC1(SYS_uname, &u) == 0, "uname");
	CHECK(strcmp(u.sysname, "Norva") == 0, "sysname \"%s\"", u.sysname);
	CHECK(strcmp(u.release, "1.0.0") == 0, "release \"%s\"", u.release);
	CHECK(strcmp(u.machine, "armv7l") == 0, "machine \"%s\"", u.machine);

	memset(name, 'h', sizeof(name));
	CHECK(SC2(SYS_sethostname, name, 65) == -EINVAL, "host name of 65 bytes");
	CHECK(SC2(SYS_sethostname, name, 64) == 0 && SC1(SYS_uname, &u) == 0 && strlen(u.nodename) == 64,
	      "host name of 64 bytes");
	CHECK(SC2(SYS_sethostname, "abcdef", 6) == 0 && SC2(SYS_sethostname, "xy", 2) == 0, "sethostname");
	CHECK(SC1(SYS_uname, &u) == 0 && strcmp(u.nodename, "xy") == 0 && u.nodename[3] == 0 && u.nodename[5] == 0,
	      "a shorter name left a trace: \"%s\"", u.nodename);
	CHECK(SC2(SYS_setdomainname, "example", 7) == 0 && SC1(SYS_uname, &u) == 0 &&
		      strcmp(u.__domainname, "example") == 0,
	      "setdomainname");

	CHECK(SC1(SYS_personality, 0x0020000) >= 0 && SC1(SYS_uname, &u) == 0, "personality 0x20000");
	CHECK(strcmp(u.release, "2.6.79") == 0, "old-style release \"%s\"", u.release);
	SC1(SYS_personality, 0);

	CHECK(SC1(SYS_sysinfo, &si) == 0 && si.mem_unit == 1 && si.totalram > si.freeram && si.procs >= 2,
	      "sysinfo mem_unit %u totalram %lu procs %u", si.mem_unit, si.totalram, si.procs);
	CHECK(SC1(SYS_umask, 010777) >= 0 && SC1(SYS_umask, 022) == 0777, "umask keeps only the mode bits");

	CHECK(SC3(SYS_setuid32, 1000, 0, 0) == 0, "setuid 1000");
	CHECK(SC2(SYS_sethostname, "x", 1) == -EPERM && SC2(SYS_sethostname, name, 65) == -EPERM,
	      "sethostname unprivileged");
}

/* Real 1000, effective 1000, saved 0: the saved ID may come back as the effective one. */
static void saved_uid_back(void)
{
	unsigned r, e, s;

	CHECK(SC3(SYS_setresuid32, 1000, 1000, 0) == 0, "setresuid(1000, 1000, 0)");
	CHECK(SC3(SYS_getresuid32, &r, &e, &s) == 0 && r == 1000 && e == 1000 && s == 0, "getresuid %u %u %u", r, e,
	      s);
	CHECK(SC2(SYS_setreuid32, 0, -1) == -EPERM, "setreuid(0, -1) unprivileged");
	CHECK(SC2(SYS_setreuid32, -1, 0) == 0 && SC0(SYS_geteuid32) == 0, "setreuid(-1, 0) through the saved ID");
}

static void setuid_drops_all(void)
{
	unsigned r, e, s;

	CHECK(SC1(SYS_setuid32, -1) == -EINVAL, "setuid(-1)");
	CHECK(SC1(SYS_setuid32, 1000) == 0, "setuid(1000) as root");
	CHECK(SC3(SYS_getresuid32, &r, &e, &s) == 0 && r == 1000 && e == 1000 && s == 1000, "all IDs 1000");
	CHECK(SC1(SYS_setuid32, 0) == -EPERM, "setuid(0) back");
	CHECK(SC2(SYS_setreuid32, -1, 2000) == -EPERM, "setreuid to a foreign ID");
	CHECK(SC1(SYS_setfsuid32, 2000) == 1000 && SC1(SYS_setfsuid32, 2000) == 1000, "refused setfsuid changed it");
	CHECK(SC2(SYS_setgroups32, 0, NULL) == -EPERM, "setgroups unprivileged");
}

static void reuid_saved_rule(void)
{
	unsigned r, e, s;

	/* (-1, x) with x other than the real ID sets the saved ID too; with x the real ID it does not. */
	CHECK(SC2(SYS_setreuid32, -1, 3000) == 0 && SC3(SYS_getresuid32, &r, &e, &s) == 0 && s == 3000,
	      "setreuid(-1, 3000) saved %u", s);
	CHECK(SC3(SYS_setresuid32, -1, 0, -1) == 0, "setresuid(-1, 0, -1) through the real ID");
	CHECK(SC3(SYS_setresuid32, -1, -1, 5000) == 0, "setresuid(-1, -1, 5000) privileged");
	CHECK(SC2(SYS_setreuid32, -1, 0) == 0 && SC3(SYS_getresuid32, &r, &e, &s) == 0 && s == 5000,
	      "setreuid(-1, real) changed the saved ID to %u", s);
	CHECK(SC3(SYS_setresuid32, -1, -1, 0) == 0, "setresuid saved back to 0");
	CHECK(SC1(SYS_setfsuid32, 1234) == 0 && SC1(SYS_setfsuid32, 1234) == 1234, "setfsuid returns the old value");
}

static void groups_and_16bit(void)
{
	gid_t list[3] = {5, 3, 9}, back[3];

	CHECK(SC2(SYS_setgroups32, 3, list) == 0, "setgroups of 3");
	CHECK(SC2(SYS_getgroups32, 0, NULL) == 3, "getgroups(0) count");
	CHECK(SC2(SYS_getgroups32, 2, back) == -EINVAL, "getgroups one slot short");
	CHECK(SC2(SYS_getgroups32, 3, back) == 3 && back[0] == 3 && back[1] == 5 && back[2] == 9, "groups not sorted");
	CHECK(SC2(SYS_setgroups32, 65537, NULL) == -EINVAL, "65537 groups");
	CHECK(SC2(SYS_setgroups32, 0, NULL) == 0 && SC2(SYS_getgroups32, 0, NULL) == 0, "empty list");

	CHECK(SC3(SYS_setresuid32, 100000, 100000, 100000) == 0, "setresuid 100000");
	CHECK(SC0(SYS_getuid) == 65534 && SC0(SYS_getuid32) == 100000, "16-bit getuid of 100000: %ld",
	      SC0(SYS_getuid));
}

/* The name prctl sets is the one /proc shows. */
static void name_in_proc(void)
{
	char comm[32] = "";
	int fd;

	mkdir("/proc", 0555);
	mount("proc", "/proc", "proc", 0, NULL);
	fd = open("/proc/self/comm", O_RDONLY);
	if (fd < 0) {
		printf("identity prctl: no /proc/self/comm: the name there not checked\n");
		return;
	}
	CHECK(read(fd, comm, sizeof(comm) - 1) > 0 && strcmp(comm, "abcdefghijklmno\n") == 0,
	      "/proc/self/comm \"%s\"", comm);
	close(fd);
}

static void on_pdeath(int sig)
{
	char c = (char)sig;

	write(3, &c, 1);
	_exit(0);
}

/* A child asks for a signal when its parent dies; the parent exits. */
static void parent_death_signal(void)
{
	int fds[2], status;
	char c = 0;
	pid_t middle;

	CHECK(pipe(fds) == 0, "pipe");
	middle = fork();
	if (middle == 0) {
		int ready[2];

		pipe(ready);
		if (fork() == 0) {
			dup2(fds[1], 3);
			signal(SIGUSR2, on_pdeath);
			SC2(SYS_prctl, PR_SET_PDEATHSIG, SIGUSR2);
			write(ready[1], "r", 1);
			for (;;)
				pause();
		}
		read(ready[0], &c, 1);
		_exit(0);
	}
	close(fds[1]);
	waitpid(middle, &status, 0);
	CHECK(read(fds[0], &c, 1) == 1 && c == SIGUSR2, "parent-death signal %d", c);
	close(fds[0]);
}

static void process_control(void)
{
	char name[16];

	CHECK(prctl(PR_SET_NAME, "abcdefghijklmnopqrst", 0, 0, 0) == 0, "PR_SET_NAME");
	memset(name, 'x', sizeof(name));
	CHECK(prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && strcmp(name, "abcdefghijklmno") == 0, "name \"%.16s\"", name);
	CHECK(SC2(SYS_prctl, PR_SET_PDEATHSIG, 65) == -EINVAL, "pdeath signal 65");
	int sig = -1;
	CHECK(SC2(SYS_prctl, PR_SET_PDEATHSIG, 9) == 0 && SC2(SYS_prctl, PR_GET_PDEATHSIG, &sig) == 0 && sig == 9,
	      "pdeath signal read back %d", sig);
	SC2(SYS_prctl, PR_SET_PDEATHSIG, 0);
	name_in_proc();
	parent_death_signal();
	CHECK(SC2(SYS_prctl, PR_SET_DUMPABLE, 2) == -EINVAL, "dumpable 2");
	CHECK(SC3(SYS_prctl, PR_MCE_KILL, 1, 5) == -EINVAL && SC1(SYS_prctl, PR_MCE_KILL_GET) == 0,
	      "MCE kill policy after a bad mode");
	CHECK(SC2(SYS_prctl, PR_SET_NO_NEW_PRIVS, 0) == -EINVAL, "no_new_privs 0");
	CHECK(SC2(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1) == 0 && SC1(SYS_prctl, PR_GET_NO_NEW_PRIVS) == 1, "no_new_privs");
	unsigned size = 0;
	CHECK(SC3(SYS_prctl, PR_SET_MM, PR_SET_MM_MAP_SIZE, &size) == 0 && size == 104, "mm map size %u", size);
	CHECK(SC1(SYS_prctl, 5) == -EINVAL && SC1(SYS_prctl, 45) == -EINVAL && SC1(SYS_prctl, 99) == -EINVAL,
	      "unknown options");
}

/* Parents and their children: needs a process that forks. */
static const char *self;

static void children(void)
{
	parent_moves_children(self);
	/* A process group of two with nice 0 and 10 reports the favourable one. */
	CHECK(SC3(SYS_setpriority, PRIO_PROCESS, 0, 0) == 0 && SC2(SYS_setpgid, 0, 0) == 0, "own group");
	fflush(stdout);
	pid_t child = fork();
	if (child == 0) {
		syscall(SYS_setpriority, PRIO_PROCESS, 0, 10);
		flag("id.nice");
		wait_flag("id.go4");
		_exit(0);
	}
	CHECK(wait_flag("id.nice") && SC2(SYS_getpriority, PRIO_PROCESS, child) == 10, "child's nice 10");
	CHECK(SC2(SYS_getpriority, PRIO_PGRP, 0) == 20, "group of nice 0 and 10: %ld",
	      SC2(SYS_getpriority, PRIO_PGRP, 0));
	flag("id.go4");
	waitpid(child, NULL, 0);
	const char *flags[] = {"id.execd", "id.go1", "id.sess", "id.go2", "id.go3", "id.nice", "id.go4"};
	for (unsigned i = 0; i < sizeof(flags) / sizeof(flags[0]); i++)
		unlink(flags[i]);
}

static const struct {
	const char *name;
	void (*fn)(void);
} parts[] = {
	{"ids", check_ids},	     {"pgrp", pgrp_session_leader}, {"session", new_session},
	{"nice", nice_values},	     {"limits", limits},	    {"uname", system_identity},
	{"saved-uid", saved_uid_back}, {"setuid", setuid_drops_all}, {"setreuid", reuid_saved_rule},
	{"groups", groups_and_16bit}, {"prctl", process_control},  {"children", children},
};

/*
 * identity PART: one part in this process, which starts as root (the
 * runner starts each part afresh, as a child of process 1).
 */
int main(int argc, char **argv)
{
	self = argv[0];
	if (argc > 1 && strcmp(argv[1], "hold") == 0) {
		flag("id.execd");
		return wait_flag("id.go1") ? 0 : 1;
	}
	for (unsigned i = 0; argc > 1 && i < sizeof(parts) / sizeof(parts[0]); i++) {
		if (strcmp(argv[1], parts[i].name))
			continue;
		parts[i].fn();
		if (!failures)
			printf("identity %s: passed\n", parts[i].name);
		return failures ? 1 : 0;
	}
	printf("identity: FAILED: no part \"%s\"\n", argc > 1 ? argv[1] : "");
	return 2;
}
