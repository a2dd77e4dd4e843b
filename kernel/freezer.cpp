// SPDX-License-Identifier: GPL-2.0
/*
 * The task freezer's per-task side: whether a task should freeze, the
 * refrigerator it sleeps in, the kick that sends it there and the thaw.
 * freezer_lock orders the frozen flag against the freeze and thaw
 * decisions; the counting and timing out belong to the suspend code.
 */
#include <norva/export.h>
#include <norva/freezer.h>
#include <norva/kthread.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/spinlock.h>

extern "C" {

atomic_t system_freezing_cnt = ATOMIC_INIT(0);
EXPORT_SYMBOL(system_freezing_cnt);
bool pm_freezing;
bool pm_nosig_freezing;

}

namespace {

DEFINE_SPINLOCK(freezer_lock);

/* A user task's kick: its signal-pending flag, and a wake-up from an interruptible sleep. */
void fake_signal_wake_up(struct task_struct *p)
{
	unsigned long flags;

	if (__lock_task_sighand(p, &flags)) {
		signal_wake_up_state(p, 0);
		unlock_task_sighand(p, &flags);
	}
}

} /* namespace */

extern "C" {

bool freezing_slow_path(struct task_struct *p)
{
	if (p->flags & (PF_NOFREEZE | PF_SUSPEND_TASK))
		return false;
	if (test_tsk_thread_flag(p, TIF_MEMDIE))
		return false;
	if (pm_nosig_freezing || cgroup_freezing(p))
		return true;
	if (pm_freezing && !(p->flags & PF_KTHREAD))
		return true;
	return false;
}
EXPORT_SYMBOL(freezing_slow_path);

bool __refrigerator(bool check_kthr_stop)
{
	long save = current->state;
	bool was_frozen = false;

	pr_debug("%s entered refrigerator\n", current->comm);
	for (;;) {
		set_current_state(TASK_UNINTERRUPTIBLE);
		spin_lock_irq(&freezer_lock);
		current->flags |= PF_FROZEN;
		if (!freezing(current) || (check_kthr_stop && kthread_should_stop()))
			current->flags &= ~PF_FROZEN;
		spin_unlock_irq(&freezer_lock);
		if (!(current->flags & PF_FROZEN))
			break;
		was_frozen = true;
		schedule();
	}
	pr_debug("%s left refrigerator\n", current->comm);
	set_current_state(save);
	return was_frozen;
}
EXPORT_SYMBOL(__refrigerator);

bool freeze_task(struct task_struct *p)
{
	unsigned long flags;

	/* A task sleeping with the skip flag counts as frozen; it checks again on waking. */
	smp_mb();
	if (p->flags & PF_FREEZER_SKIP)
		return false;
	spin_lock_irqsave(&freezer_lock, flags);
	if (!freezing(p) || frozen(p)) {
		spin_unlock_irqrestore(&freezer_lock, flags);
		return false;
	}
	if (!(p->flags & PF_KTHREAD))
		fake_signal_wake_up(p);
	else
		wake_up_state(p, TASK_INTERRUPTIBLE);
	spin_unlock_irqrestore(&freezer_lock, flags);
	return true;
}

void __thaw_task(struct task_struct *p)
{
	unsigned long flags;

	spin_lock_irqsave(&freezer_lock, flags);
	if (frozen(p))
		wake_up_process(p);
	spin_unlock_irqrestore(&freezer_lock, flags);
}

bool set_freezable(void)
{
	spin_lock_irq(&freezer_lock);
	current->flags &= ~PF_NOFREEZE;
	spin_unlock_irq(&freezer_lock);
	return try_to_freeze();
}
EXPORT_SYMBOL(set_freezable);

} /* extern "C" */
