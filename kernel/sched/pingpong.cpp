// SPDX-License-Identifier: GPL-2.0
/*
 * The context-switch test of the boot option "thread_pingpong=ROUNDS":
 * process 1 starts two kernel threads that pass a token ROUNDS times
 * through a completion, then a wait queue, then a mutex that one holds
 * while the other blocks on it (the holder alternates). Every blocking
 * call is made with known values in r4-r11, set in inline assembly, and
 * the values are compared when the call returns; each thread's user
 * thread-ID registers (TPIDRURO, TPIDRURW) carry values of their own and
 * are checked after every hand-off too. Every hand-off blocks, so the test
 * needs no timer tick. The threads wait to be stopped at the end, so that
 * kthread_stop hands back their results.
 */
#include <norva/cmdline.h>
#include <norva/completion.h>
#include <norva/err.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/kthread.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/wait.h>

#define PP_THREADS 2
#define PP_REGS 8 /* r4-r11 */
#define PP_YIELDS 10000000UL /* bound on giving way in the mutex phase */

/* What broke, as bits of a thread's result. */
enum pp_fault {
	PP_REGS_BROKEN = 1,
	PP_TLS_BROKEN = 2,
	PP_NOT_CONTENDED = 4,
	PP_ORDER_BROKEN = 8,
};

struct pp_state {
	unsigned int rounds;
	struct completion token[PP_THREADS]; /* completion phase: token[i] wakes thread i */
	struct wait_queue_head wq;           /* wait-queue phase */
	int turn;                            /* whose turn on wq */
	struct mutex lock;                   /* mutex phase */
	struct completion trying;            /* the waiter is about to block on lock */
	struct completion released;          /* the holder may take lock again */
	unsigned int passes;                 /* hand-offs made, under lock in that phase */
	struct completion finished;          /* each thread completes once */
	struct task_struct *task[PP_THREADS];
};

static unsigned int pp_rounds __initdata;

static int __init thread_pingpong_setup(char *str)
{
	int rounds;

	if (!get_option(&str, &rounds) || rounds <= 0) {
		pr_warn("thread_pingpong: expects a number of rounds\n");
		return 0;
	}
	pp_rounds = (unsigned int)rounds;
	return 1;
}
__setup("thread_pingpong=", thread_pingpong_setup);

/*
 * Calls fn(arg) with r4-r11 loaded from pattern and stores what r4-r11
 * hold when it returns into seen. The registers are saved and restored
 * around it here, so the compiler's own uses of them are untouched.
 */
static void pp_call_with(void (*fn)(void *), void *arg, const unsigned long *pattern, unsigned long *seen)
{
	register unsigned long r0 __asm__("r0") = (unsigned long)arg;
	register unsigned long r1 __asm__("r1") = (unsigned long)fn;
	register unsigned long r2 __asm__("r2") = (unsigned long)pattern;
	register unsigned long r3 __asm__("r3") = (unsigned long)seen;

	__asm__ __volatile__("push	{r4-r11}\n\t"
			     "push	{r3, ip}\n\t"
			     "ldm	r2, {r4-r11}\n\t"
			     "blx	r1\n\t"
			     "pop	{r3, ip}\n\t"
			     "stm	r3, {r4-r11}\n\t"
			     "pop	{r4-r11}"
			     : "+r"(r0), "+r"(r1), "+r"(r2), "+r"(r3)
			     :
			     : "ip", "lr", "memory", "cc");
}

static unsigned long pp_read_tpidruro(void)
{
	unsigned long v;

	__asm__ __volatile__("mrc p15, 0, %0, c13, c0, 3" : "=r"(v));
	return v;
}

static unsigned long pp_read_tpidrurw(void)
{
	unsigned long v;

	__asm__ __volatile__("mrc p15, 0, %0, c13, c0, 2" : "=r"(v));
	return v;
}

/* A thread's TLS: the switch loads TPIDRURO from tp_value[0] and saves TPIDRURW. */
static void pp_set_tls(unsigned long ro, unsigned long rw)
{
	current_thread_info()->tp_value[0] = ro;
	__asm__ __volatile__("mcr p15, 0, %0, c13, c0, 3" : : "r"(ro));
	__asm__ __volatile__("mcr p15, 0, %0, c13, c0, 2" : : "r"(rw));
}

struct pp_thread {
	struct pp_state *s;
	int me;
	unsigned int round;
	unsigned int calls;
	int result;
};

static unsigned long pp_tls_ro(int me) { return 0x70000000UL | ((unsigned long)me << 16) | 0x0ace; }
static unsigned long pp_tls_rw(int me) { return 0x50000000UL | ((unsigned long)me << 16) | 0x0bad; }

/* Makes one blocking call under a register pattern unique to the thread and call, then checks. */
static void pp_checked(struct pp_thread *t, void (*fn)(void *), void *arg)
{
	unsigned long pattern[PP_REGS], seen[PP_REGS];

	t->calls++;
	for (int i = 0; i < PP_REGS; i++)
		pattern[i] = 0xa5000000UL ^ ((unsigned long)t->me << 20) ^ ((t->calls & 0xfff) << 8) ^
			     (unsigned long)(4 + i);
	pp_call_with(fn, arg, pattern, seen);
	for (int i = 0; i < PP_REGS; i++)
		if (seen[i] != pattern[i])
			t->result |= PP_REGS_BROKEN;
	if (pp_read_tpidruro() != pp_tls_ro(t->me) || pp_read_tpidrurw() != pp_tls_rw(t->me))
		t->result |= PP_TLS_BROKEN;
}

static void pp_wait_completion(void *arg)
{
	wait_for_completion((struct completion *)arg);
}

static void pp_wait_turn(void *arg)
{
	struct pp_thread *t = (struct pp_thread *)arg;

	wait_event(t->s->wq, READ_ONCE(t->s->turn) == t->me);
}

/* Asleep, with the lock showing waiters: p blocks in mutex_lock. */
static bool pp_blocked_on(struct task_struct *p, struct mutex *lock)
{
	return READ_ONCE(p->state) != TASK_RUNNING && (atomic_long_read(&lock->owner) & MOF_WAITERS);
}

/* Takes the mutex for pp_mutex_round, through pp_checked's callback pointer. */
static void pp_lock(void *arg) __no_thread_safety_analysis
{
	mutex_lock((struct mutex *)arg);
}

/* One round of the mutex phase: the holder takes the lock, the other blocks on it. */
static void pp_mutex_round(struct pp_thread *t)
	__no_thread_safety_analysis /* the lock is taken through pp_lock's pointer */
{
	struct pp_state *s = t->s;
	int other = 1 - t->me;
	bool holder = ((t->round + (unsigned int)t->me) & 1) == 0;

	if (holder) {
		pp_checked(t, pp_lock, &s->lock);
		complete(&s->token[other]);
		/* The other thread says it is about to block on the lock. */
		pp_checked(t, pp_wait_completion, &s->trying);
		/*
		 * Give way until it sleeps in mutex_lock: it may have given up the
		 * CPU before (mutex_lock's rescheduling point), still runnable, and
		 * then runs again once this thread has had its share.
		 */
		for (unsigned long tries = 0; !pp_blocked_on(s->task[other], &s->lock); tries++) {
			if (tries == PP_YIELDS) {
				t->result |= PP_NOT_CONTENDED;
				break;
			}
			schedule();
		}
		s->passes++;
		mutex_unlock(&s->lock);
		pp_checked(t, pp_wait_completion, &s->released);
	} else {
		pp_checked(t, pp_wait_completion, &s->token[t->me]);
		complete(&s->trying);
		pp_checked(t, pp_lock, &s->lock);
		s->passes++;
		mutex_unlock(&s->lock);
		complete(&s->released);
	}
}

static int pp_thread_fn(void *data)
{
	struct pp_thread *t = (struct pp_thread *)data;
	struct pp_state *s = t->s;
	int other = 1 - t->me;

	pp_set_tls(pp_tls_ro(t->me), pp_tls_rw(t->me));
	for (t->round = 0; t->round < s->rounds; t->round++) {
		/* Completion: thread 0 serves first, thread 1 answers. */
		if (t->me == 0) {
			complete(&s->token[other]);
			pp_checked(t, pp_wait_completion, &s->token[t->me]);
		} else {
			pp_checked(t, pp_wait_completion, &s->token[t->me]);
			complete(&s->token[other]);
		}

		/* Wait queue: the turn goes back and forth. */
		pp_checked(t, pp_wait_turn, t);
		WRITE_ONCE(s->turn, other);
		wake_up(&s->wq);

		pp_mutex_round(t);
	}
	/* Both threads took the token in every phase of every round. */
	if (t->me == 0 && READ_ONCE(s->turn) != 0)
		t->result |= PP_ORDER_BROKEN;
	complete(&s->finished);

	/* Wait for kthread_stop, which hands the result back. */
	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (kthread_should_stop())
			break;
		schedule();
	}
	__set_current_state(TASK_RUNNING);
	return t->result;
}

static void __init pp_report_fault(int fault)
{
	pr_err("thread_pingpong: FAILED:%s%s%s%s\n", fault & PP_REGS_BROKEN ? " r4-r11 changed across a switch" : "",
	       fault & PP_TLS_BROKEN ? " TLS registers changed across a switch" : "",
	       fault & PP_NOT_CONTENDED ? " the mutex was never contended" : "",
	       fault & PP_ORDER_BROKEN ? " the hand-offs went out of order" : "");
}

/* Runs the test when "thread_pingpong=ROUNDS" asked for it; called by process 1. */
extern "C" void __init thread_pingpong_run(void)
{
	static struct pp_state s;
	static struct pp_thread t[PP_THREADS];
	unsigned long ro = pp_read_tpidruro(), rw = pp_read_tpidrurw();
	struct task_struct *idle = idle_task(0);
	int fault = 0;

	if (!pp_rounds)
		return;
	s.rounds = pp_rounds;
	for (int i = 0; i < PP_THREADS; i++)
		init_completion(&s.token[i]);
	init_waitqueue_head(&s.wq);
	s.turn = 0;
	mutex_init(&s.lock);
	init_completion(&s.trying);
	init_completion(&s.released);
	init_completion(&s.finished);
	s.passes = 0;

	for (int i = 0; i < PP_THREADS; i++) {
		t[i] = (struct pp_thread){.s = &s, .me = i, .round = 0, .calls = 0, .result = 0};
		s.task[i] = kthread_create(pp_thread_fn, &t[i], "pingpong/%d", i);
		if (IS_ERR(s.task[i])) {
			pr_err("thread_pingpong: FAILED: cannot create a thread (%ld)\n", PTR_ERR(s.task[i]));
			while (--i >= 0)
				kthread_stop(s.task[i]);
			return;
		}
	}
	pr_info("thread_pingpong: %s PID %d, %s PID %d (parent %s), idle %s PID %d\n", s.task[0]->comm,
		s.task[0]->pid, s.task[1]->comm, s.task[1]->pid, s.task[1]->real_parent->comm, idle->comm,
		idle->pid);
	for (int i = 0; i < PP_THREADS; i++)
		wake_up_process(s.task[i]);
	for (int i = 0; i < PP_THREADS; i++)
		wait_for_completion(&s.finished);
	for (int i = 0; i < PP_THREADS; i++)
		fault |= kthread_stop(s.task[i]);

	if (s.passes != 2 * s.rounds)
		fault |= PP_ORDER_BROKEN;
	/* This thread's own TLS survived the others' too. */
	if (pp_read_tpidruro() != ro || pp_read_tpidrurw() != rw)
		fault |= PP_TLS_BROKEN;
	if (fault)
		pp_report_fault(fault);
	else
		pr_info("thread_pingpong: %u rounds over completion, wait queue and mutex: intact\n", s.rounds);
}
