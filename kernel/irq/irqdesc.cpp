// SPDX-License-Identifier: GPL-2.0
/*
 * Interrupt descriptors: sparse allocation of interrupt numbers, the
 * number-to-descriptor store, per-CPU event counts and the boot-time
 * preallocation.
 */
#include <norva/bitmap.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/kernel_stat.h>
#include "internals.h"

int nr_irqs = NR_IRQS;
EXPORT_SYMBOL_GPL(nr_irqs);

struct cpumask irq_default_affinity;

static DEFINE_MUTEX(sparse_irq_lock);
static DECLARE_BITMAP(allocated_irqs, IRQ_BITMAP_BITS);

/*
 * Number to descriptor. Readers index without a lock; entries are cleared
 * before the descriptor is released after a grace period.
 */
static struct irq_desc *irq_desc_store[IRQ_BITMAP_BITS];

/* "irqaffinity=": a CPU list; the boot CPU is always added. */
static int __init irq_affinity_setup(char *str)
{
	unsigned long bits = 0;

	if (bitmap_parselist(str, &bits, NR_CPUS) == 0)
		irq_default_affinity.bits[0] = bits;
	cpumask_set_cpu(irq_this_cpu(), &irq_default_affinity);
	return 1;
}
__setup("irqaffinity=", irq_affinity_setup);

struct irq_desc *irq_to_desc(unsigned int irq)
{
	if (irq >= IRQ_BITMAP_BITS)
		return nullptr;
	return READ_ONCE(irq_desc_store[irq]);
}
EXPORT_SYMBOL(irq_to_desc);

/* Before the descriptor is published: nobody else can see it yet. */
static void desc_set_defaults(unsigned int irq, struct irq_desc *desc, struct module *owner,
			      const struct cpumask *affinity)
	__no_thread_safety_analysis
{
	desc->irq_common_data.handler_data = nullptr;
	desc->irq_common_data.msi_desc = nullptr;
	desc->irq_data.common = &desc->irq_common_data;
	desc->irq_data.irq = irq;
	desc->irq_data.chip = &no_irq_chip;
	desc->irq_data.chip_data = nullptr;
	desc->status_use_accessors = IRQ_NOREQUEST | IRQ_NOPROBE;
	desc->irq_common_data.state_use_accessors |= IRQD_IRQ_DISABLED | IRQD_IRQ_MASKED;
	desc->handle_irq = handle_bad_irq;
	desc->depth = 1;
	desc->irq_count = 0;
	desc->irqs_unhandled = 0;
	desc->tot_count = 0;
	desc->name = nullptr;
	desc->owner = owner;
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++)
		desc->kstat_irqs[cpu] = 0;
	cpumask_copy(&desc->irq_common_data.affinity, affinity ? affinity : &irq_default_affinity);
}

static struct irq_desc *alloc_desc(unsigned int irq, unsigned int state_flags,
				   const struct cpumask *affinity, struct module *owner)
{
	struct irq_desc *desc = (struct irq_desc *)kzalloc(sizeof(*desc), GFP_KERNEL);

	if (!desc)
		return nullptr;
	desc->kstat_irqs = (unsigned int *)kzalloc(sizeof(unsigned int) * NR_CPUS, GFP_KERNEL);
	if (!desc->kstat_irqs) {
		kfree(desc);
		return nullptr;
	}
	raw_spin_lock_init(&desc->lock);
	mutex_init(&desc->request_mutex);
	init_waitqueue_head(&desc->wait_for_threads);
	desc->irq_common_data.state_use_accessors = state_flags;
	desc_set_defaults(irq, desc, owner, affinity);
	return desc;
}

static void free_desc_memory(struct irq_desc *desc)
{
	kfree(desc->percpu_enabled);
	kfree(desc->kstat_irqs);
	kfree(desc);
}

static void delayed_free_desc(struct callback_head *rhp)
{
	free_desc_memory(container_of(rhp, struct irq_desc, rcu));
}

static void free_desc(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	unregister_irq_proc(irq, desc);
	WRITE_ONCE(irq_desc_store[irq], nullptr);
	call_rcu_sched(&desc->rcu, delayed_free_desc);
}

static int alloc_descs(unsigned int start, unsigned int cnt, const struct cpumask *affinity,
		       struct module *owner)
{
	unsigned int flags = affinity ? IRQD_AFFINITY_MANAGED | IRQD_MANAGED_SHUTDOWN : 0;

	for (unsigned int i = 0; i < cnt; i++) {
		const struct cpumask *mask = affinity ? &affinity[i] : nullptr;
		struct irq_desc *desc = alloc_desc(start + i, flags, mask, owner);

		if (!desc) {
			/* Newest first, none of the run survives. */
			while (i--) {
				struct irq_desc *d = irq_desc_store[start + i];
				WRITE_ONCE(irq_desc_store[start + i], nullptr);
				free_desc_memory(d);
			}
			return -ENOMEM;
		}
		WRITE_ONCE(irq_desc_store[start + i], desc);
	}
	bitmap_set(allocated_irqs, start, cnt);
	return (int)start;
}

/* Where dynamic allocations start searching; architectures may keep low numbers free. */
__weak unsigned int arch_dynirq_lower_bound(unsigned int from) { return from; }

int __irq_alloc_descs(int irq, unsigned int from, unsigned int cnt, int node, struct module *owner,
		      const struct cpumask *affinity)
{
	int ret;
	unsigned long start;

	if (!cnt)
		return -EINVAL;
	if (irq >= 0) {
		if (from > (unsigned int)irq)
			return -EINVAL;
		from = (unsigned int)irq;
	} else {
		from = arch_dynirq_lower_bound(from);
	}

	nv::guard<struct mutex> g(&sparse_irq_lock);
	start = bitmap_find_next_zero_area(allocated_irqs, IRQ_BITMAP_BITS, from, cnt, 0);
	if (irq >= 0 && start != (unsigned long)irq)
		return -EEXIST;
	if (start + cnt > IRQ_BITMAP_BITS)
		return -ENOMEM;
	/* An empty mask fails the whole run before anything is made. */
	if (affinity)
		for (unsigned int i = 0; i < cnt; i++)
			if (cpumask_empty(&affinity[i]))
				return -EINVAL;
	ret = alloc_descs((unsigned int)start, cnt, affinity, owner);
	/* nr_irqs grows only with a run that was really allocated. */
	if (ret >= 0 && start + cnt > (unsigned long)nr_irqs)
		nr_irqs = (int)(start + cnt);
	return ret;
}
EXPORT_SYMBOL_GPL(__irq_alloc_descs);

void irq_free_descs(unsigned int from, unsigned int cnt)
{
	if (from >= (unsigned int)nr_irqs || from + cnt > (unsigned int)nr_irqs)
		return;
	nv::guard<struct mutex> g(&sparse_irq_lock);
	for (unsigned int i = 0; i < cnt; i++)
		if (irq_to_desc(from + i))
			free_desc(from + i);
	bitmap_clear(allocated_irqs, from, cnt);
}
EXPORT_SYMBOL_GPL(irq_free_descs);

unsigned int irq_get_next_irq(unsigned int offset)
{
	for (unsigned int i = offset; i < (unsigned int)nr_irqs; i++)
		if (test_bit(i, allocated_irqs))
			return i;
	return (unsigned int)nr_irqs;
}

/* Take and drop the number lock for the caller; the lock is private to this file. */
void irq_lock_sparse(void) __no_thread_safety_analysis { mutex_lock(&sparse_irq_lock); }
void irq_unlock_sparse(void) __no_thread_safety_analysis { mutex_unlock(&sparse_irq_lock); }

__weak int arch_early_irq_init(void) { return 0; }

int __init early_irq_init(void)
{
	int count, initcnt;

	if (cpumask_empty(&irq_default_affinity))
		cpumask_setall(&irq_default_affinity);

	initcnt = arch_probe_nr_irqs();
	pr_info("NR_IRQS: %d, nr_irqs: %d, preallocated irqs: %d\n", NR_IRQS, nr_irqs, initcnt);

	if (WARN_ON(nr_irqs > IRQ_BITMAP_BITS))
		nr_irqs = IRQ_BITMAP_BITS;
	if (WARN_ON(initcnt > IRQ_BITMAP_BITS))
		initcnt = IRQ_BITMAP_BITS;
	if (initcnt > nr_irqs)
		nr_irqs = initcnt;

	for (count = 0; count < initcnt; count++) {
		struct irq_desc *desc = alloc_desc((unsigned int)count, 0, nullptr, nullptr);
		if (!desc)
			return -ENOMEM;
		set_bit((unsigned int)count, allocated_irqs);
		WRITE_ONCE(irq_desc_store[count], desc);
	}
	return arch_early_irq_init();
}

/* Returns with the lock held: the analysis cannot follow a lock of the returned object. */
struct irq_desc *__irq_get_desc_lock(unsigned int irq, unsigned long *flags, bool bus, unsigned int check)
	__no_thread_safety_analysis
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (!desc)
		return nullptr;
	if (check & 1) {
		bool percpu = irq_settings_has(desc, IRQ_PER_CPU_DEVID);
		/* Global lookups refuse per-CPU-device lines; per-CPU ones the others. */
		if ((check == IRQ_DESC_LOOKUP_PERCPU) != percpu)
			return nullptr;
	}
	if (bus)
		chip_bus_lock(desc);
	raw_spin_lock_irqsave(&desc->lock, *flags);
	return desc;
}

void __irq_put_desc_unlock(struct irq_desc *desc, unsigned long flags, bool bus)
{
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	if (bus)
		chip_bus_sync_unlock(desc);
}

int irq_set_percpu_devid_partition(unsigned int irq, const struct cpumask *affinity)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (!desc || desc->percpu_enabled)
		return -EINVAL;
	desc->percpu_enabled = (struct cpumask *)kzalloc(sizeof(struct cpumask), GFP_KERNEL);
	if (!desc->percpu_enabled)
		return -ENOMEM;
	desc->percpu_affinity = affinity ? affinity : cpu_possible_mask;
	irq_set_status_flags(irq, IRQ_NOAUTOEN | IRQ_PER_CPU | IRQ_NOTHREAD | IRQ_NOPROBE |
					  IRQ_PER_CPU_DEVID);
	return 0;
}

int irq_set_percpu_devid(unsigned int irq) { return irq_set_percpu_devid_partition(irq, nullptr); }

int irq_get_percpu_devid_partition(unsigned int irq, struct cpumask *affinity)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (!desc || !desc->percpu_enabled)
		return -EINVAL;
	if (affinity)
		cpumask_copy(affinity, desc->percpu_affinity);
	return 0;
}

void kstat_incr_irq_this_cpu(unsigned int irq)
{
	kstat_incr_irqs_this_cpu(irq_to_desc(irq));
}

void __kstat_incr_irqs_percpu(struct irq_desc *desc)
{
	unsigned int cpu = irq_this_cpu();

	desc->kstat_irqs[cpu]++;
	kstat_cpu(cpu).irqs_sum++;
}

void kstat_incr_irqs_this_cpu(struct irq_desc *desc)
{
	__kstat_incr_irqs_percpu(desc);
	desc->tot_count++;
}

unsigned int kstat_irqs_cpu(unsigned int irq, int cpu)
{
	struct irq_desc *desc = irq_to_desc(irq);

	return desc && desc->kstat_irqs ? desc->kstat_irqs[cpu] : 0;
}

unsigned int kstat_irqs_usr(unsigned int irq)
{
	unsigned int sum = 0;
	struct irq_desc *desc;

	rcu_read_lock();
	desc = irq_to_desc(irq);
	if (desc && desc->kstat_irqs) {
		if (!irq_settings_has(desc, IRQ_PER_CPU | IRQ_PER_CPU_DEVID)) {
			sum = desc->tot_count;
		} else {
			for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++)
				if (cpu_possible(cpu))
					sum += desc->kstat_irqs[cpu];
		}
	}
	rcu_read_unlock();
	return sum;
}
