// SPDX-License-Identifier: GPL-2.0
/*
 * Restartable sequences: registration of a thread's record, and the work
 * on the way back to user mode: a thread inside a critical section that
 * was preempted, migrated or given a signal resumes at the section's
 * abort handler (which must carry the registered signature), and the
 * record's CPU numbers are refreshed. Any fault or inconsistency ends in
 * SIGSEGV, since there is no caller to return an error to.
 */
#include <norva/errno.h>
#include <norva/jiffies.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/rseq.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <asm/ptrace.h>
#include <asm/thread_info.h>
#include <asm/uaccess.h>

namespace {

/* The end of user space: descriptors and handlers must lie below it. */
constexpr u64 rseq_user_end = USER_DS;

int rseq_update_cpu_id(struct task_struct *t)
{
	u32 cpu_id = (u32)raw_smp_processor_id();

	if (copy_to_user(&t->rseq->cpu_id_start, &cpu_id, sizeof(cpu_id)) ||
	    copy_to_user(&t->rseq->cpu_id, &cpu_id, sizeof(cpu_id)))
		return -EFAULT;
	return 0;
}

int rseq_reset_rseq_cpu_id(struct task_struct *t)
{
	u32 cpu_id_start = 0, cpu_id = (u32)RSEQ_CPU_ID_UNINITIALIZED;

	if (copy_to_user(&t->rseq->cpu_id_start, &cpu_id_start, sizeof(cpu_id_start)) ||
	    copy_to_user(&t->rseq->cpu_id, &cpu_id, sizeof(cpu_id)))
		return -EFAULT;
	return 0;
}

/* The thread's current descriptor in *rseq_cs: 0, 1 when it has none, or an error. */
int rseq_get_rseq_cs(struct task_struct *t, struct rseq_cs *rseq_cs)
{
	struct rseq_cs __user *urseq_cs;
	u64 ptr;
	u32 sig;

	if (copy_from_user(&ptr, &t->rseq->rseq_cs.ptr64, sizeof(ptr)))
		return -EFAULT;
	if (!ptr)
		return 1;
	if (ptr >= rseq_user_end)
		return -EINVAL;
	urseq_cs = (struct rseq_cs __user *)(unsigned long)ptr;
	if (copy_from_user(rseq_cs, urseq_cs, sizeof(*rseq_cs)))
		return -EFAULT;
	if (rseq_cs->start_ip >= rseq_user_end || rseq_cs->start_ip + rseq_cs->post_commit_offset >= rseq_user_end ||
	    rseq_cs->abort_ip >= rseq_user_end || rseq_cs->version > 0)
		return -EINVAL;
	/* An abort handler inside the section would never let it finish. */
	if (rseq_cs->abort_ip - rseq_cs->start_ip < rseq_cs->post_commit_offset)
		return -EINVAL;
	if (copy_from_user(&sig, (const void __user *)(unsigned long)(rseq_cs->abort_ip - sizeof(u32)), sizeof(sig)))
		return -EFAULT;
	if (sig != t->rseq_sig) {
		static DEFINE_RATELIMIT_STATE(rs, 5 * HZ, 10);

		if (__ratelimit(&rs))
			pr_warn("Possible attack attempt. Unexpected rseq signature 0x%x, expecting 0x%x (pid=%d, addr=%p).\n",
				sig, t->rseq_sig, t->pid, (void *)(unsigned long)(rseq_cs->abort_ip - sizeof(u32)));
		return -EINVAL;
	}
	return 0;
}

/* 1 when the pending events call for an abort, 0 when not, or an error. */
int rseq_need_restart(struct task_struct *t, u32 cs_flags)
{
	u32 flags, event_mask;

	if (copy_from_user(&flags, &t->rseq->flags, sizeof(flags)))
		return -EFAULT;
	flags |= cs_flags;
	/* No restart on signal only makes sense with no restart on preemption and migration. */
	if (unlikely((flags & RSEQ_CS_FLAG_NO_RESTART_ON_SIGNAL) &&
		     (flags & (RSEQ_CS_FLAG_NO_RESTART_ON_PREEMPT | RSEQ_CS_FLAG_NO_RESTART_ON_MIGRATE)) !=
			     (RSEQ_CS_FLAG_NO_RESTART_ON_PREEMPT | RSEQ_CS_FLAG_NO_RESTART_ON_MIGRATE)))
		return -EINVAL;
	preempt_disable();
	event_mask = (u32)t->rseq_event_mask;
	t->rseq_event_mask = 0;
	preempt_enable();
	return !!(event_mask & ~flags);
}

int clear_rseq_cs(struct task_struct *t)
{
	u64 zero = 0;

	if (copy_to_user(&t->rseq->rseq_cs.ptr64, &zero, sizeof(zero)))
		return -EFAULT;
	return 0;
}

bool in_rseq_cs(unsigned long ip, const struct rseq_cs *rseq_cs)
{
	return ip - rseq_cs->start_ip < rseq_cs->post_commit_offset;
}

int rseq_ip_fixup(struct pt_regs *regs)
{
	unsigned long ip = instruction_pointer(regs);
	struct task_struct *t = current;
	struct rseq_cs rseq_cs;
	int ret;

	ret = rseq_get_rseq_cs(t, &rseq_cs);
	if (ret)
		return ret > 0 ? 0 : ret;
	/* Outside the section the descriptor is stale: it goes. */
	if (!in_rseq_cs(ip, &rseq_cs))
		return clear_rseq_cs(t);
	ret = rseq_need_restart(t, rseq_cs.flags);
	if (ret <= 0)
		return ret;
	ret = clear_rseq_cs(t);
	if (ret)
		return ret;
	regs->ARM_pc = (unsigned long)rseq_cs.abort_ip;
	return 0;
}

} /* namespace */

extern "C" {

void __rseq_handle_notify_resume(struct ksignal *ksig, struct pt_regs *regs)
{
	struct task_struct *t = current;
	int sig;

	if (unlikely(t->flags & PF_EXITING))
		return;
	if (unlikely(!access_ok(t->rseq, sizeof(*t->rseq))))
		goto error;
	if (rseq_ip_fixup(regs) || rseq_update_cpu_id(t))
		goto error;
	return;
error:
	sig = ksig ? ksig->sig : 0;
	force_sigsegv(sig, t);
}

long sys_rseq(struct rseq __user *rseq, u32 rseq_len, int flags, u32 sig)
{
	if (flags & RSEQ_FLAG_UNREGISTER) {
		if (current->rseq != rseq || !current->rseq)
			return -EINVAL;
		if (rseq_len != current->rseq_len)
			return -EINVAL;
		if (current->rseq_sig != sig)
			return -EPERM;
		if (rseq_reset_rseq_cpu_id(current))
			return -EFAULT;
		current->rseq = NULL;
		current->rseq_len = 0;
		current->rseq_sig = 0;
		return 0;
	}
	if (unlikely(flags))
		return -EINVAL;
	if (current->rseq) {
		/* One registration per thread: the same one again is EBUSY. */
		if (current->rseq != rseq || rseq_len != current->rseq_len)
			return -EINVAL;
		if (current->rseq_sig != sig)
			return -EPERM;
		return -EBUSY;
	}
	if (!IS_ALIGNED((unsigned long)rseq, __alignof__(*rseq)) || rseq_len != sizeof(*rseq))
		return -EINVAL;
	if (!access_ok(rseq, rseq_len))
		return -EFAULT;
	current->rseq = rseq;
	current->rseq_len = rseq_len;
	current->rseq_sig = sig;
	/* The CPU number is written before the call returns to user mode. */
	rseq_set_notify_resume(current);
	return 0;
}

} /* extern "C" */
