/*
 * Signals from user space: handlers with their flags and frames, masks and
 * pending sets, queued real-time signals, waiting for signals, the restart
 * of interrupted calls, default actions seen through wait, the errors of
 * the sending calls and the alternate stack.
 *
 * The process's own ID comes from set_tid_address (which returns it), so
 * that nothing here depends on the ID queries.
 */
#include <errno.h>
#include <limits.h>
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("signals: FAILED: ");   \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			failures++;                    \
		}                                      \
	} while (0)

static int clear_tid_word;

static pid_t my_pid(void)
{
	return (pid_t)syscall(SYS_set_tid_address, &clear_tid_word);
}

static void pause_ms(long ms)
{
	struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};

	while (nanosleep(&ts, &ts) < 0 && errno == EINTR)
		;
}

static void set_handler(int sig, void (*fn)(int), int flags)
{
	struct sigaction sa;

	memset(&sa, 0, sizeof(sa));
	sa.sa_handler = fn;
	sa.sa_flags = flags;
	sigemptyset(&sa.sa_mask);
	if (sigaction(sig, &sa, NULL))
		printf("signals: FAILED: sigaction(%d): %s\n", sig, strerror(errno)), failures++;
}

static void set_default(int sig)
{
	signal(sig, SIG_DFL);
}

static void block(int how, int sig)
{
	sigset_t s;

	sigemptyset(&s);
	sigaddset(&s, sig);
	sigprocmask(how, &s, NULL);
}

/* Runs fn in a child and returns its wait status (WUNTRACED: stops are reported). */
static int child_status(void (*fn)(void), int options)
{
	int status = -1;
	pid_t pid = fork();

	if (pid == 0) {
		fn();
		_exit(0);
	}
	if (waitpid(pid, &status, options) != pid)
		return -1;
	return status;
}

/* Handlers, SA_RESETHAND and SA_NODEFER. */
static volatile int hits, blocked_inside;

static void count_hit(int sig)
{
	sigset_t now;

	hits++;
	sigprocmask(SIG_BLOCK, NULL, &now);
	blocked_inside = sigismember(&now, sig);
}

static void test_handler_flags(void)
{
	struct sigaction old;

	hits = 0;
	set_handler(SIGUSR1, count_hit, SA_RESETHAND);
	raise(SIGUSR1);
	CHECK(hits == 1, "SA_RESETHAND handler ran %d times", hits);
	CHECK(blocked_inside == 1, "a handler without SA_NODEFER runs with its signal blocked");
	sigaction(SIGUSR1, NULL, &old);
	CHECK(old.sa_handler == SIG_DFL, "SA_RESETHAND left the handler at %p", (void *)old.sa_handler);

	set_handler(SIGUSR2, count_hit, SA_NODEFER);
	raise(SIGUSR2);
	CHECK(hits == 2 && blocked_inside == 0, "SA_NODEFER: hits %d, signal blocked inside %d", hits,
	      blocked_inside);
	set_default(SIGUSR2);

	/* The mask is back after the handler returned. */
	sigset_t after;
	sigprocmask(SIG_BLOCK, NULL, &after);
	CHECK(!sigismember(&after, SIGUSR2) && !sigismember(&after, SIGUSR1), "mask restored by sigreturn");
}

/* A handler in Thumb state returns through the Thumb return code. */
static volatile int thumb_hits;

__attribute__((target("thumb"), noinline)) static void thumb_handler(int sig)
{
	thumb_hits += sig;
}

static void test_thumb_handler(void)
{
	CHECK(((uintptr_t)thumb_handler & 1) == 1, "thumb handler address is not a Thumb address");
	set_handler(SIGUSR1, thumb_handler, 0);
	raise(SIGUSR1);
	raise(SIGUSR1);
	CHECK(thumb_hits == 2 * SIGUSR1, "Thumb handler ran, sum %d", thumb_hits);
	set_default(SIGUSR1);
}

/* SA_SIGINFO on a fault: si_code and si_addr of a SIGSEGV, and the frame's registers. */
static sigjmp_buf segv_jump;
static volatile int segv_signo, segv_code;
static void *volatile segv_addr;
static volatile int segv_uc_ok;

static void on_segv(int sig, siginfo_t *si, void *ucv)
{
	ucontext_t *uc = ucv;

	segv_signo = si->si_signo;
	segv_code = si->si_code;
	segv_addr = si->si_addr;
	segv_uc_ok = uc->uc_mcontext.fault_address == (unsigned long)si->si_addr && uc->uc_mcontext.arm_pc != 0;
	siglongjmp(segv_jump, 1);
}

static void test_siginfo_fault(void)
{
	struct sigaction sa;
	volatile int *bad = (volatile int *)0x10;

	memset(&sa, 0, sizeof(sa));
	sa.sa_sigaction = on_segv;
	sa.sa_flags = SA_SIGINFO;
	sigaction(SIGSEGV, &sa, NULL);
	if (!sigsetjmp(segv_jump, 1))
		(void)*bad;
	CHECK(segv_signo == SIGSEGV && segv_code == SEGV_MAPERR, "SIGSEGV siginfo signo %d code %d", segv_signo,
	      segv_code);
	CHECK(segv_addr == (void *)0x10, "si_addr %p, expected 0x10", segv_addr);
	CHECK(segv_uc_ok, "ucontext fault_address and pc");
	set_default(SIGSEGV);
}

/* SIGKILL cannot be caught, ignored or blocked. */
static void block_kill_and_wait(void)
{
	sigset_t all;

	sigfillset(&all);
	sigprocmask(SIG_BLOCK, &all, NULL);
	for (;;)
		pause();
}

static void test_sigkill(void)
{
	struct sigaction sa, old;
	sigset_t all, now;
	int status;
	pid_t pid;

	memset(&sa, 0, sizeof(sa));
	sa.sa_handler = SIG_IGN;
	CHECK(sigaction(SIGKILL, &sa, NULL) < 0 && errno == EINVAL, "sigaction(SIGKILL) must fail with EINVAL");
	CHECK(sigaction(SIGKILL, NULL, &old) == 0 && old.sa_handler == SIG_DFL, "SIGKILL query reports default");

	sigfillset(&all);
	sigprocmask(SIG_BLOCK, &all, &now);
	sigset_t got;
	sigprocmask(SIG_SETMASK, &now, &got);
	CHECK(!sigismember(&got, SIGKILL) && !sigismember(&got, SIGSTOP), "SIGKILL/SIGSTOP stayed unblocked");

	pid = fork();
	if (pid == 0)
		block_kill_and_wait();
	pause_ms(50);
	CHECK(kill(pid, SIGKILL) == 0, "kill SIGKILL: %s", strerror(errno));
	CHECK(waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
	      "child blocking everything killed by SIGKILL, status %#x", status);
}

/* Blocked signals stay pending and are reported by sigpending. */
static void test_pending(void)
{
	sigset_t pend;

	hits = 0;
	set_handler(SIGUSR2, count_hit, 0);
	block(SIG_BLOCK, SIGUSR2);
	raise(SIGUSR2);
	raise(SIGUSR2);
	sigpending(&pend);
	CHECK(hits == 0 && sigismember(&pend, SIGUSR2), "blocked SIGUSR2 pending, not delivered");
	CHECK(!sigismember(&pend, SIGUSR1), "sigpending reports only pending signals");
	block(SIG_UNBLOCK, SIGUSR2);
	CHECK(hits == 1, "two classic sends while blocked deliver once, got %d", hits);
	sigpending(&pend);
	CHECK(!sigismember(&pend, SIGUSR2), "nothing pending after delivery");

	/* Setting a default-ignore signal to default discards it while pending. */
	block(SIG_BLOCK, SIGCHLD);
	raise(SIGCHLD);
	sigpending(&pend);
	CHECK(sigismember(&pend, SIGCHLD), "blocked SIGCHLD pending");
	set_default(SIGCHLD);
	sigpending(&pend);
	CHECK(!sigismember(&pend, SIGCHLD), "SIGCHLD discarded when set to default");
	block(SIG_UNBLOCK, SIGCHLD);
	set_default(SIGUSR2);
}

/* Real-time signals queue every send, lowest number first, each in arrival order. */
static int rt_order[8], rt_count;

static void on_rt(int sig, siginfo_t *si, void *uc)
{
	if (rt_count < 8)
		rt_order[rt_count++] = sig * 100 + si->si_value.sival_int;
}

static void test_rt_queue(void)
{
	struct sigaction sa;
	union sigval v;
	pid_t self = my_pid();

	memset(&sa, 0, sizeof(sa));
	sa.sa_sigaction = on_rt;
	sa.sa_flags = SA_SIGINFO;
	/* Each handler runs alone: otherwise the frames of all pending signals nest and the last runs first. */
	sigfillset(&sa.sa_mask);
	sigaction(40, &sa, NULL);
	sigaction(36, &sa, NULL);
	block(SIG_BLOCK, 40);
	block(SIG_BLOCK, 36);
	for (int i = 1; i <= 3; i++) {
		v.sival_int = i;
		CHECK(sigqueue(self, 40, v) == 0, "sigqueue 40: %s", strerror(errno));
	}
	v.sival_int = 9;
	sigqueue(self, 36, v);
	sigset_t both;
	sigemptyset(&both);
	sigaddset(&both, 40);
	sigaddset(&both, 36);
	sigprocmask(SIG_UNBLOCK, &both, NULL);
	CHECK(rt_count == 4, "four real-time deliveries, got %d", rt_count);
	CHECK(rt_order[0] == 3609 && rt_order[1] == 4001 && rt_order[2] == 4002 && rt_order[3] == 4003,
	      "order %d %d %d %d", rt_order[0], rt_order[1], rt_order[2], rt_order[3]);
	set_default(40);
	set_default(36);
}

/* sigsuspend: waits with the given mask, runs the handler, restores the old mask. */
static pid_t parent_pid;

static void send_usr1_to_parent(void)
{
	pause_ms(50);
	kill(parent_pid, SIGUSR1);
}

static void test_sigsuspend(void)
{
	sigset_t empty, now;
	pid_t pid;

	hits = 0;
	parent_pid = my_pid();
	set_handler(SIGUSR1, count_hit, 0);
	block(SIG_BLOCK, SIGUSR1);
	pid = fork();
	if (pid == 0) {
		send_usr1_to_parent();
		_exit(0);
	}
	sigemptyset(&empty);
	int r = sigsuspend(&empty);
	CHECK(r == -1 && errno == EINTR && hits == 1, "sigsuspend r %d errno %d hits %d", r, errno, hits);
	sigprocmask(SIG_BLOCK, NULL, &now);
	CHECK(sigismember(&now, SIGUSR1), "sigsuspend restored the blocked mask");
	waitpid(pid, NULL, 0);
	block(SIG_UNBLOCK, SIGUSR1);
	set_default(SIGUSR1);
}

/* SA_RESTART: wait4 resumes after the handler; without it EINTR. nanosleep never restarts after a handler. */
static void signal_then_exit(void)
{
	pause_ms(100);
	kill(parent_pid, SIGUSR1);
	pause_ms(100);
	_exit(7);
}

static void test_restart(void)
{
	int status = 0;
	pid_t pid, r;

	parent_pid = my_pid();
	hits = 0;
	set_handler(SIGUSR1, count_hit, SA_RESTART);
	pid = fork();
	if (pid == 0)
		signal_then_exit();
	r = waitpid(pid, &status, 0);
	CHECK(r == pid && hits == 1 && WEXITSTATUS(status) == 7, "SA_RESTART wait: r %d hits %d status %#x", r,
	      hits, status);

	set_handler(SIGUSR1, count_hit, 0);
	pid = fork();
	if (pid == 0)
		signal_then_exit();
	r = waitpid(pid, &status, 0);
	CHECK(r == -1 && errno == EINTR && hits == 2, "no SA_RESTART: wait r %d errno %d hits %d", r, errno, hits);
	waitpid(pid, &status, 0);

	set_handler(SIGUSR1, count_hit, SA_RESTART);
	pid = fork();
	if (pid == 0)
		signal_then_exit();
	struct timespec ts = {5, 0}, rem = {0, 0};
	r = nanosleep(&ts, &rem);
	CHECK(r == -1 && errno == EINTR && rem.tv_sec < 5 && (rem.tv_sec > 0 || rem.tv_nsec > 0),
	      "nanosleep interrupted even with SA_RESTART: r %d errno %d", r, errno);
	waitpid(pid, &status, 0);
	set_default(SIGUSR1);
}

/* Default actions, seen by the parent. */
static void die_term(void) { raise(SIGTERM); }
static void ignore_chld(void) { raise(SIGCHLD); raise(SIGURG); raise(SIGWINCH); _exit(3); }
static void die_segv(void) { raise(SIGSEGV); }
static void die_rt(void) { raise(50); }
static void stop_self(void) { raise(SIGSTOP); _exit(4); }
static void die_quit_core(void)
{
	struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};

	setrlimit(RLIMIT_CORE, &unlimited);
	raise(SIGQUIT);
}

static void test_default_actions(void)
{
	int status = child_status(die_term, 0);

	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM, "SIGTERM default terminates, %#x", status);
	status = child_status(ignore_chld, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 3, "SIGCHLD/SIGURG/SIGWINCH ignored, %#x", status);
	status = child_status(die_segv, 0);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV && !WCOREDUMP(status),
	      "SIGSEGV default terminates (no core without a core limit), %#x", status);
	status = child_status(die_quit_core, 0);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT && WCOREDUMP(status), "SIGQUIT dumps core, %#x",
	      status);
	unlink("core");
	status = child_status(die_rt, 0);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == 50, "real-time default terminates, %#x", status);

	pid_t pid = fork();
	if (pid == 0) {
		stop_self();
		_exit(0);
	}
	CHECK(waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP,
	      "SIGSTOP stops, %#x", status);
	kill(pid, SIGCONT);
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 4,
	      "SIGCONT resumes, %#x", status);
}

/* Errors of the sending calls. */
static void test_send_errors(void)
{
	siginfo_t si;
	pid_t self = my_pid(), pid;

	CHECK(kill(INT_MIN, 0) < 0 && errno == ESRCH, "kill(INT_MIN) must be ESRCH");
	CHECK(kill(self, 65) < 0 && errno == EINVAL, "kill with signal 65 must be EINVAL");
	CHECK(kill(self, 0) == 0, "kill(self, 0) probes");
	CHECK(syscall(SYS_tgkill, 0, self, SIGUSR1) < 0 && errno == EINVAL, "tgkill tgid 0 must be EINVAL");
	CHECK(syscall(SYS_tkill, -3, SIGUSR1) < 0 && errno == EINVAL, "tkill pid -3 must be EINVAL");
	CHECK(syscall(SYS_tgkill, self + 100000, self, 0) < 0 && errno == ESRCH, "tgkill wrong group ESRCH");
	/* kill(-1) reaches the kernel threads at least, which accept the probe. */
	CHECK(kill(-1, 0) == 0, "kill(-1, 0): %s", strerror(errno));

	pid = fork();
	if (pid == 0) {
		pause_ms(2000);
		_exit(0);
	}
	memset(&si, 0, sizeof(si));
	si.si_code = SI_USER;
	CHECK(syscall(SYS_rt_sigqueueinfo, pid, SIGUSR1, &si) < 0 && errno == EPERM,
	      "rt_sigqueueinfo SI_USER to another process must be EPERM");
	si.si_code = SI_TKILL;
	CHECK(syscall(SYS_rt_tgsigqueueinfo, pid, pid, SIGUSR1, &si) < 0 && errno == EPERM,
	      "rt_tgsigqueueinfo SI_TKILL to another thread must be EPERM");
	si.si_code = SI_QUEUE;
	CHECK(syscall(SYS_rt_sigqueueinfo, pid, 0, &si) == 0, "rt_sigqueueinfo SI_QUEUE probe allowed");
	kill(pid, SIGKILL);
	waitpid(pid, NULL, 0);

	/* Aimed at itself, any code is accepted. */
	hits = 0;
	set_handler(SIGUSR1, count_hit, 0);
	si.si_code = SI_USER;
	CHECK(syscall(SYS_rt_sigqueueinfo, self, SIGUSR1, &si) == 0 && hits == 1, "self-queued SI_USER accepted");
	set_default(SIGUSR1);
}

/* Sending to another user's process needs privilege; to one's own it does not. */
static void permission_child(void)
{
	pid_t peer;
	int status;

	if (setuid(1000))
		_exit(3);
	peer = fork();
	if (peer == 0) {
		pause_ms(5000);
		_exit(0);
	}
	CHECK(kill(1, 0) < 0 && errno == EPERM, "kill of root's process unprivileged: %s", strerror(errno));
	CHECK(syscall(SYS_tgkill, 1, 1, 0) < 0 && errno == EPERM, "tgkill of root's process: %s",
	      strerror(errno));
	CHECK(sigqueue(1, 0, (union sigval){0}) < 0 && errno == EPERM, "sigqueue to root's process: %s",
	      strerror(errno));
	CHECK(kill(peer, SIGKILL) == 0, "kill of a process of the same user: %s", strerror(errno));
	CHECK(waitpid(peer, &status, 0) == peer && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
	      "peer status %#x", status);
	_exit(failures ? 1 : 0);
}

/* Queued real-time signals count against the user's RLIMIT_SIGPENDING. */
static void sigpending_limit_child(void)
{
	struct rlimit two = {2, 2};
	pid_t self;

	/* A user of its own: nobody else's queued signals count. */
	if (setuid(4242) || setrlimit(RLIMIT_SIGPENDING, &two))
		_exit(3);
	self = my_pid();
	block(SIG_BLOCK, 40);
	CHECK(sigqueue(self, 40, (union sigval){1}) == 0 && sigqueue(self, 40, (union sigval){2}) == 0,
	      "two queued within the limit: %s", strerror(errno));
	CHECK(sigqueue(self, 40, (union sigval){3}) < 0 && errno == EAGAIN, "a third over the limit: %s",
	      strerror(errno));
	_exit(failures ? 1 : 0);
}

static void test_send_permissions(void)
{
	CHECK(WEXITSTATUS(child_status(permission_child, 0)) == 0, "permission checks");
	CHECK(WEXITSTATUS(child_status(sigpending_limit_child, 0)) == 0, "RLIMIT_SIGPENDING");
}

static double now_ms(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void send_usr2_to_parent(void)
{
	pause_ms(30);
	kill(parent_pid, SIGUSR2);
	_exit(0);
}

/* sigtimedwait. */
static void test_sigtimedwait(void)
{
	struct timespec zero = {0, 0}, bad = {0, 1000000000};
	siginfo_t si;
	sigset_t set;

	sigemptyset(&set);
	sigaddset(&set, SIGUSR2);
	block(SIG_BLOCK, SIGUSR2);
	CHECK(sigtimedwait(&set, &si, &zero) < 0 && errno == EAGAIN, "zero timeout with nothing pending EAGAIN");
	CHECK(sigtimedwait(&set, &si, &bad) < 0 && errno == EINVAL, "nanoseconds 1e9 EINVAL");
	raise(SIGUSR2);
	CHECK(sigtimedwait(&set, &si, &zero) == SIGUSR2 && si.si_signo == SIGUSR2 && si.si_code == SI_TKILL,
	      "pending SIGUSR2 taken, code %d", si.si_code);

	/* A timeout that runs out: EAGAIN, not before it. */
	struct timespec short_wait = {0, 50000000}, long_wait = {10, 0};
	double start = now_ms();
	CHECK(sigtimedwait(&set, &si, &short_wait) < 0 && errno == EAGAIN && now_ms() - start >= 49.0,
	      "50 ms timeout: errno %d after %.1f ms", errno, now_ms() - start);
	/* A signal sent during a long wait ends it with that signal. */
	parent_pid = my_pid();
	pid_t pid = fork();
	if (pid == 0)
		send_usr2_to_parent();
	start = now_ms();
	CHECK(sigtimedwait(&set, &si, &long_wait) == SIGUSR2 && si.si_pid == pid && now_ms() - start < 10000.0,
	      "signal during the wait: from %d", si.si_pid);
	waitpid(pid, NULL, 0);
	block(SIG_UNBLOCK, SIGUSR2);
}

/* The alternate stack. */
static char altstack[16384] __attribute__((aligned(16)));
static volatile int on_alt, alt_query_flags, alt_change_errno;

static void on_alt_handler(int sig)
{
	char here;
	stack_t cur, other;

	on_alt = (char *)&here > altstack && (char *)&here <= altstack + sizeof(altstack);
	sigaltstack(NULL, &cur);
	alt_query_flags = cur.ss_flags;
	memset(&other, 0, sizeof(other));
	other.ss_flags = SS_DISABLE;
	alt_change_errno = sigaltstack(&other, NULL) < 0 ? errno : 0;
}

static void test_sigaltstack(void)
{
	stack_t ss, old;

	ss.ss_sp = altstack;
	ss.ss_size = 2047;
	ss.ss_flags = 0;
	CHECK(sigaltstack(&ss, NULL) < 0 && errno == ENOMEM, "size 2047 must be ENOMEM");
	ss.ss_flags = 5;
	ss.ss_size = sizeof(altstack);
	CHECK(sigaltstack(&ss, NULL) < 0 && errno == EINVAL, "flags 5 must be EINVAL");
	ss.ss_flags = SS_DISABLE;
	ss.ss_size = 1;
	CHECK(sigaltstack(&ss, &old) == 0, "SS_DISABLE accepts any size");
	sigaltstack(NULL, &old);
	CHECK(old.ss_sp == NULL && old.ss_size == 0 && old.ss_flags == SS_DISABLE, "disabled state reported");

	ss.ss_sp = altstack;
	ss.ss_size = sizeof(altstack);
	ss.ss_flags = 0;
	CHECK(sigaltstack(&ss, NULL) == 0, "sigaltstack set: %s", strerror(errno));
	set_handler(SIGUSR1, on_alt_handler, SA_ONSTACK);
	raise(SIGUSR1);
	CHECK(on_alt, "SA_ONSTACK handler ran on the alternate stack");
	CHECK(alt_query_flags == SS_ONSTACK, "query inside reports SS_ONSTACK, got %d", alt_query_flags);
	CHECK(alt_change_errno == EPERM, "changing the stack while on it must be EPERM, got %d", alt_change_errno);
	ss.ss_flags = SS_DISABLE;
	sigaltstack(&ss, NULL);
	set_default(SIGUSR1);
}

int main(void)
{
	test_handler_flags();
	test_thumb_handler();
	test_siginfo_fault();
	test_sigkill();
	test_pending();
	test_rt_queue();
	test_sigsuspend();
	test_restart();
	test_default_actions();
	test_send_errors();
	test_send_permissions();
	test_sigtimedwait();
	test_sigaltstack();
	if (failures) {
		printf("signals: %d FAILED\n", failures);
		return 1;
	}
	printf("signals: passed\n");
	return 0;
}
