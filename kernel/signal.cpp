// SPDX-License-Identifier: GPL-2.0
/*
 * Signal records, queues and pending state: the queue entries charged to
 * the sender's user under RLIMIT_SIGPENDING, the flushes, the pending-flag
 * computation and wake-up, the handler-table lock and the information
 * record's layouts. Every pending set is guarded by its group's siglock.
 */
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/freezer.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/restart_block.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/signalfd.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/uaccess.h>

static struct kmem_cache *sigqueue_cachep;

int print_fatal_signals;

namespace {

/* The pending bits that make a task take the signal step. */
constexpr unsigned long JOBCTL_PENDING_BITS = JOBCTL_STOP_PENDING | JOBCTL_TRAP_MASK;

/* Some signal of the set is not in blocked. */
bool has_pending_signals(const sigset_t *signal, const sigset_t *blocked)
{
	return (signal->sig[0] & ~blocked->sig[0]) | (signal->sig[1] & ~blocked->sig[1]);
}

/* Frees every entry of s whose signal is in mask. */
void free_queued(struct sigpending *s, const sigset_t *mask)
{
	struct sigqueue *q, *n;

	list_for_each_entry_safe(q, n, &s->list, list) {
		if (q->info.si_signo > 0 && q->info.si_signo <= _NSIG && sigismember(mask, q->info.si_signo)) {
			list_del_init(&q->list);
			__sigqueue_free(q);
		}
	}
}

/* Timer entries out of s; a signal stays pending while another entry carries it. */
void flush_itimer_set(struct sigpending *s)
{
	struct sigqueue *q, *n;
	sigset_t dropped, kept;

	sigemptyset(&dropped);
	sigemptyset(&kept);
	list_for_each_entry_safe(q, n, &s->list, list) {
		int sig = q->info.si_signo;

		if (q->info.si_code == SI_TIMER) {
			list_del_init(&q->list);
			__sigqueue_free(q);
			sigaddset(&dropped, sig);
		} else {
			sigaddset(&kept, sig);
		}
	}
	sigandnsets(&dropped, &dropped, &kept);
	sigandnsets(&s->signal, &s->signal, &dropped);
}

/* The classic signals' highest known code and the layout it implies. */
struct code_limit {
	unsigned char sig;
	unsigned char limit;
	enum siginfo_layout layout;
};

constexpr struct code_limit code_limits[] = {
	{SIGILL, 11, SIL_FAULT}, {SIGTRAP, 5, SIL_FAULT}, {SIGBUS, 5, SIL_FAULT}, {SIGFPE, 15, SIL_FAULT},
	{SIGSEGV, 7, SIL_FAULT}, {SIGCHLD, 6, SIL_CHLD},  {SIGIO, 6, SIL_POLL},   {SIGSYS, 1, SIL_SYS},
};

} /* namespace */

extern "C" {

static int __init signals_init(void)
{
	sigqueue_cachep = kmem_cache_create("sigqueue", sizeof(struct sigqueue), 4, SLAB_PANIC, NULL);
	return 0;
}
early_initcall(signals_init);

void sighand_ctor(void *data)
{
	struct sighand_struct *sighand = static_cast<struct sighand_struct *>(data);

	spin_lock_init(&sighand->siglock);
	init_waitqueue_head(&sighand->signalfd_wqh);
}

void __cleanup_sighand(struct sighand_struct *sighand)
{
	if (atomic_dec_and_test(&sighand->count)) {
		signalfd_cleanup(sighand);
		free_sighand(sighand);
	}
}

struct sigqueue *__sigqueue_alloc(int sig, struct task_struct *t, gfp_t flags, int override_rlimit)
{
	static DEFINE_RATELIMIT_STATE(drop_rs, 5 * HZ, 10);
	struct sigqueue *q = NULL;
	struct user_struct *user;
	unsigned int count;

	rcu_read_lock();
	user = get_uid(__task_cred(t)->user);
	count = atomic_inc_return(&user->sigpending);
	rcu_read_unlock();

	if (override_rlimit || count <= (unsigned int)task_rlimit(t, RLIMIT_SIGPENDING)) {
		if (sigqueue_cachep)
			q = static_cast<struct sigqueue *>(kmem_cache_alloc(sigqueue_cachep, flags));
	} else if (print_fatal_signals && __ratelimit(&drop_rs)) {
		pr_info("%s/%d: reached RLIMIT_SIGPENDING, dropped signal %d\n", current->comm, task_pid_vnr(current),
			sig);
	}

	if (!q) {
		atomic_dec(&user->sigpending);
		free_uid(user);
		return NULL;
	}
	INIT_LIST_HEAD(&q->list);
	q->flags = 0;
	q->user = user;
	return q;
}

void __sigqueue_free(struct sigqueue *q)
{
	if (q->flags & SIGQUEUE_PREALLOC)
		return;
	atomic_dec(&q->user->sigpending);
	free_uid(q->user);
	kmem_cache_free(sigqueue_cachep, q);
}

struct sigqueue *sigqueue_alloc(void)
{
	struct sigqueue *q = __sigqueue_alloc(-1, current, GFP_KERNEL, 0);

	if (q)
		q->flags |= SIGQUEUE_PREALLOC;
	return q;
}

void sigqueue_free(struct sigqueue *q)
{
	spinlock_t *lock = &current->sighand->siglock;
	unsigned long flags;

	BUG_ON(!(q->flags & SIGQUEUE_PREALLOC));
	/* A queued entry is left to the dequeue, which frees it once unmarked. */
	spin_lock_irqsave(lock, flags);
	q->flags &= ~SIGQUEUE_PREALLOC;
	if (!list_empty(&q->list))
		q = NULL;
	spin_unlock_irqrestore(lock, flags);
	if (q)
		__sigqueue_free(q);
}

void flush_sigqueue(struct sigpending *queue)
{
	struct sigqueue *q, *n;

	sigemptyset(&queue->signal);
	list_for_each_entry_safe(q, n, &queue->list, list) {
		list_del_init(&q->list);
		__sigqueue_free(q);
	}
}

void flush_sigqueue_mask(const sigset_t *mask, struct sigpending *s)
{
	sigset_t m;

	sigandsets(&m, mask, &s->signal);
	if (sigisemptyset(&m))
		return;
	sigandnsets(&s->signal, &s->signal, mask);
	free_queued(s, mask);
}

void flush_signals(struct task_struct *t)
{
	unsigned long flags;

	spin_lock_irqsave(&t->sighand->siglock, flags);
	clear_tsk_thread_flag(t, TIF_SIGPENDING);
	flush_sigqueue(&t->pending);
	flush_sigqueue(&t->signal->shared_pending);
	spin_unlock_irqrestore(&t->sighand->siglock, flags);
}

void flush_itimer_signals(void)
{
	struct task_struct *tsk = current;
	unsigned long flags;

	spin_lock_irqsave(&tsk->sighand->siglock, flags);
	flush_itimer_set(&tsk->pending);
	flush_itimer_set(&tsk->signal->shared_pending);
	spin_unlock_irqrestore(&tsk->sighand->siglock, flags);
}

/* Private pending signals of an exiting thread; its group's siglock is held or it is unreachable. */
void flush_task_signals(struct task_struct *t)
{
	flush_sigqueue(&t->pending);
	clear_tsk_thread_flag(t, TIF_SIGPENDING);
}

void flush_shared_signals(struct signal_struct *sig)
{
	flush_sigqueue(&sig->shared_pending);
}

bool recalc_sigpending_tsk(struct task_struct *t)
{
	if ((t->jobctl & JOBCTL_PENDING_BITS) || has_pending_signals(&t->pending.signal, &t->blocked) ||
	    has_pending_signals(&t->signal->shared_pending.signal, &t->blocked)) {
		set_tsk_thread_flag(t, TIF_SIGPENDING);
		return true;
	}
	return false;
}

void recalc_sigpending(void)
{
	/* A freezing task keeps the flag, so that its sleeps return to the signal path. */
	if (!recalc_sigpending_tsk(current) && !freezing(current))
		clear_tsk_thread_flag(current, TIF_SIGPENDING);
}

void recalc_sigpending_and_wake(struct task_struct *t)
{
	if (recalc_sigpending_tsk(t))
		signal_wake_up_state(t, 0);
}

void calculate_sigpending(void)
{
	spin_lock_irq(&current->sighand->siglock);
	set_tsk_thread_flag(current, TIF_SIGPENDING);
	recalc_sigpending();
	spin_unlock_irq(&current->sighand->siglock);
}

void signal_wake_up_state(struct task_struct *t, unsigned int state)
{
	set_tsk_thread_flag(t, TIF_SIGPENDING);
	if (!wake_up_state(t, state | ST_SLEEP))
		kick_process(t);
}

/* The lock is taken on the table the task has at that moment; the analysis cannot name it. */
struct sighand_struct *__lock_task_sighand(struct task_struct *t, unsigned long *flags) __no_thread_safety_analysis
{
	struct sighand_struct *sighand;

	for (;;) {
		sighand = READ_ONCE(t->sighand);
		if (!sighand)
			return NULL;
		spin_lock_irqsave(&sighand->siglock, *flags);
		if (likely(sighand == t->sighand))
			return sighand;
		spin_unlock_irqrestore(&sighand->siglock, *flags);
	}
}

void unlock_task_sighand(struct task_struct *t, unsigned long *flags) __no_thread_safety_analysis
{
	spin_unlock_irqrestore(&t->sighand->siglock, *flags);
}

int copy_siginfo_to_user(struct kernel_siginfo __user *to, const struct kernel_siginfo *from)
{
	if (copy_to_user(to, from, sizeof(*from)))
		return -EFAULT;
	return 0;
}

long do_no_restart_syscall(struct restart_block *param)
{
	return -EINTR;
}

/* A task that never armed its restart block fails with EINTR rather than calling nothing. */
long sys_restart_syscall(void)
{
	struct restart_block *restart = &current->restart_block;

	if (!restart->fn)
		return do_no_restart_syscall(restart);
	return restart->fn(restart);
}

enum siginfo_layout siginfo_layout(unsigned int sig, int si_code)
{
	if (si_code > SI_USER && si_code < SI_KERNEL) {
		if (sig < SIGRTMIN) {
			for (const auto &c : code_limits) {
				if (c.sig != sig || si_code > c.limit)
					continue;
				if (sig == SIGBUS && (si_code == BUS_MCEERR_AR || si_code == BUS_MCEERR_AO))
					return SIL_FAULT_MCEERR;
				if (sig == SIGSEGV && si_code == SEGV_BNDERR)
					return SIL_FAULT_BNDERR;
				if (sig == SIGSEGV && si_code == SEGV_PKUERR)
					return SIL_FAULT_PKUERR;
				return c.layout;
			}
		}
		return si_code <= 6 ? SIL_POLL : SIL_KILL;
	}
	if (si_code == SI_TIMER)
		return SIL_TIMER;
	if (si_code == SI_SIGIO)
		return SIL_POLL;
	if (si_code < 0)
		return SIL_RT;
	return SIL_KILL;
}

} /* extern "C" */
