// SPDX-License-Identifier: GPL-2.0
/*
 * Per-CPU counters: batched folding of the per-CPU deltas, exact sums, the
 * comparison that takes the lock only when the approximate value is too
 * close to tell, and the CPU hot-plug fold of a dead CPU's delta.
 */
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/percpu_counter.h>
#include <norva/sched.h>

static LIST_HEAD(percpu_counters);
static DEFINE_SPINLOCK(percpu_counters_lock);

extern "C" {

int percpu_counter_batch = 32;
EXPORT_SYMBOL(percpu_counter_batch);

void percpu_counter_set(struct percpu_counter *fbc, s64 amount)
{
	unsigned long flags;
	unsigned int cpu;

	raw_spin_lock_irqsave(&fbc->lock, flags);
	for_each_possible_cpu(cpu)
		*per_cpu_ptr(fbc->counters, cpu) = 0;
	fbc->count = amount;
	raw_spin_unlock_irqrestore(&fbc->lock, flags);
}
EXPORT_SYMBOL(percpu_counter_set);

void percpu_counter_add_batch(struct percpu_counter *fbc, s64 amount, s32 batch)
{
	s64 count;

	preempt_disable();
	count = __this_cpu_read(*fbc->counters) + amount;
	if (count >= batch || count <= -batch) {
		unsigned long flags;

		raw_spin_lock_irqsave(&fbc->lock, flags);
		fbc->count += count;
		/* what an interrupt added meanwhile stays in the delta */
		__this_cpu_sub(*fbc->counters, (s32)(count - amount));
		raw_spin_unlock_irqrestore(&fbc->lock, flags);
	} else {
		this_cpu_add(*fbc->counters, (s32)amount);
	}
	preempt_enable();
}
EXPORT_SYMBOL(percpu_counter_add_batch);

s64 __percpu_counter_sum(struct percpu_counter *fbc)
{
	unsigned long flags;
	unsigned int cpu;
	s64 ret;

	raw_spin_lock_irqsave(&fbc->lock, flags);
	ret = fbc->count;
	for_each_online_cpu(cpu)
		ret += *per_cpu_ptr(fbc->counters, cpu);
	raw_spin_unlock_irqrestore(&fbc->lock, flags);
	return ret;
}
EXPORT_SYMBOL(__percpu_counter_sum);

int __percpu_counter_init(struct percpu_counter *fbc, s64 amount, gfp_t gfp,
			  struct lock_class_key *key)
{
	unsigned long flags;

	raw_spin_lock_init(&fbc->lock);
	fbc->count = amount;
	fbc->counters = (s32 __percpu *)__alloc_percpu_gfp(sizeof(s32), __alignof__(s32),
							   gfp | __GFP_ZERO);
	if (!fbc->counters)
		return -ENOMEM;

	INIT_LIST_HEAD(&fbc->list);
	spin_lock_irqsave(&percpu_counters_lock, flags);
	list_add(&fbc->list, &percpu_counters);
	spin_unlock_irqrestore(&percpu_counters_lock, flags);
	return 0;
}
EXPORT_SYMBOL(__percpu_counter_init);

void percpu_counter_destroy(struct percpu_counter *fbc)
{
	unsigned long flags;

	if (!fbc->counters)
		return;

	spin_lock_irqsave(&percpu_counters_lock, flags);
	list_del(&fbc->list);
	spin_unlock_irqrestore(&percpu_counters_lock, flags);

	free_percpu(fbc->counters);
	fbc->counters = NULL;
}
EXPORT_SYMBOL(percpu_counter_destroy);

int compute_batch_value(unsigned int cpu)
{
	int nr = (int)num_online_cpus();

	percpu_counter_batch = max(32, nr * 2);
	return 0;
}

int percpu_counter_cpu_dead(unsigned int cpu)
{
	struct list_head *pos;

	compute_batch_value(cpu);

	/*
	 * A plain walk of the links: the list head is no counter, so the
	 * entry form would compute a counter address from it.
	 */
	spin_lock_irq(&percpu_counters_lock);
	list_for_each(pos, &percpu_counters) {
		struct percpu_counter *fbc = list_entry(pos, struct percpu_counter, list);
		s32 *pcount;

		raw_spin_lock(&fbc->lock);
		pcount = per_cpu_ptr(fbc->counters, cpu);
		fbc->count += *pcount;
		*pcount = 0;
		raw_spin_unlock(&fbc->lock);
	}
	spin_unlock_irq(&percpu_counters_lock);
	return 0;
}

int __percpu_counter_compare(struct percpu_counter *fbc, s64 rhs, s32 batch)
{
	s64 count = percpu_counter_read(fbc);

	/* far enough apart that the deltas cannot change the answer */
	if (abs(count - rhs) > ((s64)batch * num_online_cpus())) {
		if (count > rhs)
			return 1;
		return -1;
	}

	count = percpu_counter_sum(fbc);
	if (count > rhs)
		return 1;
	if (count < rhs)
		return -1;
	return 0;
}
EXPORT_SYMBOL(__percpu_counter_compare);

/*
 * The batch follows the number of online CPUs. The hot-plug callbacks
 * (compute_batch_value on every CPU coming online, percpu_counter_cpu_dead
 * when one has gone) are registered with the CPU-hotplug state machine once
 * it exists; until then no CPU goes offline, and the batch is computed here
 * for the CPUs online now.
 */
int __init percpu_counter_startup(void)
{
	return compute_batch_value(smp_processor_id());
}
device_initcall(percpu_counter_startup);

} /* extern "C" */
