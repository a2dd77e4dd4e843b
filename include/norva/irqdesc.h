/* SPDX-License-Identifier: GPL-2.0 */
/* The interrupt descriptor: one per interrupt number. */
#ifndef _NORVA_IRQDESC_H
#define _NORVA_IRQDESC_H

#include <norva/irq.h>
#include <norva/mutex.h>
#include <norva/spinlock.h>
#include <norva/types.h>
#include <norva/wait.h>

struct irqaction;
struct irq_affinity_notify;
struct proc_dir_entry;
struct module;

struct irq_desc {
	struct irq_common_data irq_common_data;
	struct irq_data irq_data;
	unsigned int *kstat_irqs; /* one counter per possible CPU */
	irq_flow_handler_t handle_irq;
	struct irqaction *action;
	unsigned int status_use_accessors;          /* IRQ_* settings */
	unsigned int core_internal_state__do_not_mess_with_it; /* IRQS_* */
	unsigned int depth __guarded_by(lock);      /* nested disables */
	unsigned int wake_depth;
	unsigned int tot_count;
	unsigned int irq_count;
	unsigned long last_unhandled;
	unsigned int irqs_unhandled;
	atomic_t threads_handled;
	int threads_handled_last;
	raw_spinlock_t lock;
	struct cpumask *percpu_enabled;
	const struct cpumask *percpu_affinity;
	const struct cpumask *affinity_hint;
	struct irq_affinity_notify *affinity_notify;
	unsigned long threads_oneshot;
	atomic_t threads_active; /* synchronize_irq waits for 0 */
	wait_queue_head_t wait_for_threads; /* threads finishing and new threads ready */
	unsigned int nr_actions;
	unsigned int no_suspend_depth;
	unsigned int cond_suspend_depth;
	unsigned int force_resume_depth;
	struct proc_dir_entry *dir;
	struct callback_head rcu;
	struct mutex request_mutex;
	int parent_irq;
	struct module *owner;
	const char *name;
} __aligned(64);

__BEGIN_DECLS
struct irq_desc *irq_to_desc(unsigned int irq);
int generic_handle_irq(unsigned int irq);
unsigned int kstat_irqs_cpu(unsigned int irq, int cpu);
unsigned int kstat_irqs_usr(unsigned int irq);
void kstat_incr_irq_this_cpu(unsigned int irq);
void irq_lock_sparse(void);
void irq_unlock_sparse(void);
__END_DECLS

static inline struct irq_data *irq_desc_get_irq_data(struct irq_desc *desc) { return &desc->irq_data; }
static inline struct irq_chip *irq_desc_get_chip(struct irq_desc *desc) { return desc->irq_data.chip; }
static inline void *irq_desc_get_handler_data(struct irq_desc *desc) { return desc->irq_common_data.handler_data; }
static inline unsigned int irq_desc_get_irq(struct irq_desc *desc) { return desc->irq_data.irq; }
static inline void generic_handle_irq_desc(struct irq_desc *desc) { desc->handle_irq(desc); }
static inline bool irq_settings_is_per_cpu_devid_desc(const struct irq_desc *desc)
{
	return desc->status_use_accessors & IRQ_PER_CPU_DEVID;
}

#endif
