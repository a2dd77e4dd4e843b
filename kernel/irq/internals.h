/* SPDX-License-Identifier: GPL-2.0 */
/* The interrupt core's private state bits and helpers. */
#ifndef _KERNEL_IRQ_INTERNALS_H
#define _KERNEL_IRQ_INTERNALS_H

#include <norva/irq.h>
#include <norva/irqdesc.h>
#include <norva/interrupt.h>
#include <norva/errno.h>
#include <norva/spinlock.h>
#include <asm/thread_info.h>

/* Core status: irq_desc.core_internal_state__do_not_mess_with_it. */
enum {
	IRQS_AUTODETECT = 0x00000001,
	IRQS_SPURIOUS_DISABLED = 0x00000002,
	IRQS_POLL_INPROGRESS = 0x00000008,
	IRQS_ONESHOT = 0x00000020,
	IRQS_REPLAY = 0x00000040,
	IRQS_WAITING = 0x00000080,
	IRQS_PENDING = 0x00000200,
	IRQS_SUSPENDED = 0x00000800,
	IRQS_TIMINGS = 0x00001000,
};

#define istate core_internal_state__do_not_mess_with_it

/* Thread flags: irqaction.thread_flags bit numbers. */
enum {
	IRQTF_RUNTHREAD,
	IRQTF_WARNED,
	IRQTF_AFFINITY,
	IRQTF_FORCED_THREAD,
	IRQTF_READY,
};

/* Descriptor lookup checks. */
#define IRQ_DESC_LOOKUP_GLOBAL 1
#define IRQ_DESC_LOOKUP_PERCPU 3

/* The CPU running this code. */
static inline unsigned int irq_this_cpu(void) { return current_thread_info()->cpu; }

static inline unsigned int irq_settings(const struct irq_desc *d) { return d->status_use_accessors; }
static inline bool irq_settings_has(const struct irq_desc *d, unsigned int bits)
{
	return (d->status_use_accessors & bits) != 0;
}
static inline void irqd_set_desc(struct irq_desc *d, unsigned int bits) { d->irq_common_data.state_use_accessors |= bits; }
static inline void irqd_clear_desc(struct irq_desc *d, unsigned int bits) { d->irq_common_data.state_use_accessors &= ~bits; }
static inline bool irqd_desc(const struct irq_desc *d, unsigned int bits)
{
	return (d->irq_common_data.state_use_accessors & bits) != 0;
}

/*
 * Returns the descriptor with its lock held (and the chip bus lock with
 * bus), or none. The analysis cannot name the lock of a returned object:
 * callers state it with irq_desc_lock_held once they have the descriptor.
 */
struct irq_desc *__irq_get_desc_lock(unsigned int irq, unsigned long *flags, bool bus, unsigned int check);
void __irq_put_desc_unlock(struct irq_desc *desc, unsigned long flags, bool bus) __release_cap(desc->lock);

/* Tells the analysis that desc came back locked from __irq_get_desc_lock. */
static inline void irq_desc_lock_held(struct irq_desc *desc) __assert_cap(desc->lock) {}

static inline struct irq_desc *irq_get_desc_lock(unsigned int irq, unsigned long *flags, unsigned int check)
{
	return __irq_get_desc_lock(irq, flags, false, check);
}
static inline void irq_put_desc_unlock(struct irq_desc *desc, unsigned long flags) __release_cap(desc->lock)
{
	__irq_put_desc_unlock(desc, flags, false);
}
static inline struct irq_desc *irq_get_desc_buslock(unsigned int irq, unsigned long *flags, unsigned int check)
{
	return __irq_get_desc_lock(irq, flags, true, check);
}
static inline void irq_put_desc_busunlock(struct irq_desc *desc, unsigned long flags)
	__release_cap(desc->lock)
{
	__irq_put_desc_unlock(desc, flags, true);
}

/*
 * Runs fn(desc) under the descriptor lock of irq.
 *
 *   return irq_with_desc_locked(irq, 0, [&](struct irq_desc *d) { d->parent_irq = p; });
 */
template <typename F> static inline int irq_with_desc_locked(unsigned int irq, unsigned int check, F fn)
{
	unsigned long flags;
	struct irq_desc *desc = __irq_get_desc_lock(irq, &flags, false, check);

	if (!desc)
		return -EINVAL;
	irq_desc_lock_held(desc);
	fn(desc);
	__irq_put_desc_unlock(desc, flags, false);
	return 0;
}

/* The first level, walking inward from d, whose chip has the operation op. */
template <typename Op> static inline struct irq_data *irq_first_level_with(struct irq_data *d, Op op)
{
	for (; d; d = d->parent_data)
		if (d->chip && d->chip->*op)
			return d;
	return nullptr;
}

static inline void chip_bus_lock(struct irq_desc *desc)
{
	if (desc->irq_data.chip->irq_bus_lock)
		desc->irq_data.chip->irq_bus_lock(&desc->irq_data);
}
static inline void chip_bus_sync_unlock(struct irq_desc *desc)
{
	if (desc->irq_data.chip->irq_bus_sync_unlock)
		desc->irq_data.chip->irq_bus_sync_unlock(&desc->irq_data);
}

/* Counting an event (not per-CPU flows): this CPU, the CPU sum and the total. */
void kstat_incr_irqs_this_cpu(struct irq_desc *desc);
void __kstat_incr_irqs_percpu(struct irq_desc *desc);

/* State operations (descriptor lock held). */
int irq_startup(struct irq_desc *desc, bool resend, bool force) __requires(desc->lock);
void irq_shutdown(struct irq_desc *desc) __requires(desc->lock);
void irq_shutdown_and_deactivate(struct irq_desc *desc) __requires(desc->lock);
void irq_enable(struct irq_desc *desc);
void irq_disable(struct irq_desc *desc);
void irq_percpu_enable(struct irq_desc *desc, unsigned int cpu);
void irq_percpu_disable(struct irq_desc *desc, unsigned int cpu);
void mask_irq(struct irq_desc *desc);
void unmask_irq(struct irq_desc *desc);
void unmask_threaded_irq(struct irq_desc *desc);
int irq_activate(struct irq_desc *desc);
int irq_activate_and_startup(struct irq_desc *desc, bool resend) __requires(desc->lock);

/* Dispatch. */
irqreturn_t handle_irq_event(struct irq_desc *desc) __requires(desc->lock);
irqreturn_t handle_irq_event_percpu(struct irq_desc *desc);
irqreturn_t __handle_irq_event_percpu(struct irq_desc *desc, unsigned int *flags);
void __irq_wake_thread(struct irq_desc *desc, struct irqaction *action);
bool irq_may_run(struct irq_desc *desc) __requires(desc->lock);

/* Management. */
int __irq_set_trigger(struct irq_desc *desc, unsigned long flags);
void __disable_irq(struct irq_desc *desc) __requires(desc->lock);
void irq_pm_install_action(struct irq_desc *desc, struct irqaction *action);
void irq_pm_remove_action(struct irq_desc *desc, struct irqaction *action);
void __enable_irq(struct irq_desc *desc) __requires(desc->lock);
int irq_setup_affinity(struct irq_desc *desc);
int irq_do_set_affinity(struct irq_data *data, const struct cpumask *dest, bool force);
int irq_set_affinity_locked(struct irq_data *data, const struct cpumask *dest, bool force);
bool irq_wait_for_poll(struct irq_desc *desc) __requires(desc->lock);
void irq_finalize_oneshot(struct irq_desc *desc, struct irqaction *action);
irqreturn_t irq_default_primary_handler(int irq, void *dev_id);
/* One run of a woken thread's work, as its loop does it (the tests call it directly). */
irqreturn_t irq_thread_run_once(struct irq_desc *desc, struct irqaction *action);
/* The action of a descriptor that a chained flow handler owns. */
extern struct irqaction chained_action;

/* Spurious detection and resend. */
extern bool noirqdebug;
void note_interrupt(struct irq_desc *desc, irqreturn_t action_ret);
int check_irq_resend(struct irq_desc *desc, bool inject);
void __report_bad_irq(struct irq_desc *desc, irqreturn_t action_ret);

/* Bad-interrupt dump and the error count. */
void print_irq_desc(unsigned int irq, struct irq_desc *desc);
void ack_bad_irq(unsigned int irq);

/* Domain activation (hierarchy). */
int irq_domain_activate_irq(struct irq_data *irq_data, bool reserve);
void irq_domain_deactivate_irq(struct irq_data *irq_data);

/* The descriptor's trigger type as recorded in its state. */
static inline unsigned int irqd_trigger(const struct irq_desc *d)
{
	return d->irq_common_data.state_use_accessors & IRQD_TRIGGER_MASK;
}

#endif
