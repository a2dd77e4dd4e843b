// SPDX-License-Identifier: GPL-2.0
/*
 * The driver interface: requesting and freeing handlers, nested disable and
 * enable, waiting for running handlers, wake-up, trigger type, affinity and
 * hardware state bits.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/irqdomain.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/rt.h>
#include <norva/slab.h>
#include <norva/task_work.h>
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/init.h>
#include <norva/kthread.h>
#include <norva/wait.h>
#include <asm/barrier.h>
#include <asm/irqflags.h>
#include "internals.h"

static inline void irq_cpu_relax(void) { barrier(); }

/* Waiting for handlers. */

static void __synchronize_hardirq(struct irq_desc *desc, bool sync_chip)
{
	struct irq_data *irqd = &desc->irq_data;
	bool inprogress;

	do {
		unsigned long flags;

		while (irqd_irq_inprogress(&desc->irq_data))
			irq_cpu_relax();

		raw_spin_lock_irqsave(&desc->lock, flags);
		inprogress = irqd_irq_inprogress(&desc->irq_data);
		if (!inprogress && sync_chip) {
			struct irq_data *d = irq_first_level_with(irqd, &irq_chip::irq_get_irqchip_state);
			bool active = false;

			if (d && !d->chip->irq_get_irqchip_state(d, IRQCHIP_STATE_ACTIVE, &active))
				inprogress = active;
		}
		raw_spin_unlock_irqrestore(&desc->lock, flags);
	} while (inprogress);
}

bool synchronize_hardirq(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (desc) {
		__synchronize_hardirq(desc, false);
		return !__atomic_load_n(&desc->threads_active.counter, __ATOMIC_SEQ_CST);
	}
	return true;
}
EXPORT_SYMBOL(synchronize_hardirq);

/* Waits until the line's woken threads have finished: they count threads_active down. */
static void wait_for_threads(struct irq_desc *desc)
{
	wait_event(desc->wait_for_threads, !__atomic_load_n(&desc->threads_active.counter, __ATOMIC_SEQ_CST));
}

void synchronize_irq(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (desc) {
		__synchronize_hardirq(desc, true);
		wait_for_threads(desc);
	}
}
EXPORT_SYMBOL(synchronize_irq);

/* Affinity. */

static bool __irq_can_set_affinity(struct irq_desc *desc)
{
	if (!desc || irqd_desc(desc, IRQD_PER_CPU | IRQD_NO_BALANCING) || !desc->irq_data.chip ||
	    !desc->irq_data.chip->irq_set_affinity)
		return false;
	return true;
}

bool irq_can_set_affinity(unsigned int irq) { return __irq_can_set_affinity(irq_to_desc(irq)); }

bool irq_can_set_affinity_usr(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	return __irq_can_set_affinity(desc) && !irqd_affinity_is_managed(&desc->irq_data);
}

static void irq_set_thread_affinity(struct irq_desc *desc)
{
	for (struct irqaction *action = desc->action; action; action = action->next)
		if (action->thread)
			__atomic_fetch_or(&action->thread_flags, 1UL << IRQTF_AFFINITY, __ATOMIC_SEQ_CST);
}

int irq_do_set_affinity(struct irq_data *data, const struct cpumask *mask, bool force)
{
	struct irq_desc *desc = container_of(data->common, struct irq_desc, irq_common_data);
	struct irq_chip *chip = data->chip;
	int ret;

	if (!chip || !chip->irq_set_affinity)
		return -EINVAL;
	ret = chip->irq_set_affinity(data, mask, force);
	switch (ret) {
	case IRQ_SET_MASK_OK:
	case IRQ_SET_MASK_OK_DONE:
		cpumask_copy(&desc->irq_common_data.affinity, mask);
		fallthrough;
	case IRQ_SET_MASK_OK_NOCOPY:
		if (cpumask_empty(&desc->irq_common_data.effective_affinity))
			pr_warn_once("genirq: irq_chip %s did not update eff. affinity mask of irq %u\n",
				     chip->name, data->irq);
		irq_set_thread_affinity(desc);
		ret = 0;
		break;
	default:
		break;
	}
	return ret;
}

static void irq_affinity_notify_queue(struct irq_desc *desc)
{
	struct irq_affinity_notify *notify = desc->affinity_notify;

	if (!notify)
		return;
	kref_get(&notify->kref);
	if (!schedule_work(&notify->work))
		kref_put(&notify->kref, notify->release);
}

int irq_set_affinity_locked(struct irq_data *data, const struct cpumask *mask, bool force)
{
	struct irq_desc *desc = container_of(data->common, struct irq_desc, irq_common_data);
	struct irq_chip *chip = data->chip;
	int ret = 0;

	if (!chip || !chip->irq_set_affinity)
		return -EINVAL;
	if (!irqd_is_activated(data) && irqd_test(data, IRQD_AFFINITY_ON_ACTIVATE)) {
		cpumask_copy(&desc->irq_common_data.affinity, mask);
		cpumask_copy(&desc->irq_common_data.effective_affinity, mask);
		irqd_set(data, IRQD_AFFINITY_SET);
		return 0;
	}
	if (!irqd_test(data, IRQD_SETAFFINITY_PENDING))
		ret = irq_do_set_affinity(data, mask, force);
	irq_affinity_notify_queue(desc);
	irqd_set(data, IRQD_AFFINITY_SET);
	return ret;
}

int __irq_set_affinity(unsigned int irq, const struct cpumask *mask, bool force)
{
	struct irq_desc *desc = irq_to_desc(irq);
	unsigned long flags;
	int ret;

	if (!desc)
		return -EINVAL;
	raw_spin_lock_irqsave(&desc->lock, flags);
	ret = irq_set_affinity_locked(&desc->irq_data, mask, force);
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	return ret;
}

int irq_set_affinity_hint(unsigned int irq, const struct cpumask *m)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, IRQ_DESC_LOOKUP_GLOBAL);

	if (!desc)
		return -EINVAL;
	irq_desc_lock_held(desc);
	desc->affinity_hint = m;
	irq_put_desc_unlock(desc, flags);
	if (m)
		__irq_set_affinity(irq, m, false);
	return 0;
}
EXPORT_SYMBOL_GPL(irq_set_affinity_hint);

static void irq_affinity_notify_work(struct work_struct *work)
{
	struct irq_affinity_notify *notify = container_of(work, struct irq_affinity_notify, work);
	struct irq_desc *desc = irq_to_desc(notify->irq);
	struct cpumask cpumask;
	unsigned long flags;

	if (desc) {
		raw_spin_lock_irqsave(&desc->lock, flags);
		cpumask_copy(&cpumask, &desc->irq_common_data.affinity);
		raw_spin_unlock_irqrestore(&desc->lock, flags);
		notify->notify(notify, &cpumask);
	}
	kref_put(&notify->kref, notify->release);
}

int irq_set_affinity_notifier(unsigned int irq, struct irq_affinity_notify *notify)
{
	struct irq_desc *desc = irq_to_desc(irq);
	struct irq_affinity_notify *old;
	unsigned long flags;

	if (!desc)
		return -EINVAL;
	if (notify) {
		notify->irq = irq;
		kref_init(&notify->kref);
		INIT_WORK(&notify->work, irq_affinity_notify_work);
	}
	raw_spin_lock_irqsave(&desc->lock, flags);
	old = desc->affinity_notify;
	desc->affinity_notify = notify;
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	if (old) {
		if (cancel_work_sync(&old->work))
			kref_put(&old->kref, old->release);
		kref_put(&old->kref, old->release);
	}
	return 0;
}
EXPORT_SYMBOL_GPL(irq_set_affinity_notifier);

int irq_setup_affinity(struct irq_desc *desc)
{
	static DEFINE_RAW_SPINLOCK(mask_lock);
	struct cpumask mask;
	int ret;

	if (!__irq_can_set_affinity(desc))
		return 0;
	raw_spin_lock(&mask_lock);
	cpumask_copy(&mask, &irq_default_affinity);
	if (irqd_desc(desc, IRQD_AFFINITY_MANAGED | IRQD_AFFINITY_SET)) {
		if (cpumask_intersects(&desc->irq_common_data.affinity, cpu_online_mask))
			cpumask_copy(&mask, &desc->irq_common_data.affinity);
		else
			irqd_clear_desc(desc, IRQD_AFFINITY_SET);
	}
	cpumask_and(&mask, &mask, cpu_online_mask);
	if (cpumask_empty(&mask))
		cpumask_copy(&mask, cpu_online_mask);
	ret = irq_do_set_affinity(&desc->irq_data, &mask, false);
	raw_spin_unlock(&mask_lock);
	return ret;
}

/* Nested disable and enable. */

/*
 * Suspend bookkeeping of a line's actions, under the descriptor lock: the
 * actions of one line must agree on forced resume and on whether the line
 * stays on over suspend.
 */
void irq_pm_install_action(struct irq_desc *desc, struct irqaction *action)
{
	desc->nr_actions++;
	if (action->flags & IRQ_REQ_FORCE_RESUME)
		desc->force_resume_depth++;
	WARN_ON_ONCE(desc->force_resume_depth && desc->force_resume_depth != desc->nr_actions);

	if (action->flags & IRQ_REQ_NO_SUSPEND)
		desc->no_suspend_depth++;
	else if (action->flags & IRQ_REQ_COND_SUSPEND)
		desc->cond_suspend_depth++;
	WARN_ON_ONCE(desc->no_suspend_depth &&
		     (desc->no_suspend_depth + desc->cond_suspend_depth) != desc->nr_actions);
}

void irq_pm_remove_action(struct irq_desc *desc, struct irqaction *action)
{
	desc->nr_actions--;
	if (action->flags & IRQ_REQ_FORCE_RESUME)
		desc->force_resume_depth--;
	if (action->flags & IRQ_REQ_NO_SUSPEND)
		desc->no_suspend_depth--;
	else if (action->flags & IRQ_REQ_COND_SUSPEND)
		desc->cond_suspend_depth--;
}

void __disable_irq(struct irq_desc *desc)
{
	if (!desc->depth++)
		irq_disable(desc);
}

static int __disable_irq_nosync(unsigned int irq)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, IRQ_DESC_LOOKUP_GLOBAL);

	if (!desc)
		return -EINVAL;
	irq_desc_lock_held(desc);
	__disable_irq(desc);
	irq_put_desc_busunlock(desc, flags);
	return 0;
}

void disable_irq_nosync(unsigned int irq) { __disable_irq_nosync(irq); }
EXPORT_SYMBOL(disable_irq_nosync);

void disable_irq(unsigned int irq)
{
	if (!__disable_irq_nosync(irq))
		synchronize_irq(irq);
}
EXPORT_SYMBOL(disable_irq);

bool disable_hardirq(unsigned int irq)
{
	if (!__disable_irq_nosync(irq))
		return synchronize_hardirq(irq);
	return false;
}
EXPORT_SYMBOL_GPL(disable_hardirq);

void __enable_irq(struct irq_desc *desc)
{
	switch (desc->depth) {
	case 0:
	err_out:
		WARN(1, "Unbalanced enable for IRQ %d\n", desc->irq_data.irq);
		break;
	case 1:
		if (desc->istate & IRQS_SUSPENDED)
			goto err_out;
		desc->status_use_accessors |= IRQ_NOPROBE;
		irq_startup(desc, true, true);
		break;
	default:
		desc->depth--;
	}
}

void enable_irq(unsigned int irq)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, IRQ_DESC_LOOKUP_GLOBAL);

	if (!desc)
		return;
	irq_desc_lock_held(desc);
	if (desc->irq_data.chip == &no_irq_chip)
		pr_err("enable_irq before setup/request_irq: irq %u\n", irq);
	else
		__enable_irq(desc);
	irq_put_desc_busunlock(desc, flags);
}
EXPORT_SYMBOL(enable_irq);

/* Wake-up. */

static int set_irq_wake_real(struct irq_desc *desc, unsigned int on)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (chip->flags & IRQCHIP_SKIP_SET_WAKE)
		return 0;
	if (!chip->irq_set_wake)
		return -ENXIO;
	return chip->irq_set_wake(&desc->irq_data, on);
}

int irq_set_irq_wake(unsigned int irq, unsigned int on)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, IRQ_DESC_LOOKUP_GLOBAL);
	int ret = 0;

	if (!desc)
		return -EINVAL;
	irq_desc_lock_held(desc);
	if (on) {
		if (desc->wake_depth++ == 0) {
			ret = set_irq_wake_real(desc, on);
			if (ret)
				desc->wake_depth = 0;
			else
				irqd_set_desc(desc, IRQD_WAKEUP_STATE);
		}
	} else {
		if (desc->wake_depth == 0) {
			/* Nothing to undo: the caller's imbalance is reported, the line stays as it is. */
			WARN(1, "Unbalanced IRQ %d wake disable\n", irq);
		} else if (--desc->wake_depth == 0) {
			ret = set_irq_wake_real(desc, on);
			if (ret)
				desc->wake_depth = 1;
			else
				irqd_clear_desc(desc, IRQD_WAKEUP_STATE);
		}
	}
	irq_put_desc_busunlock(desc, flags);
	return ret;
}
EXPORT_SYMBOL(irq_set_irq_wake);

int can_request_irq(unsigned int irq, unsigned long irqflags)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, 0);
	int canrequest = 0;

	if (!desc)
		return 0;
	irq_desc_lock_held(desc);
	if (!irq_settings_has(desc, IRQ_NOREQUEST)) {
		if (!desc->action || (irqflags & desc->action->flags & IRQ_REQ_SHARED))
			canrequest = 1;
	}
	irq_put_desc_unlock(desc, flags);
	return canrequest;
}

/* Trigger type. */

int __irq_set_trigger(struct irq_desc *desc, unsigned long flags)
{
	struct irq_chip *chip = desc->irq_data.chip;
	bool unmask = false;
	int ret;

	if (!chip || !chip->irq_set_type) {
		pr_debug("genirq: No set_type function for IRQ %d (%s)\n", desc->irq_data.irq,
			 chip ? (chip->name ? chip->name : "unknown") : "unknown");
		return 0;
	}
	if (chip->flags & IRQCHIP_SET_TYPE_MASKED) {
		if (!irqd_irq_masked(&desc->irq_data))
			mask_irq(desc);
		if (!irqd_irq_disabled(&desc->irq_data))
			unmask = true;
	}

	flags &= IRQ_TYPE_SENSE_MASK;
	ret = chip->irq_set_type(&desc->irq_data, (unsigned int)flags);
	switch (ret) {
	case IRQ_SET_MASK_OK:
	case IRQ_SET_MASK_OK_DONE:
		/* Recorded as the line's type: later sharers are checked against it. */
		irqd_set_trigger_type(&desc->irq_data, (unsigned int)flags);
		fallthrough;
	case IRQ_SET_MASK_OK_NOCOPY:
		flags = irqd_trigger(desc);
		desc->status_use_accessors = (desc->status_use_accessors & ~IRQ_TYPE_SENSE_MASK) |
					     (unsigned int)flags;
		irqd_clear_desc(desc, IRQD_LEVEL);
		desc->status_use_accessors &= ~IRQ_LEVEL;
		if (flags & IRQ_TYPE_LEVEL_MASK) {
			desc->status_use_accessors |= IRQ_LEVEL;
			irqd_set_desc(desc, IRQD_LEVEL);
		}
		ret = 0;
		break;
	default:
		pr_err("genirq: Setting trigger mode %lu for irq %u failed (%pF)\n", flags,
		       desc->irq_data.irq, chip->irq_set_type);
	}
	if (unmask)
		unmask_irq(desc);
	return ret;
}

int irq_set_parent(int irq, int parent_irq)
{
	return irq_with_desc_locked((unsigned int)irq, 0,
				    [parent_irq](struct irq_desc *desc) { desc->parent_irq = parent_irq; });
}
EXPORT_SYMBOL_GPL(irq_set_parent);

/* Threads. */

bool force_irqthreads;

static int __init setup_forced_irqthreads(char *arg)
{
	force_irqthreads = true;
	return 0;
}
early_param("threadirqs", setup_forced_irqthreads);

#define IRQ_THREAD_PRIO 50

#ifndef PF_EXITING
#define PF_EXITING 0x00000004
#endif

static inline bool tf_test(struct irqaction *a, unsigned int bit)
{
	return __atomic_load_n(&a->thread_flags, __ATOMIC_SEQ_CST) & (1UL << bit);
}
static inline void tf_set(struct irqaction *a, unsigned int bit)
{
	__atomic_fetch_or(&a->thread_flags, 1UL << bit, __ATOMIC_SEQ_CST);
}
static inline bool tf_test_and_clear(struct irqaction *a, unsigned int bit)
{
	return __atomic_fetch_and(&a->thread_flags, ~(1UL << bit), __ATOMIC_SEQ_CST) & (1UL << bit);
}

irqreturn_t irq_default_primary_handler(int irq, void *dev_id) { return IRQ_WAKE_THREAD; }

static irqreturn_t irq_nested_primary_handler(int irq, void *dev_id)
{
	WARN(1, "Primary handler called for nested irq %d\n", irq);
	return IRQ_NONE;
}

static irqreturn_t irq_forced_secondary_handler(int irq, void *dev_id)
{
	WARN(1, "Secondary action handler called for irq %d\n", irq);
	return IRQ_NONE;
}

/*
 * Ends the one-shot masking once the action's thread is done: the last
 * thread of the line unmasks it, unless a hard handler is running right now
 * on another CPU (unmasking could lose the mask it is about to set) or the
 * thread was woken again.
 */
void irq_finalize_oneshot(struct irq_desc *desc, struct irqaction *action)
{
	if (!(desc->istate & IRQS_ONESHOT) || action->handler == irq_forced_secondary_handler)
		return;
again:
	chip_bus_lock(desc);
	raw_spin_lock_irq(&desc->lock);
	if (irqd_irq_inprogress(&desc->irq_data)) {
		raw_spin_unlock_irq(&desc->lock);
		chip_bus_sync_unlock(desc);
		irq_cpu_relax();
		goto again;
	}
	if (!tf_test(action, IRQTF_RUNTHREAD)) {
		desc->threads_oneshot &= ~action->thread_mask;
		if (!desc->threads_oneshot && !irqd_irq_disabled(&desc->irq_data) &&
		    irqd_irq_masked(&desc->irq_data))
			unmask_threaded_irq(desc);
	}
	raw_spin_unlock_irq(&desc->lock);
	chip_bus_sync_unlock(desc);
}

/* The thread function run by the action's thread, counted for spurious detection. */
static irqreturn_t irq_thread_fn(struct irq_desc *desc, struct irqaction *action)
{
	irqreturn_t ret = action->thread_fn((int)action->irq, action->dev_id);

	if (ret == IRQ_HANDLED)
		__atomic_fetch_add(&desc->threads_handled.counter, 1, __ATOMIC_SEQ_CST);
	irq_finalize_oneshot(desc, action);
	return ret;
}

/* A force-threaded driver handler expects what a hard handler has: no bottom halves, no interrupts. */
static irqreturn_t irq_forced_thread_fn(struct irq_desc *desc, struct irqaction *action)
{
	irqreturn_t ret;

	local_bh_disable();
	arch_local_irq_disable();
	ret = irq_thread_fn(desc, action);
	arch_local_irq_enable();
	local_bh_enable();
	return ret;
}

static void wake_threads_waitq(struct irq_desc *desc)
{
	if (__atomic_sub_fetch(&desc->threads_active.counter, 1, __ATOMIC_SEQ_CST) == 0)
		wake_up(&desc->wait_for_threads);
}

static void irq_wake_secondary(struct irq_desc *desc, struct irqaction *action)
{
	struct irqaction *secondary = action->secondary;

	if (WARN_ON_ONCE(!secondary))
		return;
	raw_spin_lock_irq(&desc->lock);
	__irq_wake_thread(desc, secondary);
	raw_spin_unlock_irq(&desc->lock);
}

/* Moves the thread to the line's CPUs when the affinity changed. */
static void irq_thread_check_affinity(struct irq_desc *desc, struct irqaction *action)
{
	struct cpumask mask;

	if (!tf_test_and_clear(action, IRQTF_AFFINITY))
		return;
	raw_spin_lock_irq(&desc->lock);
	cpumask_copy(&mask, &desc->irq_common_data.effective_affinity);
	raw_spin_unlock_irq(&desc->lock);
	set_cpus_allowed_ptr(current, &mask);
}

static bool irq_thread_is_forced(struct irqaction *action)
{
	return force_irqthreads && tf_test(action, IRQTF_FORCED_THREAD);
}

irqreturn_t irq_thread_run_once(struct irq_desc *desc, struct irqaction *action)
{
	irqreturn_t ret = irq_thread_is_forced(action) ? irq_forced_thread_fn(desc, action)
						       : irq_thread_fn(desc, action);

	if (ret == IRQ_WAKE_THREAD)
		irq_wake_secondary(desc, action);
	wake_threads_waitq(desc);
	return ret;
}

/* Sleeps until woken with work (0) or told to stop (-1); a stop still runs pending work once. */
static int irq_wait_for_interrupt(struct irqaction *action)
{
	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (kthread_should_stop()) {
			bool work = tf_test_and_clear(action, IRQTF_RUNTHREAD);

			__set_current_state(TASK_RUNNING);
			return work ? 0 : -1;
		}
		if (tf_test_and_clear(action, IRQTF_RUNTHREAD)) {
			__set_current_state(TASK_RUNNING);
			return 0;
		}
		schedule();
	}
}

/*
 * The thread went away while its action is still installed: finish its
 * bookkeeping so that synchronize_irq does not wait for it and the line
 * does not stay masked. Hard interrupts no longer wake an exiting thread.
 */
static void irq_thread_dtor(struct callback_head *unused)
{
	struct task_struct *tsk = current;
	struct irqaction *action;
	struct irq_desc *desc;

	if (WARN_ON_ONCE(!(tsk->flags & PF_EXITING)))
		return;
	action = (struct irqaction *)kthread_data(tsk);
	pr_err("genirq: exiting task \"%s\" (%d) is an active IRQ thread (irq %d)\n", tsk->comm, tsk->pid,
	       action->irq);
	desc = irq_to_desc(action->irq);
	if (!desc)
		return;
	if (tf_test_and_clear(action, IRQTF_RUNTHREAD))
		wake_threads_waitq(desc);
	irq_finalize_oneshot(desc, action);
}

static int irq_thread(void *data)
{
	struct callback_head on_exit_work;
	struct irqaction *action = (struct irqaction *)data;
	struct irq_desc *desc = irq_to_desc(action->irq);
	bool exit_hook = false;

	tf_set(action, IRQTF_READY);
	wake_up(&desc->wait_for_threads);

	on_exit_work.next = nullptr;
	on_exit_work.func = irq_thread_dtor;
	exit_hook = !task_work_add(current, &on_exit_work, false);

	irq_thread_check_affinity(desc, action);
	while (!irq_wait_for_interrupt(action)) {
		irq_thread_check_affinity(desc, action);
		irq_thread_run_once(desc, action);
	}

	if (exit_hook)
		task_work_cancel(current, irq_thread_dtor);
	return 0;
}

/* Wakes the thread of the action with dev_id as if its hard handler had asked for it. */
void irq_wake_thread(unsigned int irq, void *dev_id)
{
	struct irq_desc *desc = irq_to_desc(irq);
	unsigned long flags;

	if (!desc || WARN_ON(irq_settings_is_per_cpu_devid_desc(desc)))
		return;
	raw_spin_lock_irqsave(&desc->lock, flags);
	for (struct irqaction *action = desc->action; action; action = action->next) {
		if (action->dev_id == dev_id) {
			if (action->thread)
				__irq_wake_thread(desc, action);
			break;
		}
	}
	raw_spin_unlock_irqrestore(&desc->lock, flags);
}
EXPORT_SYMBOL_GPL(irq_wake_thread);

static int setup_irq_thread(struct irqaction *newa, unsigned int irq, bool secondary)
{
	struct sched_param param = {IRQ_THREAD_PRIO};
	struct task_struct *t;

	if (!secondary) {
		t = kthread_create(irq_thread, newa, "irq/%d-%s", irq, newa->name);
	} else {
		t = kthread_create(irq_thread, newa, "irq/%d-s-%s", irq, newa->name);
		param.sched_priority -= 1;
	}
	if (IS_ERR(t))
		return (int)PTR_ERR(t);
	sched_setscheduler_nocheck(t, POLICY_FIFO, &param);

	/* Kept until the action is freed, even if the thread dies. */
	get_task_struct(t);
	newa->thread = t;
	tf_set(newa, IRQTF_AFFINITY);
	return 0;
}

/* Stops the action's thread (one last run if it was woken) and drops the reference. */
static void stop_irq_thread(struct irqaction *action)
{
	if (action && action->thread) {
		struct task_struct *t = action->thread;

		action->thread = nullptr;
		kthread_stop(t);
		put_task_struct(t);
	}
}

/* Starts a new action's thread and waits until it may be woken. */
static void wake_up_and_wait_for_irq_thread_ready(struct irq_desc *desc, struct irqaction *action)
{
	if (!action || !action->thread)
		return;
	wake_up_process(action->thread);
	wait_event(desc->wait_for_threads, tf_test(action, IRQTF_READY));
}

/*
 * "threadirqs": the driver's hard handler becomes the thread function of a
 * one-shot action; a driver thread function moves to a secondary action
 * with a thread of its own.
 */
static int irq_setup_forced_threading(struct irqaction *newa)
{
	if (!force_irqthreads)
		return 0;
	if (newa->flags & (IRQ_REQ_NO_THREAD | IRQ_REQ_PERCPU | IRQ_REQ_ONESHOT))
		return 0;
	if (newa->handler == irq_default_primary_handler)
		return 0;

	newa->flags |= IRQ_REQ_ONESHOT;
	if (newa->thread_fn) {
		struct irqaction *secondary = (struct irqaction *)kzalloc(sizeof(*secondary), GFP_KERNEL);

		if (!secondary)
			return -ENOMEM;
		secondary->handler = irq_forced_secondary_handler;
		secondary->thread_fn = newa->thread_fn;
		secondary->dev_id = newa->dev_id;
		secondary->irq = newa->irq;
		secondary->name = newa->name;
		newa->secondary = secondary;
	}
	tf_set(newa, IRQTF_FORCED_THREAD);
	newa->thread_fn = newa->handler;
	newa->handler = irq_default_primary_handler;
	return 0;
}

/* Requesting. */

static int __setup_irq(unsigned int irq, struct irq_desc *desc, struct irqaction *newa)
{
	struct irqaction *old, **old_ptr;
	unsigned long flags, thread_mask = 0;
	int ret, nested, shared = 0;

	if (!desc)
		return -EINVAL;
	if (desc->irq_data.chip == &no_irq_chip)
		return -ENOSYS;
	newa->irq = irq;

	if (!(newa->flags & IRQ_TYPE_SENSE_MASK))
		newa->flags |= irqd_trigger(desc);

	nested = irq_settings_has(desc, IRQ_NESTED_THREAD);
	if (nested) {
		if (!newa->thread_fn)
			return -EINVAL;
		newa->handler = irq_nested_primary_handler;
	} else if (!irq_settings_has(desc, IRQ_NOTHREAD)) {
		ret = irq_setup_forced_threading(newa);
		if (ret)
			return ret;
	}

	if (newa->thread_fn && !nested) {
		ret = setup_irq_thread(newa, irq, false);
		if (ret)
			return ret;
		if (newa->secondary) {
			ret = setup_irq_thread(newa->secondary, irq, true);
			if (ret) {
				stop_irq_thread(newa);
				return ret;
			}
		}
	}

	if (desc->irq_data.chip->flags & IRQCHIP_ONESHOT_SAFE)
		newa->flags &= ~IRQ_REQ_ONESHOT;

	mutex_lock(&desc->request_mutex);
	chip_bus_lock(desc);

	if (!desc->action && desc->irq_data.chip->irq_request_resources) {
		ret = desc->irq_data.chip->irq_request_resources(&desc->irq_data);
		if (ret) {
			pr_err("genirq: Failed to request resources for %s (irq %d) on irqchip %s\n",
			       newa->name, irq, desc->irq_data.chip->name);
			goto out_bus_unlock;
		}
	}

	raw_spin_lock_irqsave(&desc->lock, flags);
	old_ptr = &desc->action;
	old = *old_ptr;
	if (old) {
		unsigned int oldtype;

		if (irqd_desc(desc, IRQD_DEFAULT_TRIGGER_SET)) {
			oldtype = irqd_trigger(desc);
		} else {
			oldtype = newa->flags & IRQ_TYPE_SENSE_MASK;
			irqd_set_trigger_type(&desc->irq_data, oldtype);
		}
		if (!((old->flags & newa->flags) & IRQ_REQ_SHARED) ||
		    (oldtype != (newa->flags & IRQ_TYPE_SENSE_MASK)) ||
		    ((old->flags ^ newa->flags) & IRQ_REQ_ONESHOT))
			goto mismatch;
		if ((old->flags & IRQ_REQ_PERCPU) != (newa->flags & IRQ_REQ_PERCPU))
			goto mismatch;
		do {
			thread_mask |= old->thread_mask;
			old_ptr = &old->next;
			old = *old_ptr;
		} while (old);
		shared = 1;
	}

	if (newa->flags & IRQ_REQ_ONESHOT) {
		if (thread_mask == ~0UL) {
			ret = -EBUSY;
			goto out_unlock;
		}
		newa->thread_mask = 1UL << __builtin_ctzl(~thread_mask);
	} else if (newa->handler == irq_default_primary_handler &&
		   !(desc->irq_data.chip->flags & IRQCHIP_ONESHOT_SAFE)) {
		pr_err("genirq: Threaded irq requested with handler=NULL and !ONESHOT for irq %d\n", irq);
		ret = -EINVAL;
		goto out_unlock;
	}

	if (!shared) {
		if (newa->flags & IRQ_TYPE_SENSE_MASK) {
			ret = __irq_set_trigger(desc, newa->flags & IRQ_TYPE_SENSE_MASK);
			if (ret)
				goto out_unlock;
		}
		ret = irq_activate(desc);
		if (ret)
			goto out_unlock;

		desc->istate &= ~(IRQS_AUTODETECT | IRQS_SPURIOUS_DISABLED | IRQS_ONESHOT | IRQS_WAITING);
		irqd_clear_desc(desc, IRQD_IRQ_INPROGRESS);
		if (newa->flags & IRQ_REQ_PERCPU) {
			irqd_set_desc(desc, IRQD_PER_CPU);
			desc->status_use_accessors |= IRQ_PER_CPU;
		}
		if (newa->flags & IRQ_REQ_ONESHOT)
			desc->istate |= IRQS_ONESHOT;
		if (newa->flags & IRQ_REQ_NOBALANCING) {
			desc->status_use_accessors |= IRQ_NO_BALANCING;
			irqd_set_desc(desc, IRQD_NO_BALANCING);
		}
		if (!irq_settings_has(desc, IRQ_NOAUTOEN)) {
			irq_startup(desc, true, false);
		} else {
			WARN_ON_ONCE(newa->flags & IRQ_REQ_SHARED);
			desc->depth = 1;
		}
	} else if (newa->flags & IRQ_TYPE_SENSE_MASK) {
		unsigned int omsk = irqd_trigger(desc);
		unsigned int nmsk = newa->flags & IRQ_TYPE_SENSE_MASK;

		if (nmsk != omsk)
			pr_warn("genirq: irq %d uses trigger mode %u; requested %u\n", irq, omsk, nmsk);
	}

	*old_ptr = newa;
	irq_pm_install_action(desc, newa);
	desc->irq_count = 0;
	desc->irqs_unhandled = 0;
	if (shared && (desc->istate & IRQS_SPURIOUS_DISABLED)) {
		desc->istate &= ~IRQS_SPURIOUS_DISABLED;
		__enable_irq(desc);
	}
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	chip_bus_sync_unlock(desc);

	wake_up_and_wait_for_irq_thread_ready(desc, newa);
	wake_up_and_wait_for_irq_thread_ready(desc, newa->secondary);
	register_irq_proc(irq, desc);
	register_handler_proc(irq, newa);
	mutex_unlock(&desc->request_mutex);
	return 0;

mismatch:
	if (!(newa->flags & IRQ_REQ_PROBE_SHARED))
		pr_err("genirq: Flags mismatch irq %d. %08x (%s) vs. %08x (%s)\n", irq, newa->flags,
		       newa->name, old->flags, old->name);
	ret = -EBUSY;
out_unlock:
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	if (!desc->action && desc->irq_data.chip->irq_release_resources)
		desc->irq_data.chip->irq_release_resources(&desc->irq_data);
out_bus_unlock:
	chip_bus_sync_unlock(desc);
	mutex_unlock(&desc->request_mutex);
	stop_irq_thread(newa->secondary);
	stop_irq_thread(newa);
	return ret;
}

int setup_irq(unsigned int irq, struct irqaction *act)
{
	struct irq_desc *desc = irq_to_desc(irq);
	int ret;

	if (!desc || WARN_ON(irq_settings_is_per_cpu_devid_desc(desc)))
		return -EINVAL;
	ret = irq_chip_pm_get(&desc->irq_data);
	if (ret < 0)
		return ret;
	ret = __setup_irq(irq, desc, act);
	if (ret)
		irq_chip_pm_put(&desc->irq_data);
	return ret;
}
EXPORT_SYMBOL_GPL(setup_irq);

int request_threaded_irq(unsigned int irq, irq_handler_t handler, irq_handler_t thread_fn,
			 unsigned long irqflags, const char *devname, void *dev_id)
{
	struct irqaction *action;
	struct irq_desc *desc;
	int retval;

	if (irq == IRQ_NUM_NOT_CONNECTED)
		return -ENOTCONN;
	if (((irqflags & IRQ_REQ_SHARED) && !dev_id) ||
	    (!(irqflags & IRQ_REQ_SHARED) && (irqflags & IRQ_REQ_COND_SUSPEND)) ||
	    ((irqflags & IRQ_REQ_NO_SUSPEND) && (irqflags & IRQ_REQ_COND_SUSPEND)))
		return -EINVAL;
	desc = irq_to_desc(irq);
	if (!desc)
		return -EINVAL;
	if (irq_settings_has(desc, IRQ_NOREQUEST) ||
	    WARN_ON(irq_settings_is_per_cpu_devid_desc(desc)))
		return -EINVAL;
	if (!handler) {
		if (!thread_fn)
			return -EINVAL;
		handler = irq_default_primary_handler;
	}

	action = (struct irqaction *)kzalloc(sizeof(*action), GFP_KERNEL);
	if (!action)
		return -ENOMEM;
	action->handler = handler;
	action->thread_fn = thread_fn;
	action->flags = (unsigned int)irqflags;
	action->name = devname;
	action->dev_id = dev_id;

	retval = irq_chip_pm_get(&desc->irq_data);
	if (retval < 0) {
		kfree(action);
		return retval;
	}
	retval = __setup_irq(irq, desc, action);
	if (retval) {
		irq_chip_pm_put(&desc->irq_data);
		kfree(action->secondary);
		kfree(action);
	}
	return retval;
}
EXPORT_SYMBOL(request_threaded_irq);

int request_any_context_irq(unsigned int irq, irq_handler_t handler, unsigned long flags,
			    const char *name, void *dev_id)
{
	struct irq_desc *desc;
	int ret;

	if (irq == IRQ_NUM_NOT_CONNECTED)
		return -ENOTCONN;
	desc = irq_to_desc(irq);
	if (!desc)
		return -EINVAL;
	if (irq_settings_has(desc, IRQ_NESTED_THREAD)) {
		ret = request_threaded_irq(irq, nullptr, handler, flags, name, dev_id);
		return !ret ? IRQC_IS_NESTED : ret;
	}
	ret = request_threaded_irq(irq, handler, nullptr, flags, name, dev_id);
	return !ret ? IRQC_IS_HARDIRQ : ret;
}
EXPORT_SYMBOL_GPL(request_any_context_irq);

/* Freeing. */

static struct irqaction *__free_irq(struct irq_desc *desc, void *dev_id)
{
	unsigned int irq = desc->irq_data.irq;
	struct irqaction *action, **action_ptr;
	unsigned long flags;

	WARN(in_interrupt(), "Trying to free IRQ %d from IRQ context!\n", irq);

	mutex_lock(&desc->request_mutex);
	chip_bus_lock(desc);
	raw_spin_lock_irqsave(&desc->lock, flags);

	action_ptr = &desc->action;
	for (;;) {
		action = *action_ptr;
		if (!action) {
			WARN(1, "Trying to free already-free IRQ %d\n", irq);
			raw_spin_unlock_irqrestore(&desc->lock, flags);
			chip_bus_sync_unlock(desc);
			mutex_unlock(&desc->request_mutex);
			return nullptr;
		}
		if (action->dev_id == dev_id)
			break;
		action_ptr = &action->next;
	}

	*action_ptr = action->next;
	irq_pm_remove_action(desc, action);

	if (!desc->action) {
		desc->status_use_accessors &= ~IRQ_DISABLE_UNLAZY;
		irq_shutdown(desc);
	}
	if (WARN_ON_ONCE(desc->affinity_hint))
		desc->affinity_hint = nullptr;

	raw_spin_unlock_irqrestore(&desc->lock, flags);
	chip_bus_sync_unlock(desc);

	unregister_handler_proc(desc->irq_data.irq, action);
	__synchronize_hardirq(desc, true);

	stop_irq_thread(action);
	stop_irq_thread(action->secondary);

	if (!desc->action) {
		chip_bus_lock(desc);
		raw_spin_lock_irqsave(&desc->lock, flags);
		irq_domain_deactivate_irq(&desc->irq_data);
		raw_spin_unlock_irqrestore(&desc->lock, flags);
		if (desc->irq_data.chip->irq_release_resources)
			desc->irq_data.chip->irq_release_resources(&desc->irq_data);
		chip_bus_sync_unlock(desc);
	}
	mutex_unlock(&desc->request_mutex);
	irq_chip_pm_put(&desc->irq_data);
	kfree(action->secondary);
	return action;
}

void remove_irq(unsigned int irq, struct irqaction *act)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (desc && !WARN_ON(irq_settings_is_per_cpu_devid_desc(desc)))
		__free_irq(desc, act->dev_id);
}
EXPORT_SYMBOL_GPL(remove_irq);

const void *free_irq(unsigned int irq, void *dev_id)
{
	struct irq_desc *desc = irq_to_desc(irq);
	struct irqaction *action;
	const char *devname;

	if (!desc || WARN_ON(irq_settings_is_per_cpu_devid_desc(desc)))
		return nullptr;
	if (WARN_ON(desc->affinity_notify))
		desc->affinity_notify = nullptr;
	action = __free_irq(desc, dev_id);
	if (!action)
		return nullptr;
	devname = action->name;
	kfree(action);
	return devname;
}
EXPORT_SYMBOL(free_irq);

/* Per-CPU-device lines. */

void enable_percpu_irq(unsigned int irq, unsigned int type)
{
	unsigned int cpu = irq_this_cpu();
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, IRQ_DESC_LOOKUP_PERCPU);

	if (!desc)
		return;
	irq_desc_lock_held(desc);
	type &= IRQ_TYPE_SENSE_MASK;
	if (type == IRQ_TYPE_NONE)
		type = irqd_trigger(desc);
	if (type != IRQ_TYPE_NONE) {
		int ret = __irq_set_trigger(desc, type);
		if (ret) {
			WARN(1, "failed to set type for IRQ%d\n", irq);
			goto out;
		}
	}
	irq_percpu_enable(desc, cpu);
out:
	irq_put_desc_unlock(desc, flags);
}
EXPORT_SYMBOL_GPL(enable_percpu_irq);

bool irq_percpu_is_enabled(unsigned int irq)
{
	unsigned int cpu = irq_this_cpu();
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, IRQ_DESC_LOOKUP_PERCPU);
	bool is_enabled;

	if (!desc)
		return false;
	irq_desc_lock_held(desc);
	is_enabled = cpumask_test_cpu((int)cpu, desc->percpu_enabled);
	irq_put_desc_unlock(desc, flags);
	return is_enabled;
}
EXPORT_SYMBOL_GPL(irq_percpu_is_enabled);

void disable_percpu_irq(unsigned int irq)
{
	unsigned int cpu = irq_this_cpu();
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, IRQ_DESC_LOOKUP_PERCPU);

	if (!desc)
		return;
	irq_desc_lock_held(desc);
	irq_percpu_disable(desc, cpu);
	irq_put_desc_unlock(desc, flags);
}
EXPORT_SYMBOL_GPL(disable_percpu_irq);

static struct irqaction *__free_percpu_irq(unsigned int irq, void __percpu *dev_id)
{
	struct irq_desc *desc = irq_to_desc(irq);
	struct irqaction *action;
	unsigned long flags;

	WARN(in_interrupt(), "Trying to free IRQ %d from IRQ context!\n", irq);
	if (!desc)
		return nullptr;
	raw_spin_lock_irqsave(&desc->lock, flags);
	action = desc->action;
	if (!action || action->percpu_dev_id != dev_id) {
		WARN(1, "Trying to free already-free IRQ %d\n", irq);
		goto bad;
	}
	if (!cpumask_empty(desc->percpu_enabled)) {
		WARN(1, "percpu IRQ %d still enabled on CPU%d!\n", irq, cpumask_first(desc->percpu_enabled));
		goto bad;
	}
	desc->action = nullptr;
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	irq_chip_pm_put(&desc->irq_data);
	return action;
bad:
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	return nullptr;
}

void remove_percpu_irq(unsigned int irq, struct irqaction *act)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (desc && irq_settings_is_per_cpu_devid_desc(desc))
		__free_percpu_irq(irq, act->percpu_dev_id);
}

void free_percpu_irq(unsigned int irq, void __percpu *dev_id)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (!desc || !irq_settings_is_per_cpu_devid_desc(desc))
		return;
	chip_bus_lock(desc);
	kfree(__free_percpu_irq(irq, dev_id));
	chip_bus_sync_unlock(desc);
}
EXPORT_SYMBOL_GPL(free_percpu_irq);

int setup_percpu_irq(unsigned int irq, struct irqaction *act)
{
	struct irq_desc *desc = irq_to_desc(irq);
	int retval;

	if (!desc || !irq_settings_is_per_cpu_devid_desc(desc))
		return -EINVAL;
	retval = irq_chip_pm_get(&desc->irq_data);
	if (retval < 0)
		return retval;
	retval = __setup_irq(irq, desc, act);
	if (retval)
		irq_chip_pm_put(&desc->irq_data);
	return retval;
}

int __request_percpu_irq(unsigned int irq, irq_handler_t handler, unsigned long flags,
			 const char *devname, void __percpu *dev_id)
{
	struct irqaction *action;
	struct irq_desc *desc;
	int retval;

	if (!dev_id)
		return -EINVAL;
	desc = irq_to_desc(irq);
	if (!desc || irq_settings_has(desc, IRQ_NOREQUEST) || !irq_settings_is_per_cpu_devid_desc(desc))
		return -EINVAL;
	if (flags && flags != IRQ_REQ_TIMER)
		return -EINVAL;
	action = (struct irqaction *)kzalloc(sizeof(*action), GFP_KERNEL);
	if (!action)
		return -ENOMEM;
	action->handler = handler;
	action->flags = (unsigned int)(flags | IRQ_REQ_PERCPU | IRQ_REQ_NO_SUSPEND);
	action->name = devname;
	action->percpu_dev_id = dev_id;

	retval = irq_chip_pm_get(&desc->irq_data);
	if (retval < 0) {
		kfree(action);
		return retval;
	}
	retval = __setup_irq(irq, desc, action);
	if (retval) {
		irq_chip_pm_put(&desc->irq_data);
		kfree(action);
	}
	return retval;
}
EXPORT_SYMBOL_GPL(__request_percpu_irq);

/* Hardware state bits and virtual-CPU forwarding. */

int irq_get_irqchip_state(unsigned int irq, enum irqchip_irq_state which, bool *state)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, 0);
	struct irq_data *d;
	int err = -EINVAL;

	if (!desc)
		return err;
	irq_desc_lock_held(desc);
	d = irq_first_level_with(&desc->irq_data, &irq_chip::irq_get_irqchip_state);
	if (d)
		err = d->chip->irq_get_irqchip_state(d, which, state);
	irq_put_desc_busunlock(desc, flags);
	return err;
}
EXPORT_SYMBOL_GPL(irq_get_irqchip_state);

int irq_set_irqchip_state(unsigned int irq, enum irqchip_irq_state which, bool val)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, 0);
	struct irq_data *d;
	int err = -EINVAL;

	if (!desc)
		return err;
	irq_desc_lock_held(desc);
	d = irq_first_level_with(&desc->irq_data, &irq_chip::irq_set_irqchip_state);
	if (d)
		err = d->chip->irq_set_irqchip_state(d, which, val);
	irq_put_desc_busunlock(desc, flags);
	return err;
}
EXPORT_SYMBOL_GPL(irq_set_irqchip_state);

int irq_set_vcpu_affinity(unsigned int irq, void *vcpu_info)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, 0);
	int ret = -ENOSYS;

	if (!desc)
		return -EINVAL;
	irq_desc_lock_held(desc);
	struct irq_data *d = irq_first_level_with(&desc->irq_data, &irq_chip::irq_set_vcpu_affinity);
	if (d)
		ret = d->chip->irq_set_vcpu_affinity(d, vcpu_info);
	irq_put_desc_unlock(desc, flags);
	return ret;
}
EXPORT_SYMBOL_GPL(irq_set_vcpu_affinity);
