/*
 * Restartable sequences: registration and its errors, the CPU number the
 * kernel keeps in the record, and the abort of a critical section: on
 * preemption by a busy sibling, on a signal, not when the section's flags
 * say so; a stale descriptor cleared; bad descriptors end in SIGSEGV.
 */
#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                            \
	do {                                        \
		if (!(cond)) {                      \
			printf("rseq: FAILED: ");   \
			printf(__VA_ARGS__);        \
			printf("\n");               \
			failures++;                 \
		}                                   \
	} while (0)

struct rseq_rec {
	uint32_t cpu_id_start;
	int32_t cpu_id;
	uint64_t rseq_cs;
	uint32_t flags;
} __attribute__((aligned(32)));

struct rseq_cs_rec {
	uint32_t version;
	uint32_t flags;
	uint64_t start_ip;
	uint64_t post_commit_offset;
	uint64_t abort_ip;
} __attribute__((aligned(32)));

#define SIG 0x53053053
#define FLAG_UNREGISTER 1
#define NO_RESTART_ON_PREEMPT 1
#define NO_RESTART_ON_SIGNAL 2
#define NO_RESTART_ON_MIGRATE 4

struct rseq_rec rs;
struct rseq_cs_rec cs;
static char misaligned_buf[64] __attribute__((aligned(32)));

/*
 * cs_loop(stop, n): enters the critical section [cs_start, cs_done) of the
 * descriptor cs and spins there until *stop is set or n rounds have run
 * (returns 0), or until the kernel moves it to cs_abort (returns 1). The
 * word before cs_abort is the signature.
 */
int cs_loop(volatile int *stop, unsigned long n);
extern char cs_start[], cs_done[], cs_abort[], cs_bad_abort[];
__asm__(".text\n"
	".arm\n"
	".align 2\n"
	".global cs_loop\n"
	".type cs_loop, %function\n"
	"cs_loop:\n"
	"	ldr r2, =cs\n"
	"	ldr r3, =rs\n"
	"	str r2, [r3, #8]\n"
	".global cs_start\n"
	"cs_start:\n"
	"	subs r1, r1, #1\n"
	"	beq cs_done\n"
	"	ldr r12, [r0]\n"
	"	cmp r12, #0\n"
	"	beq cs_start\n"
	".global cs_done\n"
	"cs_done:\n"
	"	mov r0, #0\n"
	"	bx lr\n"
	"	.word 0x53053053\n"
	".global cs_abort\n"
	"cs_abort:\n"
	"	mov r0, #1\n"
	"	bx lr\n"
	"	.word 0x12345678\n"
	".global cs_bad_abort\n"
	"cs_bad_abort:\n"
	"	mov r0, #2\n"
	"	bx lr\n"
	".ltorg\n");

static long sys_rseq(void *rec, uint32_t len, int flags, uint32_t sig)
{
	return syscall(SYS_rseq, rec, len, flags, sig);
}

static void set_cs(struct rseq_cs_rec *c, uint32_t flags, char *abort_ip)
{
	c->version = 0;
	c->flags = flags;
	c->start_ip = (uintptr_t)cs_start;
	c->post_commit_offset = (uintptr_t)cs_done - (uintptr_t)cs_start;
	c->abort_ip = (uintptr_t)abort_ip;
}

static void test_registration(void)
{
	CHECK(sys_rseq(misaligned_buf + 16, 32, 0, SIG) < 0 && errno == EINVAL, "16-byte aligned record accepted");
	CHECK(sys_rseq(&rs, 31, 0, SIG) < 0 && errno == EINVAL, "length 31 accepted");
	CHECK(sys_rseq(&rs, 32, 2, SIG) < 0 && errno == EINVAL, "unknown flag accepted");
	CHECK(sys_rseq(&rs, 32, FLAG_UNREGISTER, SIG) < 0 && errno == EINVAL, "unregistering nothing");
	rs.cpu_id = -1;
	CHECK(sys_rseq(&rs, 32, 0, SIG) == 0, "register: %s", strerror(errno));
	CHECK(rs.cpu_id == 0 && rs.cpu_id_start == 0, "cpu_id %d cpu_id_start %u after registering", rs.cpu_id,
	      rs.cpu_id_start);
	CHECK(sys_rseq(&rs, 32, 0, SIG) < 0 && errno == EBUSY, "second registration: %s", strerror(errno));
	CHECK(sys_rseq(&rs, 32, 0, SIG + 1) < 0 && errno == EPERM, "other signature: %s", strerror(errno));
	CHECK(sys_rseq(misaligned_buf, 32, 0, SIG) < 0 && errno == EINVAL, "other record: %s", strerror(errno));
	CHECK(sys_rseq(&rs, 16, FLAG_UNREGISTER, SIG) < 0 && errno == EINVAL, "unregister with length 16");
	CHECK(sys_rseq(&rs, 32, FLAG_UNREGISTER, SIG + 1) < 0 && errno == EPERM, "unregister with other signature");
	CHECK(sys_rseq(&rs, 32, FLAG_UNREGISTER, SIG) == 0 && rs.cpu_id == -1, "unregister: cpu_id %d", rs.cpu_id);
	CHECK(sys_rseq(&rs, 32, 0, SIG) == 0, "register again: %s", strerror(errno));
}

static pid_t busy_sibling(void)
{
	pid_t pid = fork();

	if (pid == 0)
		for (;;)
			;
	return pid;
}

static void stop_sibling(pid_t pid)
{
	kill(pid, SIGKILL);
	waitpid(pid, NULL, 0);
}

static volatile int stop;

static void test_preemption(void)
{
	pid_t sibling = busy_sibling();
	int r;

	/* The only CPU is shared with a spinning sibling: the tick preempts the loop. */
	set_cs(&cs, 0, cs_abort);
	stop = 0;
	r = cs_loop(&stop, 1UL << 28);
	CHECK(r == 1, "preempted section not aborted (%d)", r);
	CHECK(rs.rseq_cs == 0, "rseq_cs %llx after the abort", (unsigned long long)rs.rseq_cs);
	/* Told not to restart on preemption, the loop runs its rounds out. */
	set_cs(&cs, NO_RESTART_ON_PREEMPT | NO_RESTART_ON_MIGRATE, cs_abort);
	r = cs_loop(&stop, 1UL << 22);
	CHECK(r == 0, "a section without restart on preemption aborted (%d)", r);
	stop_sibling(sibling);
}

static void on_usr1(int sig)
{
	stop = 1;
}

/* Runs the loop in a section of flags while a child sends SIGUSR1 after 20 ms; the loop's result. */
static int loop_signalled(uint32_t flags)
{
	pid_t parent = getpid(), pid;
	int r;

	set_cs(&cs, flags, cs_abort);
	stop = 0;
	pid = fork();
	if (pid == 0) {
		usleep(20000);
		kill(parent, SIGUSR1);
		_exit(0);
	}
	r = cs_loop(&stop, 1UL << 30);
	waitpid(pid, NULL, 0);
	return r;
}

static void test_signal(void)
{
	int r;

	signal(SIGUSR1, on_usr1);
	/* Only a signal may abort this section; the handler also ends the loop if it does not. */
	r = loop_signalled(NO_RESTART_ON_PREEMPT | NO_RESTART_ON_MIGRATE);
	CHECK(r == 1 && stop == 1, "signalled section: result %d, handler ran %d", r, stop);
	/* The same section told not to restart on signals finishes through its handler. */
	r = loop_signalled(NO_RESTART_ON_PREEMPT | NO_RESTART_ON_MIGRATE | NO_RESTART_ON_SIGNAL);
	CHECK(r == 0 && stop == 1, "no restart on signal: result %d", r);
}

static void test_stale_descriptor(void)
{
	/* A descriptor left behind outside its section goes at the next return. */
	set_cs(&cs, 0, cs_abort);
	rs.rseq_cs = (uintptr_t)&cs;
	usleep(1000);
	CHECK(rs.rseq_cs == 0, "stale rseq_cs not cleared");
}

/* A child whose section has a bad descriptor: SIGSEGV at its next return to user mode. */
static int bad_child(uint32_t version, char *abort_ip)
{
	int status = -1;
	pid_t pid = fork();

	if (pid == 0) {
		/* The child keeps the parent's registration: a fork copies it. */
		set_cs(&cs, 0, abort_ip);
		cs.version = version;
		cs_loop(&stop, 1UL << 30);
		_exit(5);
	}
	waitpid(pid, &status, 0);
	return status;
}

static void test_bad_descriptors(void)
{
	pid_t sibling = busy_sibling();
	int status;

	stop = 0;
	status = bad_child(1, cs_abort);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV, "version 1: status %#x", status);
	status = bad_child(0, cs_bad_abort);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV, "wrong signature: status %#x", status);
	stop_sibling(sibling);
}

int main(void)
{
	setvbuf(stdout, NULL, _IONBF, 0);
	test_registration();
	test_preemption();
	test_signal();
	test_stale_descriptor();
	test_bad_descriptors();
	if (failures)
		return 1;
	printf("rseq: passed\n");
	return 0;
}
