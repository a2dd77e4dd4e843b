/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Restartable sequences: a thread's registered record, kept current with
 * its CPU number, and the move to a critical section's abort handler when
 * the thread was preempted, migrated or given a signal inside it. The
 * scheduler and the signal code note the events; the work runs on the
 * way back to user mode.
 */
#ifndef _NORVA_RSEQ_H
#define _NORVA_RSEQ_H

#include <norva/compiler.h>
#include <norva/bitops.h>
#include <norva/sched.h>
#include <uapi/norva/rseq.h>

static_assert(sizeof(struct rseq) == 32 && sizeof(struct rseq_cs) == 32, "the records are 32 bytes");

/* Events since the last check; the bits line up with the RSEQ_CS_FLAG_NO_RESTART_ON_* flags. */
#define RSEQ_EVENT_PREEMPT_BIT 0
#define RSEQ_EVENT_SIGNAL_BIT 1
#define RSEQ_EVENT_MIGRATE_BIT 2
#define RSEQ_EVENT_PREEMPT (1U << RSEQ_EVENT_PREEMPT_BIT)
#define RSEQ_EVENT_SIGNAL (1U << RSEQ_EVENT_SIGNAL_BIT)
#define RSEQ_EVENT_MIGRATE (1U << RSEQ_EVENT_MIGRATE_BIT)

struct ksignal;
struct pt_regs;

__BEGIN_DECLS
void __rseq_handle_notify_resume(struct ksignal *ksig, struct pt_regs *regs);
long sys_rseq(struct rseq __user *rseq, u32 rseq_len, int flags, u32 sig);
__END_DECLS

/* The return to user mode runs the fix-up of a registered thread. */
static inline void rseq_set_notify_resume(struct task_struct *t)
{
	if (t->rseq)
		set_tsk_thread_flag(t, TIF_NOTIFY_RESUME);
}

static inline void rseq_handle_notify_resume(struct ksignal *ksig, struct pt_regs *regs)
{
	if (current->rseq)
		__rseq_handle_notify_resume(ksig, regs);
}

/* A signal is being delivered: the fix-up runs first with it. */
static inline void rseq_signal_deliver(struct ksignal *ksig, struct pt_regs *regs)
{
	preempt_disable();
	__set_bit(RSEQ_EVENT_SIGNAL_BIT, &current->rseq_event_mask);
	preempt_enable();
	rseq_handle_notify_resume(ksig, regs);
}

/* The scheduler: t is switched out, or moves to another CPU. */
static inline void rseq_preempt(struct task_struct *t)
{
	__set_bit(RSEQ_EVENT_PREEMPT_BIT, &t->rseq_event_mask);
	rseq_set_notify_resume(t);
}

static inline void rseq_migrate(struct task_struct *t)
{
	__set_bit(RSEQ_EVENT_MIGRATE_BIT, &t->rseq_event_mask);
	rseq_set_notify_resume(t);
}

/* exec: the new program starts unregistered. */
static inline void rseq_execve(struct task_struct *t)
{
	t->rseq = NULL;
	t->rseq_len = 0;
	t->rseq_sig = 0;
	t->rseq_event_mask = 0;
}

#endif /* _NORVA_RSEQ_H */
