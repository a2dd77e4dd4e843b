/*
 * Process tracing from user space, one part a program (ptrace PART, each
 * starting as root): a tracer reads and writes its tracee's memory, user
 * area, general and VFP registers and thread area; stops it at system-call
 * entry and exit and changes or skips the call; receives fork, vfork, exec
 * and exit events; seizes, interrupts and listens across a group stop;
 * detaches with a signal; and is refused where the access rule says so.
 * The calls are made raw (syscall) so that errors are the kernel's own.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef PTRACE_GETVFPREGS
#define PTRACE_GETVFPREGS 27
#define PTRACE_SETVFPREGS 28
#endif
#define PTRACE_GET_THREAD_AREA_ARM 22
#define PTRACE_SET_SYSCALL_ARM 23
#define PTRACE_GETHBPREGS_ARM 29
#define PTRACE_SETHBPREGS_ARM 30
#define NT_PRSTATUS_ 1
#define NT_ARM_VFP_ 0x400

static const char *part = "?";
static int failures;

#define CHECK(cond, ...)                                  \
	do {                                              \
		if (!(cond)) {                            \
			printf("ptrace %s: FAILED: ", part); \
			printf(__VA_ARGS__);              \
			printf("\n");                     \
			fflush(stdout);                   \
			failures++;                       \
		}                                         \
	} while (0)

/* The user registers as GETREGS gives them: r0-r15, cpsr, ORIG_r0. */
struct regs {
	unsigned long r[18];
};
#define R_IP 12
#define R_SP 13
#define R_PC 15
#define R_CPSR 16
#define R_ORIG_R0 17

struct vfp {
	unsigned long long d[32];
	unsigned long fpscr;
};

/* A raw call's result: the value, or -errno. */
static long pt(long req, long pid, unsigned long addr, unsigned long data)
{
	long r = syscall(SYS_ptrace, req, pid, addr, data);

	return r == -1 ? -errno : r;
}

static long ptp(long req, long pid, unsigned long addr, void *data)
{
	return pt(req, pid, addr, (unsigned long)data);
}

/* One wait for pid (any child with -1) including clones; the status. */
static int wait_for(pid_t pid, pid_t *who)
{
	int status = -1;
	pid_t r = waitpid(pid, &status, __WALL);

	if (who)
		*who = r;
	return r < 0 ? -1 : status;
}

static int stopsig(int status)
{
	return WIFSTOPPED(status) ? WSTOPSIG(status) : -1;
}

static int event_of(int status)
{
	return (status >> 16) & 0xff;
}

/* A child that traces-me and stops; the parent sees the stop. */
static pid_t traced_child(void (*fn)(void))
{
	pid_t pid = fork();

	if (pid == 0) {
		if (pt(PTRACE_TRACEME, 0, 0, 0) != 0)
			_exit(100);
		syscall(SYS_kill, syscall(SYS_getpid), SIGSTOP);
		fn();
		_exit(99);
	}
	int status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGSTOP, "the traced child's first stop: status 0x%x", status);
	return pid;
}

static void expect_exit(pid_t pid, int code, const char *what)
{
	int status = wait_for(pid, NULL);

	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == code, "%s: status 0x%x, not exit %d", what, status,
	      code);
}

/* ---- memory, user area, registers ---- */

static volatile unsigned long magic;
static volatile double vfp_in;

/* Puts 7 in r4, traps, and returns what r4 holds after the trap. */
__attribute__((target("arm"), noinline)) static unsigned long break_with_r4(void)
{
	unsigned long v;

	asm volatile("mov r4, #7\n\t"
		     ".word 0xe7f001f0\n\t"
		     "mov %0, r4"
		     : "=r"(v)
		     :
		     : "r4", "memory");
	return v;
}

/* Loads d0 with 1.5 and d1 with 0, traps, and returns d1 after the trap. */
__attribute__((target("arm"), noinline)) static double break_with_vfp(void)
{
	double out;

	asm volatile("vmov.f64 d0, #1.5\n\t"
		     "vsub.f64 d1, d1, d1\n\t"
		     ".word 0xe7f001f0\n\t"
		     "vmov.f64 %P0, d1"
		     : "=w"(out)
		     :
		     : "d0", "d1", "memory");
	return out;
}

static void regs_child(void)
{
	magic = 0x12345678;
	/* Stop again so that the tracer reads magic's new value. */
	syscall(SYS_kill, syscall(SYS_getpid), SIGSTOP);
	if (magic != 0xcafebabe)
		_exit(1);
	if (break_with_r4() != 42)
		_exit(2);
	if (break_with_vfp() != 2.25)
		_exit(3);
	_exit(0);
}

static void part_regs(void)
{
	pid_t pid = traced_child(regs_child);
	struct regs r, r2;
	siginfo_t si;
	long word;
	int status;

	/* The first stop came from the SIGSTOP of kill. */
	CHECK(ptp(PTRACE_GETSIGINFO, pid, 0, &si) == 0 && si.si_signo == SIGSTOP && si.si_code == SI_USER,
	      "siginfo of the first stop: signo %d code %d", si.si_signo, si.si_code);
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == 0, "continue");
	status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGSTOP, "the second stop: 0x%x", status);

	/* Memory: the child's copy of magic changed, the tracer's did not. */
	CHECK(ptp(PTRACE_PEEKDATA, pid, (unsigned long)&magic, &word) == 0 && word == 0x12345678,
	      "peekdata of magic: %lx", word);
	CHECK(magic == 0, "the tracer's own magic changed");
	CHECK(pt(PTRACE_POKEDATA, pid, (unsigned long)&magic, 0xcafebabe) == 0, "pokedata");
	CHECK(ptp(PTRACE_PEEKTEXT, pid, 0, &word) == -EIO, "peek at address 0: not EIO");
	CHECK(pt(PTRACE_POKEDATA, pid, 0, 1) == -EIO, "poke at address 0: not EIO");

	/* The user area: registers, then zeros up to 296; misaligned or past it EIO. */
	CHECK(ptp(PTRACE_GETREGS, pid, 0, &r) == 0, "getregs");
	CHECK((r.r[R_CPSR] & 0x1f) == 0x10, "cpsr 0x%lx is not user mode", r.r[R_CPSR]);
	CHECK(ptp(PTRACE_PEEKUSER, pid, 64, &word) == 0 && word == (long)r.r[R_CPSR], "peekuser 64 is not cpsr");
	CHECK(ptp(PTRACE_PEEKUSER, pid, 60, &word) == 0 && word == (long)r.r[R_PC], "peekuser 60 is not pc");
	CHECK(ptp(PTRACE_PEEKUSER, pid, 72, &word) == 0 && word == 0, "peekuser 72: %ld", word);
	CHECK(ptp(PTRACE_PEEKUSER, pid, 0x10004, &word) == 0 && word != 0, "peekuser 0x10004 (data start)");
	CHECK(ptp(PTRACE_PEEKUSER, pid, 296, &word) == -EIO, "peekuser 296: not EIO");
	CHECK(ptp(PTRACE_PEEKUSER, pid, 2, &word) == -EIO, "peekuser 2: not EIO");
	CHECK(pt(PTRACE_POKEUSER, pid, 64, r.r[R_CPSR] | 0x80) == -EINVAL, "poke of cpsr with I set");
	CHECK(pt(PTRACE_POKEUSER, pid, 64, (r.r[R_CPSR] & ~0x1fUL) | 0x13) == -EINVAL, "poke of cpsr in SVC mode");
	CHECK(pt(PTRACE_POKEUSER, pid, 100, 5) == 0, "poke of user-area padding");
	CHECK(pt(PTRACE_POKEUSER, pid, 296, 5) == -EIO, "poke at 296");

	/* The register sets: sizes written back, unknown type and odd length refused. */
	struct iovec iov = { &r2, sizeof(r2) };
	CHECK(ptp(PTRACE_GETREGSET, pid, NT_PRSTATUS_, &iov) == 0 && iov.iov_len == 72 &&
		      memcmp(&r, &r2, sizeof(r)) == 0,
	      "getregset NT_PRSTATUS: len %zu", iov.iov_len);
	struct vfp big[2];
	iov.iov_base = big;
	iov.iov_len = sizeof(big) & ~3UL;
	CHECK(ptp(PTRACE_GETREGSET, pid, NT_ARM_VFP_, &iov) == 0 && iov.iov_len == 260,
	      "getregset NT_ARM_VFP: len %zu", iov.iov_len);
	iov.iov_len = 6;
	CHECK(ptp(PTRACE_GETREGSET, pid, NT_PRSTATUS_, &iov) == -EINVAL, "getregset of 6 bytes");
	iov.iov_len = 72;
	CHECK(ptp(PTRACE_GETREGSET, pid, 0x999, &iov) == -EINVAL, "getregset of an unknown type");

	/* The thread area is the child's TLS pointer, inherited from this one. */
	unsigned long tls = 0;
	CHECK(ptp(PTRACE_GET_THREAD_AREA_ARM, pid, 0, &tls) == 0 && tls == (unsigned long)__builtin_thread_pointer(),
	      "thread area 0x%lx", tls);
	CHECK(pt(PTRACE_SINGLESTEP, pid, 0, 0) == -EIO, "single-step is not EIO");

	/* The breakpoint instruction: SIGTRAP at its own address, r4 read, changed, and pc moved past. */
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == 0, "continue to the breakpoint");
	status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGTRAP, "breakpoint stop: 0x%x", status);
	CHECK(ptp(PTRACE_GETSIGINFO, pid, 0, &si) == 0 && si.si_code == 1 /* TRAP_BRKPT */,
	      "breakpoint siginfo code %d", si.si_code);
	CHECK(ptp(PTRACE_GETREGS, pid, 0, &r) == 0 && r.r[4] == 7, "r4 at the breakpoint: %lu", r.r[4]);
	CHECK((unsigned long)si.si_addr == r.r[R_PC], "si_addr %p is not pc 0x%lx", si.si_addr, r.r[R_PC]);
	CHECK(ptp(PTRACE_PEEKTEXT, pid, r.r[R_PC], &word) == 0 && (unsigned long)word == 0xe7f001f0,
	      "the word at pc: 0x%lx", word);
	r.r[4] = 42;
	r.r[R_PC] += 4;
	/* F set in a SETREGS buffer is accepted and cleared. */
	r.r[R_CPSR] |= 0x40;
	CHECK(ptp(PTRACE_SETREGS, pid, 0, &r) == 0, "setregs");
	CHECK(ptp(PTRACE_GETREGS, pid, 0, &r2) == 0 && !(r2.r[R_CPSR] & 0x40) && r2.r[4] == 42,
	      "cpsr after setregs 0x%lx", r2.r[R_CPSR]);
	r.r[R_CPSR] = (r.r[R_CPSR] & ~0x1fUL) | 0x13;
	CHECK(ptp(PTRACE_SETREGS, pid, 0, &r) == -EINVAL, "setregs with SVC mode");
	CHECK(ptp(PTRACE_GETREGS, pid, 0, &r2) == 0 && (r2.r[R_CPSR] & 0x1f) == 0x10, "a refused setregs changed cpsr");

	/* VFP: d0 as the child set it; d1 set by the tracer is what the child reads. */
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == 0, "continue to the VFP breakpoint");
	status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGTRAP, "VFP breakpoint stop: 0x%x", status);
	struct vfp v;
	double d;
	CHECK(ptp(PTRACE_GETVFPREGS, pid, 0, &v) == 0, "getvfpregs");
	memcpy(&d, &v.d[0], sizeof(d));
	CHECK(d == 1.5, "d0 reads %f", d);
	d = 2.25;
	memcpy(&v.d[1], &d, sizeof(d));
	CHECK(ptp(PTRACE_SETVFPREGS, pid, 0, &v) == 0, "setvfpregs");
	CHECK(ptp(PTRACE_GETREGS, pid, 0, &r) == 0, "getregs at the VFP breakpoint");
	r.r[R_PC] += 4;
	CHECK(ptp(PTRACE_SETREGS, pid, 0, &r) == 0, "setregs past the VFP breakpoint");
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == 0, "continue to the end");
	expect_exit(pid, 0, "the child's view of memory and registers");
}

/* ---- system-call stops ---- */

static void syscall_child(void)
{
	/* The tracer turns getppid into getpid, and skips getuid with its own result. */
	long r = syscall(SYS_getppid);

	if (r != syscall(SYS_getpid))
		_exit(1);
	if (syscall(SYS_getuid) != 1234)
		_exit(2);
	_exit(0);
}

/* Resumes to the next system-call stop; false (its status in *last) when the child stopped otherwise or ended. */
static int to_syscall_stop(pid_t pid, struct regs *r, int *last)
{
	if (pt(PTRACE_SYSCALL, pid, 0, 0) != 0)
		return 0;
	*last = wait_for(pid, NULL);
	if (stopsig(*last) != (SIGTRAP | 0x80))
		return 0;
	return ptp(PTRACE_GETREGS, pid, 0, r) == 0;
}

static void part_syscall(void)
{
	pid_t pid = traced_child(syscall_child);
	struct regs r;
	int entries = 0, exits = 0, changed = 0, skipped = 0, last = -1;

	CHECK(pt(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACESYSGOOD) == 0, "setoptions TRACESYSGOOD");
	CHECK(pt(PTRACE_SETOPTIONS, pid, 0, 1 << 30) == -EINVAL, "setoptions with an unknown bit: not EINVAL");
	for (int i = 0; i < 40 && to_syscall_stop(pid, &r, &last); i++) {
		if (r.r[R_IP] == 0) {
			entries++;
			if (r.r[7] == SYS_getppid) {
				CHECK(pt(PTRACE_SET_SYSCALL_ARM, pid, 0, SYS_getpid) == 0, "set_syscall");
				changed++;
			} else if (r.r[7] == SYS_getuid) {
				CHECK(pt(PTRACE_SET_SYSCALL_ARM, pid, 0, -1) == 0, "set_syscall -1");
				r.r[0] = 1234;
				CHECK(ptp(PTRACE_SETREGS, pid, 0, &r) == 0, "setregs of the skipped call's result");
				skipped++;
			}
		} else {
			CHECK(r.r[R_IP] == 1, "ip 0x%lx at a stop is neither 0 nor 1", r.r[R_IP]);
			exits++;
			if (changed == 1 && exits == entries && r.r[7] == SYS_getppid) {
				CHECK(r.r[0] == (unsigned long)pid, "getppid turned getpid returned %lu, not %d", r.r[0],
				      pid);
				changed++;
			}
		}
	}
	CHECK(entries >= 3 && exits >= 2, "entry stops %d, exit stops %d", entries, exits);
	CHECK(changed == 2 && skipped == 1, "changed %d, skipped %d", changed, skipped);
	CHECK(WIFEXITED(last) && WEXITSTATUS(last) == 0, "the child's view of its changed calls: status 0x%x", last);
}

/* ---- events ---- */

static void events_child(void)
{
	pid_t p = fork();

	if (p == 0) {
		execl("/bin/ptrace", "ptrace", "exit7", (char *)NULL);
		_exit(98);
	}
	waitpid(p, NULL, 0);
	p = vfork();
	if (p == 0)
		_exit(5);
	waitpid(p, NULL, 0);
	_exit(3);
}

static void part_events(void)
{
	pid_t pid = traced_child(events_child), who, grandchild;
	unsigned long msg = 0;
	int status;

	CHECK(pt(PTRACE_SETOPTIONS, pid, 0,
		 PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC | PTRACE_O_TRACEVFORKDONE |
			 PTRACE_O_TRACEEXIT) == 0,
	      "setoptions");
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == 0, "continue to the fork");
	status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGTRAP && event_of(status) == PTRACE_EVENT_FORK, "fork event: 0x%x", status);
	CHECK(ptp(PTRACE_GETEVENTMSG, pid, 0, &msg) == 0 && msg > 0, "fork event message %lu", msg);
	grandchild = (pid_t)msg;

	/* The new child is traced from its start: it stops first. */
	status = wait_for(grandchild, NULL);
	CHECK(stopsig(status) == SIGSTOP, "the fork child's first stop: 0x%x", status);
	CHECK(pt(PTRACE_CONT, grandchild, 0, 0) == 0, "continue the fork child");
	status = wait_for(grandchild, NULL);
	CHECK(stopsig(status) == SIGTRAP && event_of(status) == PTRACE_EVENT_EXEC, "exec event: 0x%x", status);
	CHECK(ptp(PTRACE_GETEVENTMSG, grandchild, 0, &msg) == 0 && msg == (unsigned long)grandchild,
	      "exec event message %lu", msg);
	CHECK(pt(PTRACE_CONT, grandchild, 0, 0) == 0, "continue after exec");
	status = wait_for(grandchild, NULL);
	CHECK(stopsig(status) == SIGTRAP && event_of(status) == PTRACE_EVENT_EXIT, "exit event: 0x%x", status);
	CHECK(ptp(PTRACE_GETEVENTMSG, grandchild, 0, &msg) == 0 && msg == 7 << 8, "exit event message 0x%lx", msg);
	CHECK(pt(PTRACE_CONT, grandchild, 0, 0) == 0, "continue at exit");
	/* The tracer reaps the traced zombie first; then its real parent, the child, gets it. */
	status = wait_for(grandchild, NULL);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 7, "the exec'd program's exit to the tracer: 0x%x", status);

	/* The fork child's end reaches its real parent as SIGCHLD, which the tracer passes on. */
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == 0, "continue to the vfork");
	status = wait_for(pid, NULL);
	if (stopsig(status) == SIGCHLD && event_of(status) == 0) {
		CHECK(pt(PTRACE_CONT, pid, 0, SIGCHLD) == 0, "continue with SIGCHLD");
		status = wait_for(pid, NULL);
	}
	CHECK(stopsig(status) == SIGTRAP && event_of(status) == PTRACE_EVENT_VFORK, "vfork event: 0x%x", status);
	CHECK(ptp(PTRACE_GETEVENTMSG, pid, 0, &msg) == 0 && msg > 0, "vfork event message");
	grandchild = (pid_t)msg;
	status = wait_for(grandchild, NULL);
	CHECK(stopsig(status) == SIGSTOP, "the vfork child's first stop: 0x%x", status);
	CHECK(pt(PTRACE_CONT, grandchild, 0, 0) == 0, "continue the vfork child");
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == 0, "continue the vforking child");
	/* The vfork child's exit event and the parent's vfork-done event come in either order. */
	int done = 0, exited = 0;
	for (int i = 0; i < 4 && !(done && exited); i++) {
		status = wait_for(-1, &who);
		if (who == pid && event_of(status) == PTRACE_EVENT_VFORK_DONE) {
			done = 1;
			CHECK(ptp(PTRACE_GETEVENTMSG, pid, 0, &msg) == 0 && msg == (unsigned long)grandchild,
			      "vfork-done message %lu", msg);
			pt(PTRACE_CONT, pid, 0, 0);
		} else if (who == pid && stopsig(status) == SIGCHLD) {
			pt(PTRACE_CONT, pid, 0, SIGCHLD);
		} else if (who == grandchild && event_of(status) == PTRACE_EVENT_EXIT) {
			pt(PTRACE_CONT, grandchild, 0, 0);
		} else if (who == grandchild && WIFEXITED(status)) {
			exited = WEXITSTATUS(status) == 5;
		}
	}
	CHECK(done && exited, "vfork-done %d, vfork child's exit 5 seen %d", done, exited);
	status = wait_for(pid, NULL);
	while (stopsig(status) == SIGCHLD && event_of(status) == 0) {
		pt(PTRACE_CONT, pid, 0, SIGCHLD);
		status = wait_for(pid, NULL);
	}
	CHECK(stopsig(status) == SIGTRAP && event_of(status) == PTRACE_EVENT_EXIT, "the child's exit event: 0x%x",
	      status);
	pt(PTRACE_CONT, pid, 0, 0);
	expect_exit(pid, 3, "the events child");
}

/* ---- seize, interrupt, listen, signals ---- */

static volatile sig_atomic_t got_usr1;

static void on_usr1(int sig)
{
	got_usr1 = 1;
}

static void part_seize(void)
{
	int fds[2];
	siginfo_t si;
	int status;
	char c;

	CHECK(pipe(fds) == 0, "pipe");
	pid_t pid = fork();
	if (pid == 0) {
		signal(SIGUSR1, on_usr1);
		write(fds[1], "r", 1);
		while (!got_usr1)
			usleep(1000);
		write(fds[1], "u", 1);
		_exit(10);
	}
	/* Seized once it runs its loop, with its own signal mask. */
	CHECK(read(fds[0], &c, 1) == 1 && c == 'r', "the child did not start");
	CHECK(pt(PTRACE_SEIZE, pid, 1, 0) == -EIO, "seize with addr 1: not EIO");
	CHECK(pt(PTRACE_SEIZE, pid, 0, 1 << 30) == -EIO, "seize with an unknown option: not EIO");
	CHECK(pt(PTRACE_SEIZE, pid, 0, 0) == 0, "seize");
	CHECK(pt(PTRACE_SEIZE, pid, 0, 0) == -EPERM, "second seize: not EPERM");
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == -ESRCH, "continue of a running tracee: not ESRCH");
	CHECK(waitpid(pid, &status, WNOHANG) == 0, "seize stopped the child");

	/* Interrupt: a stop event with SIGTRAP outside a group stop. */
	CHECK(pt(PTRACE_INTERRUPT, pid, 0, 0) == 0, "interrupt");
	status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGTRAP && event_of(status) == PTRACE_EVENT_STOP, "interrupt stop: 0x%x", status);
	CHECK(ptp(PTRACE_GETSIGINFO, pid, 0, &si) == 0 && (si.si_code >> 8) == PTRACE_EVENT_STOP,
	      "interrupt siginfo code 0x%x", si.si_code);

	/* Signal masks: the tracer blocks SIGUSR2 for the child; a size other than 8 is refused. */
	unsigned long long mask = 0;
	CHECK(ptp(PTRACE_GETSIGMASK, pid, 4, &mask) == -EINVAL, "getsigmask of 4 bytes");
	long rc = ptp(PTRACE_GETSIGMASK, pid, 8, &mask);
	CHECK(rc == 0 && !(mask & (1ULL << (SIGUSR2 - 1))), "getsigmask: %ld, mask 0x%llx", rc, mask);
	mask |= 1ULL << (SIGUSR2 - 1) | 1ULL << (SIGKILL - 1);
	CHECK(ptp(PTRACE_SETSIGMASK, pid, 8, &mask) == 0, "setsigmask");
	CHECK(ptp(PTRACE_GETSIGMASK, pid, 8, &mask) == 0 && (mask & (1ULL << (SIGUSR2 - 1))) &&
		      !(mask & (1ULL << (SIGKILL - 1))),
	      "the mask read back: 0x%llx", mask);

	/* Queued records of the blocked signal are visible to PEEKSIGINFO. */
	union sigval sv = { .sival_int = 77 };
	CHECK(sigqueue(pid, SIGUSR2, sv) == 0, "sigqueue");
	struct {
		unsigned long long off;
		unsigned int flags;
		int nr;
	} args = { 0, 1 /* the group's queue */, 4 };
	siginfo_t recs[4];
	long n = ptp(PTRACE_PEEKSIGINFO, pid, (unsigned long)&args, recs);
	CHECK(n == 1 && recs[0].si_signo == SIGUSR2 && recs[0].si_value.sival_int == 77,
	      "peeksiginfo: %ld records", n);
	args.flags = 0;
	CHECK(ptp(PTRACE_PEEKSIGINFO, pid, (unsigned long)&args, recs) == 0, "peeksiginfo of the empty thread queue");
	args.flags = 2;
	CHECK(ptp(PTRACE_PEEKSIGINFO, pid, (unsigned long)&args, recs) == -EINVAL, "peeksiginfo flags 2");
	args.flags = 0;
	args.nr = -1;
	CHECK(ptp(PTRACE_PEEKSIGINFO, pid, (unsigned long)&args, recs) == -EINVAL, "peeksiginfo nr -1");

	/* SIGSTOP: the signal stop, then, resumed with it, the group stop as a stop event. */
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == 0, "continue after interrupt");
	kill(pid, SIGSTOP);
	status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGSTOP && event_of(status) == 0, "SIGSTOP's signal stop: 0x%x", status);
	CHECK(pt(PTRACE_CONT, pid, 0, SIGSTOP) == 0, "continue with SIGSTOP");
	status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGSTOP && event_of(status) == PTRACE_EVENT_STOP, "group-stop event: 0x%x", status);

	/* Listen: the child stays stopped and unreported until SIGCONT traps it again. */
	CHECK(pt(PTRACE_LISTEN, pid, 0, 0) == 0, "listen");
	usleep(20000);
	CHECK(waitpid(pid, &status, WNOHANG | __WALL) == 0, "a listening child was reported: 0x%x", status);
	kill(pid, SIGCONT);
	status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGTRAP && event_of(status) == PTRACE_EVENT_STOP, "trap after SIGCONT: 0x%x",
	      status);

	/* A signal stop for SIGWINCH (a traced child ignores nothing); detach replaces it with SIGUSR1. */
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == 0, "continue after the trap");
	kill(pid, SIGWINCH);
	status = wait_for(pid, NULL);
	/* The SIGCONT that ended the stop is still to be delivered: it comes first. */
	if (stopsig(status) == SIGCONT) {
		CHECK(pt(PTRACE_CONT, pid, 0, SIGCONT) == 0, "continue with SIGCONT");
		status = wait_for(pid, NULL);
	}
	CHECK(stopsig(status) == SIGWINCH && event_of(status) == 0, "SIGWINCH's signal stop: 0x%x", status);
	CHECK(pt(PTRACE_DETACH, pid, 0, 65) == -EIO, "detach with signal 65");
	CHECK(pt(PTRACE_DETACH, pid, 0, SIGUSR1) == 0, "detach with SIGUSR1");
	CHECK(read(fds[0], &c, 1) == 1 && c == 'u', "the detached child's handler did not run");
	expect_exit(pid, 10, "the detached child");
	close(fds[0]);
	close(fds[1]);
}

/* Attach (the old way): the SIGSTOP it sends, and a job-control trap with no record. */
static void part_attach(void)
{
	int status;
	siginfo_t si;
	pid_t pid = fork();

	if (pid == 0) {
		for (;;)
			usleep(1000);
	}
	CHECK(pt(PTRACE_ATTACH, getpid(), 0, 0) == -EPERM, "attach to itself: not EPERM");
	CHECK(pt(PTRACE_ATTACH, 2, 0, 0) == -EPERM, "attach to kthreadd: not EPERM");
	CHECK(pt(PTRACE_ATTACH, 32000, 0, 0) == -ESRCH, "attach to no process: not ESRCH");
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == -ESRCH, "continue of an untraced child: not ESRCH");
	CHECK(pt(PTRACE_ATTACH, pid, 0, 0) == 0, "attach");
	status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGSTOP, "the attach stop: 0x%x", status);
	CHECK(ptp(PTRACE_GETSIGINFO, pid, 0, &si) == 0 && si.si_signo == SIGSTOP, "attach stop siginfo");
	CHECK(pt(PTRACE_CONT, pid, 0, SIGSTOP) == 0, "continue with SIGSTOP");
	status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGSTOP && event_of(status) == 0, "group stop of an attached child: 0x%x", status);
	CHECK(ptp(PTRACE_GETSIGINFO, pid, 0, &si) == -EINVAL, "siginfo of a job-control trap: not EINVAL");

	/* A tracer's kill ends the child; the tracer collects it. */
	CHECK(pt(PTRACE_KILL, pid, 0, 0) == 0, "kill");
	status = wait_for(pid, NULL);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "killed tracee: 0x%x", status);
}

/* A tracer that is not the real parent: it sees the exit first; the parent after it. */
static void part_reparent(void)
{
	int go[2], ready[2];
	int status;
	char c;

	CHECK(pipe(go) == 0 && pipe(ready) == 0, "pipes");
	pid_t child = fork();
	if (child == 0) {
		read(go[0], &c, 1);
		_exit(4);
	}
	pid_t tracer = fork();
	if (tracer == 0) {
		int ok = pt(PTRACE_SEIZE, child, 0, 0) == 0;

		write(ready[1], "r", 1);
		status = wait_for(child, NULL);
		/* The real parent must not have it yet. */
		ok &= WIFEXITED(status) && WEXITSTATUS(status) == 4;
		write(ready[1], "w", 1);
		_exit(ok ? 0 : 1);
	}
	CHECK(read(ready[0], &c, 1) == 1, "tracer ready");
	write(go[1], "g", 1);
	/* Until the tracer has reaped its view, the real parent sees nothing. */
	CHECK(read(ready[0], &c, 1) == 1 && c == 'w', "tracer waited");
	CHECK(waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 4,
	      "the real parent's report after the tracer's: 0x%x", status);
	expect_exit(tracer, 0, "the tracer");
}

/* PTRACE_O_EXITKILL: the tracer's exit kills its tracees. */
static void part_exitkill(void)
{
	int ready[2], status;
	char c;

	CHECK(pipe(ready) == 0, "pipe");
	pid_t child = fork();
	if (child == 0) {
		for (;;)
			usleep(1000);
	}
	pid_t tracer = fork();
	if (tracer == 0) {
		int ok = pt(PTRACE_SEIZE, child, 0, PTRACE_O_EXITKILL) == 0;

		write(ready[1], ok ? "y" : "n", 1);
		_exit(0);
	}
	CHECK(read(ready[0], &c, 1) == 1 && c == 'y', "seize with EXITKILL");
	expect_exit(tracer, 0, "the tracer");
	CHECK(waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
	      "the tracee of an exited EXITKILL tracer: 0x%x", status);
}

/* ---- the access rule ---- */

static void part_access(void)
{
	int ready[2], result[2];
	char c;

	CHECK(pipe(ready) == 0 && pipe(result) == 0, "pipes");
	/* A root-owned target. */
	pid_t rootchild = fork();
	if (rootchild == 0) {
		for (;;)
			usleep(1000);
	}
	/* A target of uid 1000, not dumpable after its change of IDs until it says so. */
	pid_t target = fork();
	if (target == 0) {
		if (setuid(1000) != 0)
			_exit(1);
		write(ready[1], prctl(PR_GET_DUMPABLE) == 0 ? "0" : "1", 1);
		read(result[0], &c, 1);
		prctl(PR_SET_DUMPABLE, 1);
		write(ready[1], "d", 1);
		for (;;)
			usleep(1000);
	}
	CHECK(read(ready[0], &c, 1) == 1 && c == '0', "a changed-uid process stays dumpable");

	int tr[2], back[2];
	CHECK(pipe(tr) == 0 && pipe(back) == 0, "pipes");
	pid_t tracer = fork();
	if (tracer == 0) {
		char r[4];

		if (setuid(1000) != 0)
			_exit(1);
		r[0] = pt(PTRACE_ATTACH, rootchild, 0, 0) == -EPERM ? 'y' : 'n';
		r[1] = pt(PTRACE_SEIZE, target, 0, 0) == -EPERM ? 'y' : 'n';
		write(result[1], "x", 1);
		read(tr[0], &c, 1);
		r[2] = pt(PTRACE_SEIZE, target, 0, 0) == 0 ? 'y' : 'n';
		r[3] = pt(PTRACE_DETACH, target, 0, 0) == -ESRCH ? 'y' : 'n';
		write(back[1], r, 4);
		_exit(0);
	}
	CHECK(read(ready[0], &c, 1) == 1 && c == 'd', "the target made itself dumpable");
	write(tr[1], "g", 1);
	char r[4] = { 0 };
	CHECK(read(back[0], r, 4) == 4, "tracer's results");
	CHECK(r[0] == 'y', "uid 1000 attaching to a root process: not EPERM");
	CHECK(r[1] == 'y', "uid 1000 seizing a non-dumpable uid-1000 process: not EPERM");
	CHECK(r[2] == 'y', "uid 1000 seizing a dumpable uid-1000 process: refused");
	CHECK(r[3] == 'y', "detach of a running tracee: not ESRCH");
	expect_exit(tracer, 0, "the unprivileged tracer");
	kill(rootchild, SIGKILL);
	kill(target, SIGKILL);
	waitpid(rootchild, NULL, 0);
	waitpid(target, NULL, 0);
}

/* ---- hardware breakpoints ---- */

static volatile int watched;

__attribute__((target("arm"), noinline, aligned(8))) static int hbp_function(int x)
{
	return x + 1;
}

static void hbp_child(void)
{
	watched = 1;
	if (hbp_function(1) != 2)
		_exit(1);
	_exit(0);
}

static void part_hbp(void)
{
	pid_t pid = traced_child(hbp_child);
	unsigned long word = 0, v;
	siginfo_t si;
	int status;

	/* The resource word: debug architecture, watchpoint length and the slot counts. */
	CHECK(ptp(PTRACE_GETHBPREGS_ARM, pid, 0, &word) == 0, "gethbpregs 0");
	printf("ptrace hbp: resource word 0x%08lx\n", word);
	CHECK((word >> 24) >= 3 && (word & 0xff) > 0 && ((word >> 8) & 0xff) > 0 &&
		      (((word >> 16) & 0xff) == 4 || ((word >> 16) & 0xff) == 8),
	      "resource word 0x%lx", word);
	CHECK(ptp(PTRACE_GETHBPREGS_ARM, pid, 1, &word) == 0 && word == 0, "empty slot 1 reads %lu", word);
	CHECK(ptp(PTRACE_GETHBPREGS_ARM, pid, 65, &word) == -EINVAL, "slot 65: not EINVAL");

	/* A store watchpoint is refused on a breakpoint slot, accepted on a watchpoint slot. */
	v = 0x1f5;
	CHECK(ptp(PTRACE_SETHBPREGS_ARM, pid, 2, &v) == -EINVAL, "store control on a breakpoint slot");
	v = (unsigned long)&watched;
	CHECK(ptp(PTRACE_SETHBPREGS_ARM, pid, -1, &v) == 0, "watchpoint address");
	v = 0x1f5;
	CHECK(ptp(PTRACE_SETHBPREGS_ARM, pid, -2, &v) == 0, "watchpoint control");
	CHECK(ptp(PTRACE_GETHBPREGS_ARM, pid, -1, &word) == 0 && word == (unsigned long)&watched,
	      "watchpoint address reads 0x%lx", word);
	CHECK(ptp(PTRACE_GETHBPREGS_ARM, pid, -2, &word) == 0 && word == 0x1f5, "watchpoint control reads 0x%lx",
	      word);
	/* An execute breakpoint on hbp_function. */
	v = (unsigned long)hbp_function;
	CHECK(ptp(PTRACE_SETHBPREGS_ARM, pid, 1, &v) == 0, "breakpoint address");
	v = 0x1e5;
	CHECK(ptp(PTRACE_SETHBPREGS_ARM, pid, 2, &v) == 0, "breakpoint control");
	CHECK(ptp(PTRACE_GETHBPREGS_ARM, pid, 1, &word) == 0 && word == (unsigned long)hbp_function,
	      "breakpoint address reads 0x%lx", word);

	/* The store hits the watchpoint: SIGTRAP, si_errno -1 (slot 16). */
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == 0, "continue to the store");
	status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGTRAP, "watchpoint stop: 0x%x", status);
	CHECK(ptp(PTRACE_GETSIGINFO, pid, 0, &si) == 0 && si.si_code == 4 /* TRAP_HWBKPT */ && si.si_errno == -1,
	      "watchpoint siginfo code %d errno %d", si.si_code, si.si_errno);
	v = 0x1f4;
	CHECK(ptp(PTRACE_SETHBPREGS_ARM, pid, -2, &v) == 0, "watchpoint disabled");

	/* The call hits the breakpoint: si_errno 1, at the function's first instruction. */
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == 0, "continue to the call");
	status = wait_for(pid, NULL);
	CHECK(stopsig(status) == SIGTRAP, "breakpoint stop: 0x%x", status);
	CHECK(ptp(PTRACE_GETSIGINFO, pid, 0, &si) == 0 && si.si_code == 4 && si.si_errno == 1 &&
		      (unsigned long)si.si_addr == (unsigned long)hbp_function,
	      "breakpoint siginfo code %d errno %d addr %p", si.si_code, si.si_errno, si.si_addr);
	v = 0x1e4;
	CHECK(ptp(PTRACE_SETHBPREGS_ARM, pid, 2, &v) == 0, "breakpoint disabled");
	CHECK(pt(PTRACE_CONT, pid, 0, 0) == 0, "continue to the end");
	expect_exit(pid, 0, "the breakpoint child");
}

int main(int argc, char **argv)
{
	static const struct {
		const char *name;
		void (*fn)(void);
	} parts[] = {
		{ "regs", part_regs },	       { "syscall", part_syscall },   { "events", part_events },
		{ "seize", part_seize },       { "attach", part_attach },     { "reparent", part_reparent },
		{ "exitkill", part_exitkill }, { "access", part_access },     { "hbp", part_hbp },
	};

	setvbuf(stdout, NULL, _IONBF, 0);
	if (argc > 1 && strcmp(argv[1], "exit7") == 0)
		_exit(7);
	part = argc > 1 ? argv[1] : "?";
	for (size_t i = 0; i < sizeof(parts) / sizeof(parts[0]); i++) {
		if (strcmp(parts[i].name, part) == 0) {
			parts[i].fn();
			if (!failures)
				printf("ptrace %s: passed\n", part);
			return failures ? 1 : 0;
		}
	}
	printf("ptrace: FAILED: no part %s\n", part);
	return 2;
}
