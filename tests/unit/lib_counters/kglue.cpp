// Kernel-side half of the counter tests: the inline operations compiled with
// the kernel's headers, handed to the tests as calls on opaque records.
#include <norva/percpu-refcount.h>
#include <norva/percpu_counter.h>
#include <norva/slab.h>

extern "C" {

struct percpu_ref *t_ref_new(void) { return (struct percpu_ref *)kzalloc(sizeof(struct percpu_ref), GFP_KERNEL); }
void t_ref_get(struct percpu_ref *ref) { percpu_ref_get(ref); }
void t_ref_put(struct percpu_ref *ref) { percpu_ref_put(ref); }
bool t_ref_tryget(struct percpu_ref *ref) { return percpu_ref_tryget(ref); }
bool t_ref_tryget_live(struct percpu_ref *ref) { return percpu_ref_tryget_live(ref); }
bool t_ref_is_zero(struct percpu_ref *ref) { return percpu_ref_is_zero(ref); }
void t_ref_kill(struct percpu_ref *ref) { percpu_ref_kill(ref); }
long t_ref_count(struct percpu_ref *ref) { return atomic_long_read(&ref->count); }
unsigned long t_ref_flags(struct percpu_ref *ref)
{
	return ref->percpu_count_ptr & __PERCPU_REF_ATOMIC_DEAD;
}
unsigned long t_ref_percpu(struct percpu_ref *ref, unsigned int cpu)
{
	unsigned long base = ref->percpu_count_ptr & ~(unsigned long)__PERCPU_REF_ATOMIC_DEAD;
	return base ? *per_cpu_ptr((unsigned long *)base, cpu) : 0;
}
bool t_ref_switching(struct percpu_ref *ref) { return READ_ONCE(ref->confirm_switch) != NULL; }

struct percpu_counter *t_counter_new(void)
{
	return (struct percpu_counter *)kzalloc(sizeof(struct percpu_counter), GFP_KERNEL);
}
s64 t_counter_read(struct percpu_counter *fbc) { return percpu_counter_read(fbc); }
s32 t_counter_delta(struct percpu_counter *fbc, unsigned int cpu) { return *per_cpu_ptr(fbc->counters, cpu); }
void t_counter_lock(struct percpu_counter *fbc) { raw_spin_lock(&fbc->lock); }
void t_counter_unlock(struct percpu_counter *fbc) { raw_spin_unlock(&fbc->lock); }
bool t_counter_initialized(struct percpu_counter *fbc) { return percpu_counter_initialized(fbc); }

} /* extern "C" */

/* The per-CPU variable the test fixture lays the CPUs' areas out around. */
static DEFINE_PER_CPU(int, t_anchor);
extern "C" void *t_percpu_anchor(void) { return &t_anchor; }

#include <norva/cpu_rmap.h>
#include <norva/dynamic_queue_limits.h>
#include <norva/interrupt.h>

/* The layouts the tests mirror. */
static_assert(offsetof(struct cpu_rmap, obj) == 8 && offsetof(struct cpu_rmap, near) == 12);
static_assert(offsetof(struct dql, limit) == 64 && offsetof(struct dql, slack_hold_time) == 100);
static_assert(offsetof(struct irq_affinity_notify, notify) + sizeof(void *) ==
	      offsetof(struct irq_affinity_notify, release));

extern "C" {
/* Calls an affinity notifier's callbacks as the interrupt core would. */
void t_notify(struct irq_affinity_notify *n, const struct cpumask *mask) { n->notify(n, mask); }
unsigned int t_notify_irq(struct irq_affinity_notify *n) { return n->irq; }
void t_notify_init(struct irq_affinity_notify *n, unsigned int irq)
{
	n->irq = irq;
	kref_init(&n->kref);
}
void t_notify_put(struct irq_affinity_notify *n) { kref_put(&n->kref, n->release); }
unsigned int t_rmap_refs(struct cpu_rmap *rmap) { return kref_read(&rmap->refcount); }
}
