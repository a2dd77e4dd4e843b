/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The driver interface of the interrupt core: actions and their request
 * flags, requesting and freeing, nested disable/enable, synchronisation,
 * and the bottom halves (softirqs and tasklets).
 */
#ifndef _NORVA_INTERRUPT_H
#define _NORVA_INTERRUPT_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/cpumask.h>
#include <norva/irq.h>
#include <norva/irqreturn.h>
#include <norva/irqhandler.h>
#include <norva/hardirq.h>
#include <norva/kref.h>
#include <norva/workqueue.h>
#include <norva/percpu-defs.h>

struct task_struct;
struct proc_dir_entry;

/* Request flags: irqaction.flags (the low bits are the trigger type). */
#define IRQ_REQ_TRIGGER_NONE 0x00000000
#define IRQ_REQ_TRIGGER_MASK 0x0000000f
#define IRQ_REQ_SHARED 0x00000080
#define IRQ_REQ_PROBE_SHARED 0x00000100
#define __IRQ_REQ_TIMER 0x00000200
#define IRQ_REQ_PERCPU 0x00000400
#define IRQ_REQ_NOBALANCING 0x00000800
#define IRQ_REQ_IRQPOLL 0x00001000
#define IRQ_REQ_ONESHOT 0x00002000
#define IRQ_REQ_NO_SUSPEND 0x00004000
#define IRQ_REQ_FORCE_RESUME 0x00008000
#define IRQ_REQ_NO_THREAD 0x00010000
#define IRQ_REQ_EARLY_RESUME 0x00020000
#define IRQ_REQ_COND_SUSPEND 0x00040000
#define IRQ_REQ_TIMER (__IRQ_REQ_TIMER | IRQ_REQ_NO_SUSPEND | IRQ_REQ_NO_THREAD)

/* A number handed out for an interrupt that does not exist. */
#define IRQ_NUM_NOT_CONNECTED 0x80000000U

/* request_any_context_irq results. */
enum {
	IRQC_IS_HARDIRQ = 0,
	IRQC_IS_NESTED,
};

/* One installed handler. */
struct irqaction {
	irq_handler_t handler;
	void *dev_id;
	void __percpu *percpu_dev_id;
	struct irqaction *next;
	irq_handler_t thread_fn;
	struct task_struct *thread;
	struct irqaction *secondary;
	unsigned int irq;
	unsigned int flags;
	unsigned long thread_flags;
	unsigned long thread_mask;
	const char *name;
	struct proc_dir_entry *dir;
} __aligned(64);

/* Affinity-change notification. */
struct irq_affinity_notify {
	unsigned int irq;
	struct kref kref;
	struct work_struct work;
	void (*notify)(struct irq_affinity_notify *, const struct cpumask *mask);
	void (*release)(struct kref *ref);
};

/* Bottom halves. */
enum {
	HI_SOFTIRQ = 0,
	TIMER_SOFTIRQ,
	NET_TX_SOFTIRQ,
	NET_RX_SOFTIRQ,
	BLOCK_SOFTIRQ,
	IRQ_POLL_SOFTIRQ,
	TASKLET_SOFTIRQ,
	SCHED_SOFTIRQ,
	HRTIMER_SOFTIRQ,
	RCU_SOFTIRQ,
	NR_SOFTIRQS
};

struct softirq_action {
	void (*action)(struct softirq_action *);
};

/* Per-CPU interrupt statistics of the architecture and the softirq core. */
typedef struct {
	unsigned int __softirq_pending;
	unsigned int ipi_irqs[8];
} irq_cpustat_t;

struct tasklet_struct {
	struct tasklet_struct *next;
	unsigned long state;
	atomic_t count;
	void (*func)(unsigned long);
	unsigned long data;
};

enum {
	TASKLET_STATE_SCHED, /* queued */
	TASKLET_STATE_RUN    /* running */
};

__BEGIN_DECLS

extern const char *const softirq_to_name[NR_SOFTIRQS];
/* "threadirqs": ordinary hard handlers run in threads. */
extern bool force_irqthreads;
DECLARE_PER_CPU(irq_cpustat_t, irq_stat);

[[nodiscard]] int request_threaded_irq(unsigned int irq, irq_handler_t handler, irq_handler_t thread_fn,
				       unsigned long flags, const char *name, void *dev);
[[nodiscard]] int request_any_context_irq(unsigned int irq, irq_handler_t handler, unsigned long flags,
					  const char *name, void *dev_id);
[[nodiscard]] int __request_percpu_irq(unsigned int irq, irq_handler_t handler, unsigned long flags,
				       const char *devname, void __percpu *percpu_dev_id);
int setup_irq(unsigned int irq, struct irqaction *act);
void remove_irq(unsigned int irq, struct irqaction *act);
int setup_percpu_irq(unsigned int irq, struct irqaction *act);
void remove_percpu_irq(unsigned int irq, struct irqaction *act);
int can_request_irq(unsigned int irq, unsigned long irqflags);
const void *free_irq(unsigned int irq, void *dev_id);
void free_percpu_irq(unsigned int irq, void __percpu *percpu_dev_id);
irqreturn_t no_action(int cpl, void *dev_id);

void disable_irq_nosync(unsigned int irq);
bool disable_hardirq(unsigned int irq);
void disable_irq(unsigned int irq);
void enable_irq(unsigned int irq);
void disable_percpu_irq(unsigned int irq);
void enable_percpu_irq(unsigned int irq, unsigned int type);
bool irq_percpu_is_enabled(unsigned int irq);
bool synchronize_hardirq(unsigned int irq);
void synchronize_irq(unsigned int irq);
void irq_wake_thread(unsigned int irq, void *dev_id);
int irq_set_irq_wake(unsigned int irq, unsigned int on);
int irq_get_irqchip_state(unsigned int irq, enum irqchip_irq_state which, bool *state);
int irq_set_irqchip_state(unsigned int irq, enum irqchip_irq_state which, bool val);
int irq_set_vcpu_affinity(unsigned int irq, void *vcpu_info);

bool irq_can_set_affinity(unsigned int irq);
bool irq_can_set_affinity_usr(unsigned int irq);
int __irq_set_affinity(unsigned int irq, const struct cpumask *mask, bool force);
int irq_set_affinity_hint(unsigned int irq, const struct cpumask *m);
int irq_set_affinity_notifier(unsigned int irq, struct irq_affinity_notify *notify);

/* Softirqs. */
void open_softirq(int nr, void (*action)(struct softirq_action *));
void raise_softirq_irqoff(unsigned int nr);
void __raise_softirq_irqoff(unsigned int nr);
void raise_softirq(unsigned int nr);
void do_softirq(void);
void __do_softirq(void);
void softirq_init(void);
void __local_bh_enable_ip(unsigned long ip, unsigned int cnt);
void _local_bh_enable(void);
void local_bh_disable(void);
void local_bh_enable(void);
void wakeup_softirqd(void);

/* Tasklets. */
void tasklet_init(struct tasklet_struct *t, void (*func)(unsigned long), unsigned long data);
void __tasklet_schedule(struct tasklet_struct *t);
void __tasklet_hi_schedule(struct tasklet_struct *t);
void tasklet_kill(struct tasklet_struct *t);
void tasklet_kill_immediate(struct tasklet_struct *t, unsigned int cpu);

__END_DECLS

static inline int __must_check request_irq(unsigned int irq, irq_handler_t handler, unsigned long flags,
					   const char *name, void *dev)
{
	return request_threaded_irq(irq, handler, nullptr, flags, name, dev);
}
static inline int __must_check request_percpu_irq(unsigned int irq, irq_handler_t handler,
						  const char *devname, void __percpu *percpu_dev_id)
{
	return __request_percpu_irq(irq, handler, 0, devname, percpu_dev_id);
}
static inline int irq_set_affinity(unsigned int irq, const struct cpumask *cpumask)
{
	return __irq_set_affinity(irq, cpumask, false);
}

static inline void tasklet_schedule(struct tasklet_struct *t)
{
	if (!(__atomic_fetch_or(&t->state, 1UL << TASKLET_STATE_SCHED, __ATOMIC_SEQ_CST) & (1UL << TASKLET_STATE_SCHED)))
		__tasklet_schedule(t);
}
static inline void tasklet_hi_schedule(struct tasklet_struct *t)
{
	if (!(__atomic_fetch_or(&t->state, 1UL << TASKLET_STATE_SCHED, __ATOMIC_SEQ_CST) & (1UL << TASKLET_STATE_SCHED)))
		__tasklet_hi_schedule(t);
}
static inline void tasklet_disable_nosync(struct tasklet_struct *t)
{
	__atomic_fetch_add(&t->count.counter, 1, __ATOMIC_SEQ_CST);
}
static inline void tasklet_enable(struct tasklet_struct *t)
{
	__atomic_fetch_sub(&t->count.counter, 1, __ATOMIC_SEQ_CST);
}

#endif
