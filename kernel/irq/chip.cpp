// SPDX-License-Identifier: GPL-2.0
/*
 * The chip interface: state operations that start, stop, mask and unmask a
 * line, the flow handlers that order mask/ack/eoi around the actions, the
 * set-up calls and the forwarding of operations to a parent level.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/irqdomain.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/bug.h>
#include <asm/percpu.h>
#include "internals.h"
#include "trace.h"

static irqreturn_t bad_chained_irq(int irq, void *dev_id)
{
	WARN_ONCE(true, "Chained irq %d should not call an action\n", irq);
	return IRQ_NONE;
}

/* Marks a descriptor used by a chained flow handler: it cannot be requested. */
struct irqaction chained_action = {
	.handler = bad_chained_irq,
};

int irq_set_chip(unsigned int irq, struct irq_chip *chip)
{
	return irq_with_desc_locked(irq, 0, [chip](struct irq_desc *desc) {
		desc->irq_data.chip = chip ? chip : &no_irq_chip;
	});
}
EXPORT_SYMBOL(irq_set_chip);

int irq_set_irq_type(unsigned int irq, unsigned int type)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, IRQ_DESC_LOOKUP_GLOBAL);
	int ret;

	if (!desc)
		return -EINVAL;
	irq_desc_lock_held(desc);
	ret = __irq_set_trigger(desc, type);
	irq_put_desc_busunlock(desc, flags);
	return ret;
}
EXPORT_SYMBOL(irq_set_irq_type);

int irq_set_handler_data(unsigned int irq, void *data)
{
	return irq_with_desc_locked(irq, 0, [data](struct irq_desc *desc) {
		desc->irq_common_data.handler_data = data;
	});
}
EXPORT_SYMBOL(irq_set_handler_data);

/* The MSI descriptor's first interrupt number (the MSI layer owns the type). */
struct msi_desc {
	unsigned int irq;
};

int irq_set_msi_desc_off(unsigned int irq_base, unsigned int irq_offset, struct msi_desc *entry)
{
	return irq_with_desc_locked(irq_base + irq_offset, IRQ_DESC_LOOKUP_GLOBAL, [=](struct irq_desc *desc) {
		desc->irq_common_data.msi_desc = entry;
		if (entry && !irq_offset)
			entry->irq = irq_base;
	});
}

int irq_set_msi_desc(unsigned int irq, struct msi_desc *entry) { return irq_set_msi_desc_off(irq, 0, entry); }

int irq_set_chip_data(unsigned int irq, void *data)
{
	return irq_with_desc_locked(irq, 0, [data](struct irq_desc *desc) { desc->irq_data.chip_data = data; });
}
EXPORT_SYMBOL(irq_set_chip_data);

struct irq_data *irq_get_irq_data(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	return desc ? &desc->irq_data : nullptr;
}
EXPORT_SYMBOL_GPL(irq_get_irq_data);

struct irq_chip *irq_get_chip(unsigned int irq)
{
	struct irq_data *d = irq_get_irq_data(irq);
	return d ? d->chip : nullptr;
}

void *irq_get_chip_data(unsigned int irq)
{
	struct irq_data *d = irq_get_irq_data(irq);
	return d ? d->chip_data : nullptr;
}

void *irq_get_handler_data(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);
	return desc ? desc->irq_common_data.handler_data : nullptr;
}

/* State operations. */

void mask_irq(struct irq_desc *desc)
{
	if (irqd_irq_masked(&desc->irq_data))
		return;
	if (desc->irq_data.chip->irq_mask) {
		desc->irq_data.chip->irq_mask(&desc->irq_data);
		irqd_set_desc(desc, IRQD_IRQ_MASKED);
	}
}

void unmask_irq(struct irq_desc *desc)
{
	if (!irqd_irq_masked(&desc->irq_data))
		return;
	if (desc->irq_data.chip->irq_unmask) {
		desc->irq_data.chip->irq_unmask(&desc->irq_data);
		irqd_clear_desc(desc, IRQD_IRQ_MASKED);
	}
}

void unmask_threaded_irq(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (chip->flags & IRQCHIP_EOI_THREADED)
		chip->irq_eoi(&desc->irq_data);
	unmask_irq(desc);
}

static void mask_ack_irq(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (chip->irq_mask_ack) {
		chip->irq_mask_ack(&desc->irq_data);
		irqd_set_desc(desc, IRQD_IRQ_MASKED);
	} else {
		mask_irq(desc);
		if (chip->irq_ack)
			chip->irq_ack(&desc->irq_data);
	}
}

void irq_enable(struct irq_desc *desc)
{
	if (!irqd_irq_disabled(&desc->irq_data)) {
		unmask_irq(desc);
		return;
	}
	irqd_clear_desc(desc, IRQD_IRQ_DISABLED);
	if (desc->irq_data.chip->irq_enable) {
		desc->irq_data.chip->irq_enable(&desc->irq_data);
		irqd_clear_desc(desc, IRQD_IRQ_MASKED);
	} else {
		unmask_irq(desc);
	}
}

static void __irq_disable(struct irq_desc *desc, bool mask)
{
	if (irqd_irq_disabled(&desc->irq_data)) {
		if (mask)
			mask_irq(desc);
		return;
	}
	irqd_set_desc(desc, IRQD_IRQ_DISABLED);
	if (desc->irq_data.chip->irq_disable) {
		desc->irq_data.chip->irq_disable(&desc->irq_data);
		irqd_set_desc(desc, IRQD_IRQ_MASKED);
	} else if (mask) {
		mask_irq(desc);
	}
}

void irq_disable(struct irq_desc *desc)
{
	__irq_disable(desc, irq_settings_has(desc, IRQ_DISABLE_UNLAZY));
}

void irq_percpu_enable(struct irq_desc *desc, unsigned int cpu)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (chip->irq_enable)
		chip->irq_enable(&desc->irq_data);
	else
		chip->irq_unmask(&desc->irq_data);
	cpumask_set_cpu(cpu, desc->percpu_enabled);
}

void irq_percpu_disable(struct irq_desc *desc, unsigned int cpu)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (chip->irq_disable)
		chip->irq_disable(&desc->irq_data);
	else
		chip->irq_mask(&desc->irq_data);
	cpumask_clear_cpu((int)cpu, desc->percpu_enabled);
}

int irq_activate(struct irq_desc *desc)
{
	struct irq_data *d = &desc->irq_data;

	if (!irqd_affinity_is_managed(d))
		return irq_domain_activate_irq(d, false);
	return 0;
}

static void __irq_startup_start(struct irq_desc *desc)
{
	struct irq_data *d = &desc->irq_data;

	WARN_ON_ONCE(!irqd_is_activated(d));
	if (d->chip->irq_startup) {
		d->chip->irq_startup(d);
		irqd_clear_desc(desc, IRQD_IRQ_DISABLED | IRQD_IRQ_MASKED);
	} else {
		irq_enable(desc);
	}
	irqd_set_desc(desc, IRQD_IRQ_STARTED);
}

static bool cpumask_any_online(const struct cpumask *m) { return cpumask_intersects(m, cpu_online_mask); }

int irq_startup(struct irq_desc *desc, bool resend, bool force)
{
	struct irq_data *d = &desc->irq_data;

	desc->depth = 0;
	if (irqd_is_started(d)) {
		irq_enable(desc);
	} else if (!irqd_affinity_is_managed(d)) {
		if (d->chip->flags & IRQCHIP_AFFINITY_PRE_STARTUP) {
			irq_setup_affinity(desc);
			__irq_startup_start(desc);
		} else {
			__irq_startup_start(desc);
			irq_setup_affinity(desc);
		}
	} else {
		const struct cpumask *aff = &desc->irq_common_data.affinity;

		irqd_clear_desc(desc, IRQD_MANAGED_SHUTDOWN);
		if (!cpumask_any_online(aff)) {
			WARN_ON_ONCE(force);
			irqd_set_desc(desc, IRQD_MANAGED_SHUTDOWN);
			return 0;
		}
		if (WARN_ON(irq_domain_activate_irq(d, false))) {
			irqd_set_desc(desc, IRQD_MANAGED_SHUTDOWN);
			return 0;
		}
		irq_do_set_affinity(d, aff, false);
		__irq_startup_start(desc);
	}
	if (resend)
		check_irq_resend(desc, false);
	return 0;
}

/*
 * A failed activation fails the start-up: the line would otherwise be
 * reported as requested while its controller was never set up.
 */
int irq_activate_and_startup(struct irq_desc *desc, bool resend)
{
	int ret = irq_activate(desc);

	if (WARN_ON(ret))
		return ret;
	return irq_startup(desc, resend, true);
}

void irq_shutdown(struct irq_desc *desc)
{
	if (!irqd_is_started(&desc->irq_data))
		return;
	desc->depth = 1;
	if (desc->irq_data.chip->irq_shutdown) {
		desc->irq_data.chip->irq_shutdown(&desc->irq_data);
		irqd_set_desc(desc, IRQD_IRQ_DISABLED | IRQD_IRQ_MASKED);
	} else {
		__irq_disable(desc, true);
	}
	irqd_clear_desc(desc, IRQD_IRQ_STARTED);
}

void irq_shutdown_and_deactivate(struct irq_desc *desc)
{
	irq_shutdown(desc);
	irq_domain_deactivate_irq(&desc->irq_data);
}

/* Flow handlers. */

bool irq_may_run(struct irq_desc *desc)
{
	unsigned int mask = IRQD_IRQ_INPROGRESS | IRQD_WAKEUP_ARMED;

	if (!irqd_desc(desc, mask))
		return true;
	/* An armed wake-up source is left to the suspend code; none is armed here. */
	if (irqd_desc(desc, IRQD_WAKEUP_ARMED))
		return false;
	/* Handlers run on another CPU: only a poll is waited for. */
	if (!(desc->istate & IRQS_POLL_INPROGRESS))
		return false;
	return irq_wait_for_poll(desc);
}

static bool irq_not_runnable(struct irq_desc *desc)
{
	return !desc->action || irqd_irq_disabled(&desc->irq_data);
}

static void cond_unmask_irq(struct irq_desc *desc)
{
	if (!irqd_irq_disabled(&desc->irq_data) && irqd_irq_masked(&desc->irq_data) &&
	    !desc->threads_oneshot)
		unmask_irq(desc);
}

void handle_simple_irq(struct irq_desc *desc)
{
	nv::guard<raw_spinlock_t> g(&desc->lock);

	if (!irq_may_run(desc))
		return;
	desc->istate &= ~(IRQS_REPLAY | IRQS_WAITING);
	if (irq_not_runnable(desc)) {
		desc->istate |= IRQS_PENDING;
		return;
	}
	kstat_incr_irqs_this_cpu(desc);
	handle_irq_event(desc);
}
EXPORT_SYMBOL_GPL(handle_simple_irq);

void handle_untracked_irq(struct irq_desc *desc)
{
	unsigned int flags = 0;

	raw_spin_lock(&desc->lock);
	if (!irq_may_run(desc))
		goto out;
	desc->istate &= ~(IRQS_REPLAY | IRQS_WAITING);
	if (irq_not_runnable(desc)) {
		desc->istate |= IRQS_PENDING;
		goto out;
	}
	desc->istate &= ~IRQS_PENDING;
	irqd_set_desc(desc, IRQD_IRQ_INPROGRESS);
	raw_spin_unlock(&desc->lock);
	__handle_irq_event_percpu(desc, &flags);
	raw_spin_lock(&desc->lock);
	irqd_clear_desc(desc, IRQD_IRQ_INPROGRESS);
out:
	raw_spin_unlock(&desc->lock);
}

void handle_level_irq(struct irq_desc *desc)
{
	nv::guard<raw_spinlock_t> g(&desc->lock);

	mask_ack_irq(desc);
	if (!irq_may_run(desc))
		return;
	desc->istate &= ~(IRQS_REPLAY | IRQS_WAITING);
	if (irq_not_runnable(desc)) {
		desc->istate |= IRQS_PENDING;
		return;
	}
	kstat_incr_irqs_this_cpu(desc);
	handle_irq_event(desc);
	cond_unmask_irq(desc);
}
EXPORT_SYMBOL_GPL(handle_level_irq);

static void cond_unmask_eoi_irq(struct irq_desc *desc, struct irq_chip *chip)
{
	if (!(desc->istate & IRQS_ONESHOT)) {
		chip->irq_eoi(&desc->irq_data);
		return;
	}
	if (!irqd_irq_disabled(&desc->irq_data) && irqd_irq_masked(&desc->irq_data) &&
	    !desc->threads_oneshot) {
		chip->irq_eoi(&desc->irq_data);
		unmask_irq(desc);
	} else if (!(chip->flags & IRQCHIP_EOI_THREADED)) {
		chip->irq_eoi(&desc->irq_data);
	}
}

void handle_fasteoi_irq(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;

	raw_spin_lock(&desc->lock);
	if (!irq_may_run(desc))
		goto out;
	desc->istate &= ~(IRQS_REPLAY | IRQS_WAITING);
	if (irq_not_runnable(desc)) {
		desc->istate |= IRQS_PENDING;
		mask_irq(desc);
		goto out;
	}
	kstat_incr_irqs_this_cpu(desc);
	if (desc->istate & IRQS_ONESHOT)
		mask_irq(desc);
	handle_irq_event(desc);
	cond_unmask_eoi_irq(desc, chip);
	raw_spin_unlock(&desc->lock);
	return;
out:
	if (!(chip->flags & IRQCHIP_EOI_IF_HANDLED))
		chip->irq_eoi(&desc->irq_data);
	raw_spin_unlock(&desc->lock);
}
EXPORT_SYMBOL_GPL(handle_fasteoi_irq);

void handle_edge_irq(struct irq_desc *desc)
{
	nv::guard<raw_spinlock_t> g(&desc->lock);

	desc->istate &= ~(IRQS_REPLAY | IRQS_WAITING);
	if (!irq_may_run(desc) || irq_not_runnable(desc)) {
		desc->istate |= IRQS_PENDING;
		mask_ack_irq(desc);
		return;
	}
	kstat_incr_irqs_this_cpu(desc);
	desc->irq_data.chip->irq_ack(&desc->irq_data);
	do {
		if (!desc->action) {
			mask_irq(desc);
			return;
		}
		if ((desc->istate & IRQS_PENDING) && !irqd_irq_disabled(&desc->irq_data) &&
		    irqd_irq_masked(&desc->irq_data))
			unmask_irq(desc);
		handle_irq_event(desc);
	} while ((desc->istate & IRQS_PENDING) && !irqd_irq_disabled(&desc->irq_data));
}
EXPORT_SYMBOL(handle_edge_irq);

void handle_percpu_irq(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;

	__kstat_incr_irqs_percpu(desc);
	if (chip->irq_ack)
		chip->irq_ack(&desc->irq_data);
	handle_irq_event_percpu(desc);
	if (chip->irq_eoi)
		chip->irq_eoi(&desc->irq_data);
}

void handle_percpu_devid_irq(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;
	struct irqaction *action = desc->action;
	unsigned int irq = desc->irq_data.irq;
	unsigned int cpu = irq_this_cpu();

	__kstat_incr_irqs_percpu(desc);
	if (chip->irq_ack)
		chip->irq_ack(&desc->irq_data);

	if (action) {
		/* This CPU's instance of the per-CPU cookie. */
		void *dev_id = (char *)action->percpu_dev_id + __my_cpu_offset;

		trace_irq_handler_entry(irq, action);
		irqreturn_t res = action->handler((int)irq, dev_id);
		trace_irq_handler_exit(irq, action, res);
	} else {
		static bool reported;
		bool enabled = cpumask_test_cpu((int)cpu, desc->percpu_enabled);

		if (enabled)
			irq_percpu_disable(desc, cpu);
		if (!reported) {
			reported = true;
			pr_err("Spurious%s percpu IRQ%u on CPU%u\n", enabled ? " and unmasked" : "", irq, cpu);
		}
	}
	if (chip->irq_eoi)
		chip->irq_eoi(&desc->irq_data);
}

void handle_nested_irq(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);
	irqreturn_t action_ret = IRQ_NONE;

	raw_spin_lock_irq(&desc->lock);
	desc->istate &= ~(IRQS_REPLAY | IRQS_WAITING);
	if (irq_not_runnable(desc)) {
		desc->istate |= IRQS_PENDING;
		goto out;
	}
	kstat_incr_irqs_this_cpu(desc);
	irqd_set_desc(desc, IRQD_IRQ_INPROGRESS);
	raw_spin_unlock_irq(&desc->lock);

	for (struct irqaction *action = desc->action; action; action = action->next)
		action_ret = (irqreturn_t)(action_ret | action->thread_fn((int)irq, action->dev_id));
	if (!noirqdebug)
		note_interrupt(desc, action_ret);

	raw_spin_lock_irq(&desc->lock);
	irqd_clear_desc(desc, IRQD_IRQ_INPROGRESS);
out:
	raw_spin_unlock_irq(&desc->lock);
}
EXPORT_SYMBOL_GPL(handle_nested_irq);

/* Installing flow handlers. */

static void __irq_do_set_handler(struct irq_desc *desc, irq_flow_handler_t handle, int is_chained,
				 const char *name) __requires(desc->lock)
{
	if (!handle) {
		handle = handle_bad_irq;
	} else {
		struct irq_data *irq_data = &desc->irq_data;
		/* Outer levels may not be set up yet: the first level with a chip will do. */
		while (irq_data) {
			if (irq_data->chip != &no_irq_chip)
				break;
			if (WARN_ON(is_chained))
				return;
			irq_data = irq_data->parent_data;
		}
		if (WARN_ON(!irq_data || irq_data->chip == &no_irq_chip))
			return;
	}

	if (handle == handle_bad_irq) {
		if (desc->irq_data.chip != &no_irq_chip)
			mask_ack_irq(desc);
		irqd_set_desc(desc, IRQD_IRQ_DISABLED);
		if (is_chained)
			desc->action = nullptr;
		desc->depth = 1;
	}
	desc->handle_irq = handle;
	desc->name = name;

	if (handle != handle_bad_irq && is_chained) {
		unsigned int type = irqd_trigger(desc);

		if (type != IRQ_TYPE_NONE) {
			__irq_set_trigger(desc, type);
			desc->handle_irq = handle;
		}
		desc->status_use_accessors |= IRQ_NOPROBE | IRQ_NOREQUEST | IRQ_NOTHREAD;
		desc->action = &chained_action;
		irq_activate_and_startup(desc, true);
	}
}

void __irq_set_handler(unsigned int irq, irq_flow_handler_t handle, int is_chained, const char *name)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, 0);

	if (!desc)
		return;
	irq_desc_lock_held(desc);
	__irq_do_set_handler(desc, handle, is_chained, name);
	irq_put_desc_busunlock(desc, flags);
}
EXPORT_SYMBOL_GPL(__irq_set_handler);

void irq_set_chained_handler_and_data(unsigned int irq, irq_flow_handler_t handle, void *data)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, 0);

	if (!desc)
		return;
	irq_desc_lock_held(desc);
	desc->irq_common_data.handler_data = data;
	__irq_do_set_handler(desc, handle, 1, nullptr);
	irq_put_desc_busunlock(desc, flags);
}
EXPORT_SYMBOL_GPL(irq_set_chained_handler_and_data);

void irq_set_chip_and_handler_name(unsigned int irq, struct irq_chip *chip, irq_flow_handler_t handle,
				   const char *name)
{
	irq_set_chip(irq, chip);
	__irq_set_handler(irq, handle, 0, name);
}
EXPORT_SYMBOL_GPL(irq_set_chip_and_handler_name);

void irq_modify_status(unsigned int irq, unsigned long clr, unsigned long set)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, 0);
	unsigned int trigger, tmp;

	if (!desc)
		return;
	irq_desc_lock_held(desc);
	WARN_ON_ONCE(!desc->depth && (set & IRQ_NOAUTOEN));

	desc->status_use_accessors &= ~(unsigned int)(clr & IRQF_MODIFY_MASK);
	desc->status_use_accessors |= (unsigned int)(set & IRQF_MODIFY_MASK);

	trigger = irqd_trigger(desc);
	irqd_clear_desc(desc, IRQD_NO_BALANCING | IRQD_PER_CPU | IRQD_TRIGGER_MASK | IRQD_LEVEL |
				      IRQD_MOVE_PCNTXT);
	tmp = desc->status_use_accessors;
	if (tmp & IRQ_NO_BALANCING)
		irqd_set_desc(desc, IRQD_NO_BALANCING);
	if (tmp & IRQ_PER_CPU)
		irqd_set_desc(desc, IRQD_PER_CPU);
	if (tmp & IRQ_MOVE_PCNTXT)
		irqd_set_desc(desc, IRQD_MOVE_PCNTXT);
	if (tmp & IRQ_LEVEL)
		irqd_set_desc(desc, IRQD_LEVEL);
	if (tmp & IRQ_TYPE_SENSE_MASK)
		trigger = tmp & IRQ_TYPE_SENSE_MASK;
	irqd_set_desc(desc, trigger);
	irq_put_desc_unlock(desc, flags);
}
EXPORT_SYMBOL_GPL(irq_modify_status);

static void irq_cpu_call(bool online)
{
	for (unsigned int irq = 0; irq < (unsigned int)nr_irqs; irq++) {
		struct irq_desc *desc = irq_to_desc(irq);
		unsigned long flags;

		if (!desc)
			continue;
		raw_spin_lock_irqsave(&desc->lock, flags);
		struct irq_chip *chip = desc->irq_data.chip;
		void (*op)(struct irq_data *) = chip ? (online ? chip->irq_cpu_online : chip->irq_cpu_offline) : nullptr;
		if (op && (!(chip->flags & IRQCHIP_ONOFFLINE_ENABLED) || !irqd_irq_disabled(&desc->irq_data)))
			op(&desc->irq_data);
		raw_spin_unlock_irqrestore(&desc->lock, flags);
	}
}

void irq_cpu_online(void) { irq_cpu_call(true); }
void irq_cpu_offline(void) { irq_cpu_call(false); }

/* Forwarding to the parent level. */

void irq_chip_enable_parent(struct irq_data *data)
{
	data = data->parent_data;
	if (data->chip->irq_enable)
		data->chip->irq_enable(data);
	else
		data->chip->irq_unmask(data);
}

void irq_chip_disable_parent(struct irq_data *data)
{
	data = data->parent_data;
	if (data->chip->irq_disable)
		data->chip->irq_disable(data);
	else
		data->chip->irq_mask(data);
}

void irq_chip_ack_parent(struct irq_data *data) { data->parent_data->chip->irq_ack(data->parent_data); }
void irq_chip_mask_parent(struct irq_data *data) { data->parent_data->chip->irq_mask(data->parent_data); }
void irq_chip_unmask_parent(struct irq_data *data) { data->parent_data->chip->irq_unmask(data->parent_data); }
void irq_chip_eoi_parent(struct irq_data *data) { data->parent_data->chip->irq_eoi(data->parent_data); }

int irq_chip_set_affinity_parent(struct irq_data *data, const struct cpumask *dest, bool force)
{
	data = data->parent_data;
	return data->chip->irq_set_affinity ? data->chip->irq_set_affinity(data, dest, force) : -ENOSYS;
}

int irq_chip_set_type_parent(struct irq_data *data, unsigned int type)
{
	data = data->parent_data;
	return data->chip->irq_set_type ? data->chip->irq_set_type(data, type) : -ENOSYS;
}

int irq_chip_set_vcpu_affinity_parent(struct irq_data *data, void *vcpu_info)
{
	data = data->parent_data;
	return data->chip->irq_set_vcpu_affinity ? data->chip->irq_set_vcpu_affinity(data, vcpu_info)
						 : -ENOSYS;
}

int irq_chip_set_wake_parent(struct irq_data *data, unsigned int on)
{
	data = data->parent_data;
	if (data->chip->flags & IRQCHIP_SKIP_SET_WAKE)
		return 0;
	return data->chip->irq_set_wake ? data->chip->irq_set_wake(data, on) : -ENOSYS;
}

int irq_chip_retrigger_hierarchy(struct irq_data *data)
{
	for (data = data->parent_data; data; data = data->parent_data)
		if (data->chip && data->chip->irq_retrigger)
			return data->chip->irq_retrigger(data);
	return 0;
}

int irq_chip_compose_msi_msg(struct irq_data *data, struct msi_msg *msg)
{
	struct irq_data *pos = nullptr;

	for (; data; data = data->parent_data)
		if (data->chip && data->chip->irq_compose_msi_msg)
			pos = data;
	if (!pos)
		return -ENOSYS;
	pos->chip->irq_compose_msi_msg(pos, msg);
	return 0;
}

/* Runtime power of the chip's device: no device power management exists, so there is nothing to hold. */
int irq_chip_pm_get(struct irq_data *data) { return 0; }
int irq_chip_pm_put(struct irq_data *data) { return 0; }
