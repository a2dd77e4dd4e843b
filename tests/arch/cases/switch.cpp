// SPDX-License-Identifier: GPL-2.0
// kernel: kernel/sched/core.cpp kernel/sched/fair.cpp kernel/sched/idle.cpp kernel/sched/stop_task.cpp
// kernel: kernel/sched/rt.cpp kernel/sched/rt_bandwidth.cpp kernel/sched/deadline.cpp kernel/sched/deadline_bw.cpp
// kernel: kernel/sched/topology.cpp kernel/sched/cpupri.cpp kernel/sched/cpudeadline.cpp
// kernel: kernel/sched/wait.cpp kernel/sched/completion.cpp kernel/sched/wait_bit.cpp
// kernel: kernel/sched/swait.cpp kernel/locking/semaphore.cpp kernel/locking/spinlock.cpp
// kernel: kernel/notifier.cpp
// kernel: kernel/sched/pelt.cpp kernel/sched/loadavg.cpp kernel/sched/cpufreq.cpp lib/math/div64.cpp
// kernel: arch/arm/lib/lib1funcs.S arch/arm/lib/div0.cpp
// kernel: arch/arm/kernel/switch.S arch/arm/kernel/process.cpp
// kernel: init/init_task.cpp kernel/cpu.cpp lib/cpumask.cpp lib/find_bit.cpp
// kernel: lib/rbtree.cpp lib/llist.cpp lib/list_debug.cpp arch/arm/lib/memset.cpp
// kernel: arch/arm/lib/memcpy.cpp kernel/sched/hrtick.cpp kernel/sched/migration.cpp
/*
 * The context switch on the processor: the boot thread becomes CPU 0's
 * idle task, two kernel threads made with copy_thread, sched_fork and
 * wake_up_new_task ping-pong through completions, a wait queue and a
 * semaphore, and each checks after every switch back that its callee-saved
 * registers and both user thread-ID registers are its own.
 */
#include "harness.h"
#include "smp_stubs.h"
#include <norva/cgroup.h>
#include <norva/completion.h>
#include <norva/cred.h>
#include <norva/fdtable.h>
#include <norva/fs_struct.h>
#include <norva/hrtimer.h>
#include <norva/irq_work.h>
#include <norva/nsproxy.h>
#include <norva/notifier.h>
#include <norva/cpumask.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/semaphore.h>
#include <norva/string.h>
#include <norva/wait.h>
#include <asm/switch_to.h>

extern "C" {
void set_load_weight(struct task_struct *p);
void sched_clock_init(void);

/* Doubles of services this program does not link. */
/* No tick code here: idle never stops the tick. */
void tick_nohz_idle_enter(void) {}
void tick_nohz_idle_stop_tick(void) {}
void tick_nohz_idle_restart_tick(void) {}
void tick_nohz_idle_exit(void) {}
/* The boot task's records, never read by these threads. */
struct pid init_struct_pid;
struct cred init_cred;
struct nsproxy;
} /* extern "C" */
struct fs_struct init_fs; /* declared with C++ linkage */
struct files_struct init_files;
extern "C" {
struct nsproxy init_nsproxy;
struct css_set init_css_set;
volatile unsigned long jiffies;
/* One CPU, whose per-CPU data is the image's own copy. */
unsigned long __per_cpu_offset[NR_CPUS];
static unsigned long long fake_clock;
unsigned long long sched_clock(void)
{
	return fake_clock += 100000; /* 0.1 ms per read */
}
static int reschedule_ipis;
void smp_send_reschedule(int cpu)
{
	reschedule_ipis++;
}
void irq_enter(void) {}
/* One CPU and no thread notifier removed while a walk runs: the grace period is immediate. */
void synchronize_sched(void) {}
/* No CPU is brought up here: the boot CPU's idle task need not be recorded. */
void idle_thread_set_boot_cpu(void) {}
void irq_exit(void) {}
void __local_bh_enable_ip(unsigned long ip, unsigned int cnt)
{
	current_thread_info()->preempt_count -= (int)cnt;
}
static int warnings;
void warn_slowpath_fmt(const char *file, const int line, const char *fmt, ...)
{
	warnings++;
}
void warn_slowpath_null(const char *file, const int line)
{
	warnings++;
}
void add_taint(unsigned flag, int lockdep_ok) {}
void __noreturn panic(const char *fmt, ...)
{
	arch_puts("panic: ");
	arch_puts(fmt);
	CHECK(false);
	for (;;)
		;
}
int snprintf(char *buf, size_t size, const char *fmt, ...)
{
	/* Only the idle task's name is formatted here: "swapper/0". */
	const char name[] = "swapper/0";
	size_t i;

	for (i = 0; i + 1 < size && name[i]; i++)
		buf[i] = name[i];
	buf[i] = '\0';
	return (int)i;
}
/* The program's layout has no lock or scheduler text bounds. */
asm(".globl __lock_text_start\n.set __lock_text_start, 0\n"
    ".globl __lock_text_end\n.set __lock_text_end, 0\n"
    ".globl __sched_text_start\n.set __sched_text_start, 0\n"
    ".globl __sched_text_end\n.set __sched_text_end, 0\n");
int __bitmap_weight(const unsigned long *bitmap, unsigned int bits)
{
	unsigned long w = *bitmap & ((bits < 32) ? (1UL << bits) - 1 : ~0UL);
	int n = 0;

	for (; w; w &= w - 1)
		n++;
	return n;
}
int __bitmap_equal(const unsigned long *a, const unsigned long *b, unsigned int bits)
{
	for (unsigned int i = 0; i < bits; i++)
		if (((a[i / 32] ^ b[i / 32]) >> (i % 32)) & 1)
			return 0;
	return 1;
}
int __bitmap_intersects(const unsigned long *a, const unsigned long *b, unsigned int bits)
{
	for (unsigned int i = 0; i < bits; i++)
		if (((a[i / 32] & b[i / 32]) >> (i % 32)) & 1)
			return 1;
	return 0;
}
/* The log's deferred form and its rate limit: messages are only counted here. */
int printk_deferred(const char *fmt, ...)
{
	arch_printk_count++;
	return 0;
}
int __printk_ratelimit(const char *func)
{
	return 1;
}
/* The program's threads are not made by the kernel-thread code: none is ever stopped. */
bool kthread_should_stop(void)
{
	return false;
}
/* Sleeping with a time-out (the timer code's): only untimed sleeps here. */
long schedule_timeout(long timeout)
{
	schedule();
	return timeout;
}
static int released;
void __put_task_struct(struct task_struct *t)
{
	released++;
}
/* A task dump's backtrace (the unwinder is not linked): none. */
void show_stack(struct task_struct *tsk, unsigned long *sp) {}
/* No workqueue worker runs here, so no dump names one. */
void print_worker_info(const char *log_lvl, struct task_struct *task) {}
/*
 * The threads here are kernel threads on the kernel's address space: no
 * user address space is switched to or freed, no thread returns to user
 * mode, none has signals or asks for its thread ID to be stored, and no
 * reader-writer semaphore is contended.
 */
void check_and_switch_context(struct mm_struct *mm, struct task_struct *tsk) { BUG(); }
void __mmdrop(struct mm_struct *mm) { BUG(); }
void ret_from_exception(void) { BUG(); }
void calculate_sigpending(void) {}
int __task_pid_nr_ns(struct task_struct *task, enum pid_type type, struct pid_namespace *ns) { BUG(); }
unsigned long _copy_to_user(void __user *to, const void *from, unsigned long n) { BUG(); }
void down_read(struct rw_semaphore *sem) {}
void up_read(struct rw_semaphore *sem) {}
void down_write(struct rw_semaphore *sem) {}
void up_write(struct rw_semaphore *sem) {}
/* No thread here is a workqueue worker. */
struct task_struct *wq_worker_sleeping(struct task_struct *task) { return nullptr; }
void wq_worker_waking_up(struct task_struct *task, int cpu) {}
/*
 * No hrtimer runs here: no task is real-time, and the slice tick's switch
 * (HRTICK) is off, so the queues' timers are only initialised, and never
 * armed, forwarded, cancelled or sent.
 */
void hrtimer_init(struct hrtimer *timer, clockid_t clock_id, enum hrtimer_mode mode) { *timer = {}; }
u64 hrtimer_forward(struct hrtimer *timer, ktime_t now, ktime_t interval) { BUG(); }
int hrtimer_try_to_cancel(struct hrtimer *timer) { return 0; }
/* No thread here sets hardware breakpoints. */
void flush_ptrace_hw_breakpoint(struct task_struct *tsk) {}
void clear_ptrace_hw_breakpoint(struct task_struct *tsk) {}
bool hrtimer_active(const struct hrtimer *timer) { return false; }
int hrtimer_cancel(struct hrtimer *timer) { BUG(); }
void hrtimer_start_range_ns(struct hrtimer *timer, ktime_t tim, u64 range_ns, const enum hrtimer_mode mode) { BUG(); }
bool irq_work_queue_on(struct irq_work *work, int cpu) { BUG(); }
}

/*
 * call_marked(fn, arg, seed): loads r4-r11 with seed, seed+1, ... seed+7,
 * calls fn(arg), and returns how many of r4-r11 no longer hold their value.
 */
extern "C" int call_marked(void (*fn)(void *), void *arg, u32 seed);
asm(".text\n"
    ".globl call_marked\n"
    "call_marked:\n"
    "	push	{r4-r11, lr}\n"
    "	sub	sp, sp, #4\n"
    "	mov	r4, r2\n"
    "	add	r5, r2, #1\n"
    "	add	r6, r2, #2\n"
    "	add	r7, r2, #3\n"
    "	add	r8, r2, #4\n"
    "	add	r9, r2, #5\n"
    "	add	r10, r2, #6\n"
    "	add	r11, r2, #7\n"
    "	str	r2, [sp]\n"
    "	mov	r3, r0\n"
    "	mov	r0, r1\n"
    "	blx	r3\n"
    "	ldr	r2, [sp]\n"
    "	mov	r0, #0\n"
    "	cmp	r4, r2\n"
    "	addne	r0, r0, #1\n"
    "	add	r2, r2, #1\n"
    "	cmp	r5, r2\n"
    "	addne	r0, r0, #1\n"
    "	add	r2, r2, #1\n"
    "	cmp	r6, r2\n"
    "	addne	r0, r0, #1\n"
    "	add	r2, r2, #1\n"
    "	cmp	r7, r2\n"
    "	addne	r0, r0, #1\n"
    "	add	r2, r2, #1\n"
    "	cmp	r8, r2\n"
    "	addne	r0, r0, #1\n"
    "	add	r2, r2, #1\n"
    "	cmp	r9, r2\n"
    "	addne	r0, r0, #1\n"
    "	add	r2, r2, #1\n"
    "	cmp	r10, r2\n"
    "	addne	r0, r0, #1\n"
    "	add	r2, r2, #1\n"
    "	cmp	r11, r2\n"
    "	addne	r0, r0, #1\n"
    "	add	sp, sp, #4\n"
    "	pop	{r4-r11, pc}\n");

static inline u32 read_tpidruro(void)
{
	u32 v;
	asm volatile("mrc p15, 0, %0, c13, c0, 3" : "=r"(v));
	return v;
}

static inline u32 read_tpidrurw(void)
{
	u32 v;
	asm volatile("mrc p15, 0, %0, c13, c0, 2" : "=r"(v));
	return v;
}

/* As the set-TLS call does: the saved copy and the register together. */
static void set_tls(u32 ro, u32 rw)
{
	current_thread_info()->tp_value[0] = ro;
	asm volatile("mcr p15, 0, %0, c13, c0, 3" : : "r"(ro));
	asm volatile("mcr p15, 0, %0, c13, c0, 2" : : "r"(rw));
}

static union thread_union stacks[2] __aligned(THREAD_SIZE);
static struct task_struct threads[2];

static struct task_struct *start_kthread(int i, void (*fn)(void *), void *arg, const char *name)
{
	struct task_struct *t = &threads[i];
	struct thread_info *ti = &stacks[i].thread_info;

	memset(t, 0, sizeof(*t));
	memset(ti, 0, sizeof(*ti));
	t->stack = ti;
	ti->task = t;
	*end_of_stack(t) = STACK_END_MAGIC;
	t->flags = PF_KTHREAD;
	t->static_prio = t->normal_prio = t->prio = DEFAULT_PRIO;
	t->policy = POLICY_NORMAL;
	t->usage.counter = 1;
	/* The group record the runtime accounting looks at: the boot task's, with no CPU timer running. */
	t->signal = &init_signals;
	raw_spin_lock_init(&t->pi_lock);
	cpumask_copy(&t->cpus_allowed, cpumask_of(0));
	t->nr_cpus_allowed = 1;
	for (int c = 0; name[c] && c < TASK_COMM_LEN - 1; c++)
		t->comm[c] = name[c];
	set_load_weight(t);
	CHECK_EQ(copy_thread(0, (unsigned long)fn, (unsigned long)arg, t), 0);
	CHECK_EQ(sched_fork(0, t), 0);
	CHECK_EQ(t->state, ST_NEW);
	/* An ordinary wake-up does not start a forked task. */
	CHECK_EQ(wake_up_process(t), 0);
	wake_up_new_task(t);
	CHECK_EQ(t->state, ST_RUN);
	return t;
}

/* The boot thread on the harness stack becomes the initial task. */
static void become_boot_task(void)
{
	unsigned long sp;

	asm volatile("mov %0, sp" : "=r"(sp));
	struct thread_info *ti = (struct thread_info *)(sp & ~(unsigned long)(THREAD_SIZE - 1));
	memset(ti, 0, sizeof(*ti));
	ti->task = &init_task;
	init_task.stack = ti;
	*end_of_stack(&init_task) = STACK_END_MAGIC;
	init_task.static_prio = init_task.normal_prio = init_task.prio = DEFAULT_PRIO;
	raw_spin_lock_init(&init_task.pi_lock);
	init_task.usage.counter = 2;
	set_cpu_possible(0, true);
	set_cpu_present(0, true);
	set_cpu_online(0, true);
	set_cpu_active(0, true);
}

enum { ROUNDS = 40 };

static DECLARE_COMPLETION(to_a);
static DECLARE_COMPLETION(to_b);
static DECLARE_WAIT_QUEUE_HEAD(turn_wq);
static int turn;
static struct semaphore sem_a, sem_b;
static int bad_regs[2], bad_tls[2], rounds_done[2], finished[2];

static void wait_a(void *) { wait_for_completion(&to_a); }
static void wait_b(void *) { wait_for_completion(&to_b); }
static void wait_turn_1(void *) { wait_event(turn_wq, turn == 1); }
static void wait_turn_0(void *) { wait_event(turn_wq, turn == 0); }
static void down_a(void *) { down(&sem_a); }
static void down_b(void *) { down(&sem_b); }

static void check_tls(int me, u32 ro, u32 rw)
{
	if (read_tpidruro() != ro || read_tpidrurw() != rw)
		bad_tls[me]++;
}

static void thread_a(void *arg)
{
	const u32 ro = 0xa0a0a000, rw = 0xa1a1a100;

	CHECK_EQ((unsigned long)arg, 0x1234);
	for (int i = 0; i < ROUNDS; i++) {
		set_tls(ro + i, rw + i);
		complete(&to_b);
		bad_regs[0] += call_marked(wait_a, NULL, 0x1000u * (u32)i + 0xa00);
		check_tls(0, ro + i, rw + i);
		/* The same through a wait queue and a condition. */
		turn = 1;
		wake_up(&turn_wq);
		bad_regs[0] += call_marked(wait_turn_0, NULL, 0x2000u * (u32)i + 0xa00);
		check_tls(0, ro + i, rw + i);
		/* And through a semaphore handed over by up(). */
		up(&sem_b);
		bad_regs[0] += call_marked(down_a, NULL, 0x3000u * (u32)i + 0xa00);
		check_tls(0, ro + i, rw + i);
		rounds_done[0]++;
	}
	finished[0] = 1;
	do_task_dead();
}

static void thread_b(void *arg)
{
	const u32 ro = 0xb0b0b000, rw = 0xb1b1b100;

	for (int i = 0; i < ROUNDS; i++) {
		set_tls(ro + i, rw + i);
		bad_regs[1] += call_marked(wait_b, NULL, 0x1000u * (u32)i + 0xb00);
		check_tls(1, ro + i, rw + i);
		complete(&to_a);
		bad_regs[1] += call_marked(wait_turn_1, NULL, 0x2000u * (u32)i + 0xb00);
		check_tls(1, ro + i, rw + i);
		turn = 0;
		wake_up(&turn_wq);
		bad_regs[1] += call_marked(down_b, NULL, 0x3000u * (u32)i + 0xb00);
		check_tls(1, ro + i, rw + i);
		up(&sem_a);
		rounds_done[1]++;
	}
	finished[1] = 1;
	do_task_dead();
}

/* Thread events seen by a subscriber, by kind, with the last data of each. */
static int thread_events[4];
static void *thread_event_data[4];
static int switch_data_bad;

static int count_thread_event(struct notifier_block *nb, unsigned long event, void *data)
{
	thread_events[event]++;
	thread_event_data[event] = data;
	/* A switch reports the incoming thread, which is not yet current. */
	if (event == THREAD_NOTIFY_SWITCH && (data == current_thread_info() ||
					      (data != &stacks[0].thread_info &&
					       data != &stacks[1].thread_info && data != init_task.stack)))
		switch_data_bad++;
	return NOTIFY_DONE;
}

static struct notifier_block thread_nb = {count_thread_event, NULL, 0};

ARCH_TEST(switch_ping_pong)
{
	become_boot_task();
	sched_init();
	sched_clock_init();
	CHECK(arch_streq(current->comm, "swapper/0"));
	CHECK(is_idle_task(current));
	sema_init(&sem_a, 0);
	sema_init(&sem_b, 0);
	/* The idle task's own thread-ID values survive its switches too. */
	set_tls(0x1d1e0000, 0x1d1e0001);
	CHECK_EQ(thread_register_notifier(&thread_nb), 0);
	unsigned long long switches_seen = nr_context_switches();

	start_kthread(0, thread_a, (void *)0x1234, "ping");
	CHECK_EQ(thread_events[THREAD_NOTIFY_COPY], 1);
	CHECK(thread_event_data[THREAD_NOTIFY_COPY] == &stacks[0].thread_info);
	start_kthread(1, thread_b, NULL, "pong");
	CHECK_EQ(thread_events[THREAD_NOTIFY_COPY], 2);
	CHECK(thread_event_data[THREAD_NOTIFY_COPY] == &stacks[1].thread_info);

	unsigned long long switches = nr_context_switches();
	for (int spins = 0; spins < 100000 && !(finished[0] && finished[1]); spins++)
		bad_regs[0] += call_marked((void (*)(void *))schedule, NULL, 0x5eed0000);

	CHECK_EQ(finished[0], 1);
	CHECK_EQ(finished[1], 1);
	CHECK_EQ(rounds_done[0], ROUNDS);
	CHECK_EQ(rounds_done[1], ROUNDS);
	CHECK_EQ(bad_regs[0], 0);
	CHECK_EQ(bad_regs[1], 0);
	CHECK_EQ(bad_tls[0], 0);
	CHECK_EQ(bad_tls[1], 0);
	CHECK_EQ(read_tpidruro(), 0x1d1e0000);
	CHECK_EQ(read_tpidrurw(), 0x1d1e0001);
	/* Each round switches at least six times between the two threads. */
	CHECK(nr_context_switches() - switches >= 6 * ROUNDS);
	/* Both dead threads were released by the switch after their last. */
	CHECK_EQ(released, 2);
	CHECK_EQ(threads[0].state, ST_DEAD);
	CHECK_EQ(nr_running(), 0);
	CHECK_EQ(warnings, 0);
	CHECK_EQ(reschedule_ipis, 0);
	/* Every switch told the subscriber, with the incoming thread. */
	CHECK_EQ((unsigned long long)thread_events[THREAD_NOTIFY_SWITCH],
		 nr_context_switches() - switches_seen);
	CHECK_EQ(switch_data_bad, 0);
	CHECK(thread_event_data[THREAD_NOTIFY_SWITCH] == current_thread_info());

	exit_thread(&threads[1]);
	CHECK_EQ(thread_events[THREAD_NOTIFY_EXIT], 1);
	CHECK(thread_event_data[THREAD_NOTIFY_EXIT] == &stacks[1].thread_info);

	/* The emulator state reaches a core dump only once coprocessor 1 or 2 was used. */
	struct thread_info *ti = current_thread_info();
	struct user_fp fp;
	memset(&fp, 0x5a, sizeof(fp));
	for (unsigned int w = 0; w < 38; w++)
		ti->fpstate.iwmmxt.save[w] = 0xf0000000u + w;
	CHECK_EQ(dump_fpu(NULL, &fp), 0);
	CHECK_EQ(((u32 *)&fp)[0], 0x5a5a5a5a);
	ti->used_cp[2] = 1;
	CHECK_EQ(dump_fpu(NULL, &fp), 1);
	CHECK_EQ(((u32 *)&fp)[0], 0xf0000000);
	CHECK_EQ(((u32 *)&fp)[28], 0xf000001c); /* the last of 116 bytes */

	/* Exec: no coprocessor history, no emulator state, no thread-ID values. */
	ti->used_cp[10] = 1;
	flush_thread();
	CHECK_EQ(thread_events[THREAD_NOTIFY_FLUSH], 1);
	CHECK(thread_event_data[THREAD_NOTIFY_FLUSH] == ti);
	CHECK_EQ(ti->used_cp[2] | ti->used_cp[10], 0);
	CHECK_EQ(ti->fpstate.iwmmxt.save[0] | ti->fpstate.iwmmxt.save[37], 0);
	CHECK_EQ(ti->tp_value[0], 0);
	CHECK_EQ(read_tpidruro(), 0);
	CHECK_EQ(read_tpidrurw(), 0);

	elf_gregset_t gregs;
	task_pt_regs(&threads[0])->ARM_pc = 0xc0ffee00;
	CHECK_EQ(dump_task_regs(&threads[0], &gregs), 1);
	CHECK_EQ(gregs[15], 0xc0ffee00);
	CHECK_EQ(gregs[16], 0x13); /* a kernel thread's frame: SVC mode */

	thread_unregister_notifier(&thread_nb);
	exit_thread(&threads[0]);
	CHECK_EQ(thread_events[THREAD_NOTIFY_EXIT], 1);
}
