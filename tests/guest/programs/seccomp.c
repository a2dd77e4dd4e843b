/*
 * Secure computing from user programs: strict mode, filter programs and
 * their results (allow, errno, trap with SIGSYS's fields, kill of the
 * thread or the process, trace and log), which filter wins, the refused
 * programs, the permission rule, inheritance across fork and exec, and
 * thread synchronisation. Each case runs in a child, which ends confined.
 */
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("seccomp: FAILED: ");   \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			failures++;                    \
		}                                      \
	} while (0)

/* The classic program format and the seccomp constants, as the kernel takes them. */
struct sock_filter {
	uint16_t code;
	uint8_t jt, jf;
	uint32_t k;
};
struct sock_fprog {
	unsigned short len;
	struct sock_filter *filter;
};
#define STMT(code, k) { (uint16_t)(code), 0, 0, k }
#define JUMP(code, k, jt, jf) { (uint16_t)(code), jt, jf, k }
#define LD_W_ABS 0x20
#define JEQ_K 0x15
#define RET_K 0x06

#define MODE_STRICT 0
#define MODE_FILTER 1
#define GET_ACTION_AVAIL 2
#define FLAG_TSYNC 1
#define RET_KILL_PROCESS 0x80000000U
#define RET_KILL_THREAD 0x00000000U
#define RET_TRAP 0x00030000U
#define RET_ERRNO 0x00050000U
#define RET_TRACE 0x7ff00000U
#define RET_LOG 0x7ffc0000U
#define RET_ALLOW 0x7fff0000U
#define ARCH_ARM 0x40000028U
#define OFF_NR 0
#define OFF_ARCH 4

static long sys_seccomp(unsigned int op, unsigned int flags, void *args)
{
	return syscall(SYS_seccomp, op, flags, args);
}

/* A filter that returns ret for system call nr and allows the rest (on this architecture). */
static long install(int nr, uint32_t ret, unsigned int flags)
{
	struct sock_filter f[] = {
		STMT(LD_W_ABS, OFF_ARCH),
		JUMP(JEQ_K, ARCH_ARM, 1, 0),
		STMT(RET_K, RET_KILL_PROCESS),
		STMT(LD_W_ABS, OFF_NR),
		JUMP(JEQ_K, (uint32_t)nr, 0, 1),
		STMT(RET_K, ret),
		STMT(RET_K, RET_ALLOW),
	};
	struct sock_fprog prog = {sizeof(f) / sizeof(f[0]), f};

	return sys_seccomp(MODE_FILTER, flags, &prog);
}

static long install_prog(struct sock_filter *f, unsigned short len)
{
	struct sock_fprog prog = {len, f};

	return sys_seccomp(MODE_FILTER, 0, &prog);
}

/* Runs fn in a child; its wait status. */
static int in_child(void (*fn)(void))
{
	int status = -1;
	pid_t pid = fork();

	if (pid == 0) {
		struct rlimit none = {0, RLIM_INFINITY};

		setrlimit(RLIMIT_CORE, &none);
		fn();
		_exit(failures ? 1 : 0);
	}
	waitpid(pid, &status, 0);
	return status;
}

static void strict_child(void)
{
	static const char msg[] = "seccomp: strict write\n";

	CHECK(sys_seccomp(MODE_STRICT, 1, NULL) < 0 && errno == EINVAL, "strict with flags: %s", strerror(errno));
	if (prctl(PR_SET_SECCOMP, 1) != 0)
		_exit(3);
	syscall(SYS_write, 1, msg, sizeof(msg) - 1);
	syscall(SYS_getpid);
	syscall(SYS_exit, 4);
}

static void test_strict(void)
{
	int status = in_child(strict_child);

	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "strict getpid: status %#x", status);
}

static void errno_child(void)
{
	CHECK(install(SYS_getpid, RET_ERRNO | 2, 0) == 0, "install: %s", strerror(errno));
	CHECK(install(SYS_getpid, RET_ERRNO | 1, 0) == 0, "second filter: %s", strerror(errno));
	CHECK(syscall(SYS_getpid) == -1 && errno == 1, "ties go to the newer filter: errno %d", errno);
	CHECK(install(SYS_getppid, RET_ERRNO | 5000, 0) == 0, "third filter");
	CHECK(syscall(SYS_getppid) == -1 && errno == 4095, "errno capped at 4095: %d", errno);
	CHECK(prctl(PR_GET_SECCOMP) == 2, "PR_GET_SECCOMP %d", prctl(PR_GET_SECCOMP));
	CHECK(sys_seccomp(MODE_STRICT, 0, NULL) < 0 && errno == EINVAL, "strict after filter mode");
	/* A stronger result of an older filter beats the newer one's. */
	CHECK(install(SYS_getppid, RET_ALLOW, 0) == 0, "allowing filter");
	CHECK(syscall(SYS_getppid) == -1 && errno == 4095, "errno beats a newer allow: %d", errno);
	CHECK(install(SYS_gettid, RET_TRACE, 0) == 0 && syscall(SYS_gettid) == -1 && errno == ENOSYS,
	      "trace without a tracer: errno %d", errno);
	CHECK(install(SYS_getuid32, RET_LOG, 0) == 0 && syscall(SYS_getuid32) == 0, "log runs the call");
}

static volatile int sys_signo, sys_code, sys_errno_v, sys_syscall, sys_arch_ok;
static void *volatile sys_addr;

static void on_sigsys(int sig, siginfo_t *si, void *uc)
{
	sys_signo = si->si_signo;
	sys_code = si->si_code;
	sys_errno_v = si->si_errno;
	sys_syscall = si->si_syscall;
	sys_arch_ok = si->si_arch == ARCH_ARM;
	sys_addr = si->si_call_addr;
}

static void trap_child(void)
{
	struct sigaction sa;
	long r;

	memset(&sa, 0, sizeof(sa));
	sa.sa_sigaction = on_sigsys;
	sa.sa_flags = SA_SIGINFO;
	sigaction(SIGSYS, &sa, NULL);
	CHECK(install(SYS_getppid, RET_TRAP | 7, 0) == 0, "install trap");
	r = syscall(SYS_getppid, 0x1234);
	CHECK(sys_signo == SIGSYS && sys_code == 1 && sys_errno_v == 7 && sys_syscall == SYS_getppid && sys_arch_ok,
	      "SIGSYS signo %d code %d errno %d syscall %d arch %d", sys_signo, sys_code, sys_errno_v, sys_syscall,
	      sys_arch_ok);
	CHECK(sys_addr && (uintptr_t)sys_addr < 0xbf000000, "si_call_addr %p", sys_addr);
	/* The call did not run: r0 holds its first argument again. */
	CHECK(r == 0x1234, "trapped call returned %ld", r);
}

static void kill_process_child(void)
{
	struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};

	setrlimit(RLIMIT_CORE, &unlimited);
	chdir("/");
	install(SYS_getppid, RET_KILL_PROCESS, 0);
	syscall(SYS_getppid);
	_exit(5);
}

static void undefined_action_child(void)
{
	install(SYS_getppid, 0x00010000U, 0);
	syscall(SYS_getppid);
	_exit(5);
}

static volatile int thread_ran_on, killed_tid;
static int tid_word;

static void *killed_thread(void *arg)
{
	/* set_tid_address returns the thread's ID; the wait below polls it. */
	killed_tid = (int)syscall(SYS_set_tid_address, &tid_word);
	syscall(SYS_gettid);
	thread_ran_on = 1;
	return arg;
}

static void kill_thread_child(void)
{
	pthread_t t;

	CHECK(install(SYS_gettid, RET_KILL_THREAD, 0) == 0, "install kill");
	pthread_create(&t, NULL, killed_thread, NULL);
	while (!killed_tid)
		usleep(1000);
	for (int i = 0; i < 2000 && syscall(SYS_tgkill, getpid(), killed_tid, 0) == 0; i++)
		usleep(1000);
	CHECK(syscall(SYS_tgkill, getpid(), killed_tid, 0) < 0 && errno == ESRCH, "the killed thread lives on");
	CHECK(!thread_ran_on, "the thread went on after its kill");
}

static void test_actions(void)
{
	int status;

	CHECK(in_child(errno_child) == 0, "errno child failed");
	CHECK(in_child(trap_child) == 0, "trap child failed");
	status = in_child(kill_process_child);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS && WCOREDUMP(status), "kill_process: status %#x",
	      status);
	unlink("/core");
	status = in_child(undefined_action_child);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS, "undefined action: status %#x", status);
	CHECK(in_child(kill_thread_child) == 0, "kill_thread child failed");
}

static void refused_child(void)
{
	static struct sock_filter big[4097];
	struct sock_filter at62[] = {STMT(LD_W_ABS, 62), STMT(RET_K, RET_ALLOW)};
	struct sock_filter at64[] = {STMT(LD_W_ABS, 64), STMT(RET_K, RET_ALLOW)};
	struct sock_filter at60[] = {STMT(LD_W_ABS, 60), STMT(RET_K, RET_ALLOW)};
	struct sock_filter no_ret[] = {STMT(LD_W_ABS, 0)};
	struct sock_filter mod[] = {STMT(0x94, 3), STMT(RET_K, RET_ALLOW)};
	uint32_t action;
	long r;

	for (int i = 0; i < 4097; i++)
		big[i] = (struct sock_filter)STMT(RET_K, RET_ALLOW);
	CHECK(install_prog(big, 4097) < 0 && errno == EINVAL, "4097 instructions accepted");
	CHECK(install_prog(at62, 2) < 0 && errno == EINVAL, "unaligned load accepted");
	CHECK(install_prog(at64, 2) < 0 && errno == EINVAL, "load past seccomp_data accepted");
	CHECK(install_prog(no_ret, 1) < 0 && errno == EINVAL, "program without return accepted");
	CHECK(install_prog(mod, 2) < 0 && errno == EINVAL, "remainder accepted by the filter check");
	CHECK(sys_seccomp(MODE_FILTER, 8, NULL) < 0 && errno == EINVAL, "unknown flag accepted");
	CHECK(sys_seccomp(MODE_FILTER, 0, (void *)16) < 0 && errno == EFAULT, "unreadable program: %s", strerror(errno));
	CHECK(sys_seccomp(9, 0, NULL) < 0 && errno == EINVAL, "unknown operation accepted");
	CHECK(install_prog(at60, 2) == 0, "the last argument's high half refused: %s", strerror(errno));
	/* Eight filters of 4096 would pass 32768 with the 4 extra per filter. */
	for (int i = 0; i < 4096; i++)
		big[i] = (struct sock_filter)STMT(RET_K, RET_ALLOW);
	r = 0;
	for (int i = 0; i < 9 && r == 0; i++)
		r = install_prog(big, 4096);
	CHECK(r < 0 && errno == ENOMEM, "chain limit: %ld %s", r, strerror(errno));
	action = RET_LOG;
	CHECK(sys_seccomp(GET_ACTION_AVAIL, 0, &action) == 0, "log not available");
	action = 0x00010000U;
	CHECK(sys_seccomp(GET_ACTION_AVAIL, 0, &action) < 0 && errno == EOPNOTSUPP, "undefined action available");
	CHECK(sys_seccomp(GET_ACTION_AVAIL, 1, &action) < 0 && errno == EINVAL, "flags with GET_ACTION_AVAIL");
}

static void permission_child(void)
{
	CHECK(setuid(1000) == 0, "setuid");
	CHECK(install(SYS_getpid, RET_ERRNO | 1, 0) < 0 && errno == EACCES, "unprivileged without no_new_privs: %s",
	      strerror(errno));
	CHECK(prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1,
	      "no_new_privs");
	CHECK(install(SYS_getpid, RET_ERRNO | 1, 0) == 0, "with no_new_privs: %s", strerror(errno));
}

static void inherit_child(void)
{
	int status;
	pid_t pid;

	install(SYS_getppid, RET_ERRNO | 9, 0);
	pid = fork();
	if (pid == 0)
		_exit(syscall(SYS_getppid) == -1 && errno == 9 ? 0 : 1);
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "fork child not filtered: %#x", status);
	pid = fork();
	if (pid == 0) {
		execl("/bin/seccomp", "seccomp", "exec-check", (char *)NULL);
		_exit(2);
	}
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "exec'd program not filtered: %#x", status);
}

static volatile int own_filter_done;

static void *own_filter(void *arg)
{
	install(SYS_getuid32, RET_ERRNO | 3, 0);
	own_filter_done = 1;
	for (;;)
		pause();
	return arg;
}

static void tsync_child(void)
{
	pthread_t t;
	long r;

	pthread_create(&t, NULL, own_filter, NULL);
	while (!own_filter_done)
		usleep(1000);
	r = install(SYS_getpid, RET_ERRNO | 4, FLAG_TSYNC);
	CHECK(r > 0 && r != syscall(SYS_gettid), "thread-sync against an unrelated filter: %ld", r);
}

static volatile int tsync_errno;

static void *tsync_target(void *arg)
{
	while (syscall(SYS_getpid) != -1)
		usleep(1000);
	tsync_errno = errno;
	return arg;
}

static void tsync_ok_child(void)
{
	pthread_t t;

	pthread_create(&t, NULL, tsync_target, NULL);
	CHECK(install(SYS_getpid, RET_ERRNO | 6, FLAG_TSYNC) == 0, "thread-sync: %s", strerror(errno));
	for (int i = 0; i < 2000 && !tsync_errno; i++)
		usleep(1000);
	CHECK(tsync_errno == 6, "synchronised thread errno %d", tsync_errno);
}

static int read_text(const char *path, char *buf, size_t size)
{
	int fd = open(path, O_RDONLY);
	ssize_t n;

	if (fd < 0)
		return -1;
	n = read(fd, buf, size - 1);
	close(fd);
	buf[n > 0 ? n : 0] = 0;
	return n > 0 ? 0 : -1;
}

/* The settings under /proc/sys/kernel/seccomp. */
static void test_sysctls(void)
{
	char buf[128];
	int fd;

	mkdir("/proc", 0555);
	mount("proc", "/proc", "proc", 0, NULL);
	if (access("/proc/sys/kernel/seccomp", F_OK)) {
		printf("seccomp: no /proc/sys: the settings not checked\n");
		return;
	}
	CHECK(read_text("/proc/sys/kernel/seccomp/actions_avail", buf, sizeof(buf)) == 0 &&
		      !strcmp(buf, "kill_process kill_thread trap errno trace log allow\n"),
	      "actions_avail \"%s\"", buf);
	fd = open("/proc/sys/kernel/seccomp/actions_logged", O_WRONLY);
	CHECK(fd >= 0 && write(fd, "log trap", 8) == 8, "writing actions_logged: %s", strerror(errno));
	close(fd);
	CHECK(read_text("/proc/sys/kernel/seccomp/actions_logged", buf, sizeof(buf)) == 0 && !strcmp(buf, "trap log\n"),
	      "actions_logged \"%s\"", buf);
	fd = open("/proc/sys/kernel/seccomp/actions_logged", O_WRONLY);
	CHECK(fd >= 0 && write(fd, "allow", 5) < 0 && errno == EINVAL, "allow accepted in actions_logged");
	close(fd);
}

int main(int argc, char **argv)
{
	/* Children report with printf and end with _exit: nothing may wait in a buffer. */
	setvbuf(stdout, NULL, _IONBF, 0);
	if (argc > 1 && !strcmp(argv[1], "exec-check"))
		return syscall(SYS_getppid) == -1 && errno == 9 ? 0 : 1;
	test_strict();
	test_actions();
	test_sysctls();
	CHECK(in_child(refused_child) == 0, "refused programs");
	CHECK(in_child(permission_child) == 0, "permission rule");
	CHECK(in_child(inherit_child) == 0, "inheritance");
	CHECK(in_child(tsync_child) == 0, "thread-sync refusal");
	CHECK(in_child(tsync_ok_child) == 0, "thread-sync");
	if (failures)
		return 1;
	printf("seccomp: passed\n");
	return 0;
}
