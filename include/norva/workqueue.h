/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Workqueues: a work item is a function run later in process context by a
 * worker thread of a worker pool. A workqueue hands its items to pools
 * through pool_workqueues (pwqs); per-CPU pools are concurrency-managed,
 * unbound pools are plain thread pools shared by queues of equal attributes.
 *
 *   INIT_WORK(&w, fn);  queue_work(system_wq, &w);   fn(&w) runs in a worker
 *   flush_work(&w);     waits for the last queueing to finish
 *   cancel_work_sync(&w);  takes it back and waits for a running instance
 *   INIT_DELAYED_WORK(&d, fn);  queue_delayed_work(wq, &d, HZ);
 */
#ifndef _NORVA_WORKQUEUE_H
#define _NORVA_WORKQUEUE_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/cpumask.h>
#include <norva/list.h>
#include <norva/timer.h>
#include <norva/types.h>

struct work_struct;
struct task_struct;
typedef void (*work_func_t)(struct work_struct *work);

/* The work data word: flag bits, then a pwq address or an off-queue pool ID. */
enum {
	WORK_STRUCT_PENDING_BIT = 0,
	WORK_STRUCT_DELAYED_BIT = 1,
	WORK_STRUCT_PWQ_BIT = 2,
	WORK_STRUCT_LINKED_BIT = 3,
	WORK_STRUCT_COLOR_SHIFT = 4,
	WORK_STRUCT_COLOR_BITS = 4,

	WORK_STRUCT_PENDING = 1 << WORK_STRUCT_PENDING_BIT,
	WORK_STRUCT_DELAYED = 1 << WORK_STRUCT_DELAYED_BIT,
	WORK_STRUCT_PWQ = 1 << WORK_STRUCT_PWQ_BIT,
	WORK_STRUCT_LINKED = 1 << WORK_STRUCT_LINKED_BIT,

	WORK_NR_COLORS = (1 << WORK_STRUCT_COLOR_BITS) - 1,
	WORK_NO_COLOR = WORK_NR_COLORS,

	WORK_CPU_UNBOUND = NR_CPUS,

	WORK_STRUCT_FLAG_BITS = 8,
	WORK_STRUCT_FLAG_MASK = (1 << WORK_STRUCT_FLAG_BITS) - 1,

	__WORK_OFFQ_CANCELING = 4,
	WORK_OFFQ_CANCELING = 1 << __WORK_OFFQ_CANCELING,
	WORK_OFFQ_POOL_SHIFT = 5,
	WORK_OFFQ_POOL_BITS = 27,
	WORK_OFFQ_POOL_NONE = (1 << WORK_OFFQ_POOL_BITS) - 1,

	WORK_BUSY_PENDING = 1 << 0,
	WORK_BUSY_RUNNING = 1 << 1,

	WORKER_DESC_LEN = 24,
};

#define WORK_STRUCT_WQ_DATA_MASK (~(unsigned int)WORK_STRUCT_FLAG_MASK)
#define WORK_STRUCT_NO_POOL ((unsigned int)WORK_OFFQ_POOL_NONE << WORK_OFFQ_POOL_SHIFT)

struct work_struct {
	atomic_t data;          /* the work data word */
	struct list_head entry; /* in a worklist, delayed_works or scheduled while queued */
	work_func_t func;
};

#define __WORK_INITIALIZER(n, f) { { (int)WORK_STRUCT_NO_POOL }, LIST_HEAD_INIT((n).entry), (f) }
#define DECLARE_WORK(n, f) struct work_struct n = __WORK_INITIALIZER(n, f)

#define INIT_WORK(_work, _func)                                   \
	do {                                                      \
		atomic_set(&(_work)->data, (int)WORK_STRUCT_NO_POOL); \
		INIT_LIST_HEAD(&(_work)->entry);                  \
		(_work)->func = (_func);                          \
	} while (0)

struct workqueue_struct;

struct delayed_work {
	struct work_struct work;
	struct timer_list timer;
	struct workqueue_struct *wq; /* recorded when the timer is armed */
	int cpu;
};

struct rcu_work {
	struct work_struct work;
	struct rcu_head rcu;
	struct workqueue_struct *wq;
};

/* Run in process context now, or later from interrupt context. */
struct execute_work {
	struct work_struct work;
};

/* Workqueue flags. */
enum {
	WQ_UNBOUND = 1 << 1,
	WQ_FREEZABLE = 1 << 2,
	WQ_MEM_RECLAIM = 1 << 3,
	WQ_HIGHPRI = 1 << 4,
	WQ_CPU_INTENSIVE = 1 << 5,
	WQ_SYSFS = 1 << 6,
	WQ_POWER_EFFICIENT = 1 << 7,

	__WQ_DRAINING = 1 << 16,
	__WQ_ORDERED = 1 << 17,
	__WQ_LEGACY = 1 << 18,
	__WQ_ORDERED_EXPLICIT = 1 << 19,

	WQ_MAX_ACTIVE = 512,
	WQ_MAX_UNBOUND_PER_CPU = 4,
	WQ_DFL_ACTIVE = WQ_MAX_ACTIVE / 2,
	WQ_UNBOUND_MAX_ACTIVE = WQ_MAX_ACTIVE > NR_CPUS * WQ_MAX_UNBOUND_PER_CPU ? WQ_MAX_ACTIVE
										 : NR_CPUS * WQ_MAX_UNBOUND_PER_CPU,
};

#define WQ_NAME_LEN 24

/* Attributes of an unbound pool. */
struct workqueue_attrs {
	int nice;
	struct cpumask cpumask;
	bool no_numa; /* the queue's request only; never a pool attribute */
};

__BEGIN_DECLS
void delayed_work_timer_fn(struct timer_list *t);
__END_DECLS

#define __INIT_DELAYED_WORK(_work, _func, _tflags)                                     \
	do {                                                                           \
		INIT_WORK(&(_work)->work, (_func));                                    \
		init_timer_key(&(_work)->timer, delayed_work_timer_fn,                 \
			       TIMER_IRQSAFE | (_tflags), NULL, NULL);                 \
		(_work)->wq = NULL;                                                    \
		(_work)->cpu = 0;                                                      \
	} while (0)
#define INIT_DELAYED_WORK(_work, _func) __INIT_DELAYED_WORK(_work, _func, 0)
/* A statically defined delayed work item, its timer as init_timer_key sets it on CPU 0. */
#define __DELAYED_WORK_INITIALIZER(n, f, tflags)                                         \
	{                                                                                \
		.work = __WORK_INITIALIZER((n).work, (f)),                               \
		.timer = {.entry = {},                                                   \
			  .expires = 0,                                                  \
			  .function = delayed_work_timer_fn,                             \
			  .flags = TIMER_IRQSAFE | (tflags)},                            \
		.wq = NULL, .cpu = 0,                                                    \
	}
#define DECLARE_DELAYED_WORK(n, f) struct delayed_work n = __DELAYED_WORK_INITIALIZER(n, f, 0)
#define INIT_DEFERRABLE_WORK(_work, _func) __INIT_DELAYED_WORK(_work, _func, TIMER_DEFERRABLE)
#define INIT_RCU_WORK(_work, _func) INIT_WORK(&(_work)->work, (_func))

static inline struct delayed_work *to_delayed_work(struct work_struct *work)
{
	return container_of(work, struct delayed_work, work);
}

static inline struct rcu_work *to_rcu_work(struct work_struct *work)
{
	return container_of(work, struct rcu_work, work);
}

#define work_data_bits(work) ((unsigned long *)(&(work)->data))
#define work_pending(work) ((atomic_read(&(work)->data) & WORK_STRUCT_PENDING) != 0)
#define delayed_work_pending(w) work_pending(&(w)->work)

__BEGIN_DECLS
extern struct workqueue_struct *system_wq;
extern struct workqueue_struct *system_highpri_wq;
extern struct workqueue_struct *system_long_wq;
/* Work whose CPU does not matter (flip-buffer delivery). */
extern struct workqueue_struct *system_unbound_wq;
extern struct workqueue_struct *system_freezable_wq;
extern struct workqueue_struct *system_power_efficient_wq;
extern struct workqueue_struct *system_freezable_power_efficient_wq;

/* Creation and destruction. */
__printf(1, 6) struct workqueue_struct *__alloc_workqueue_key(const char *fmt, unsigned int flags,
							      int max_active, struct lock_class_key *key,
							      const char *lock_name, ...);
void destroy_workqueue(struct workqueue_struct *wq);
void workqueue_set_max_active(struct workqueue_struct *wq, int max_active);
struct workqueue_attrs *alloc_workqueue_attrs(gfp_t gfp_mask);
void free_workqueue_attrs(struct workqueue_attrs *attrs);
int apply_workqueue_attrs(struct workqueue_struct *wq, const struct workqueue_attrs *attrs);
int workqueue_set_unbound_cpumask(struct cpumask *cpumask);

/* Queueing. */
bool queue_work_on(int cpu, struct workqueue_struct *wq, struct work_struct *work);
/* Queue work unless it is already pending; true if it was queued. */
bool queue_work(struct workqueue_struct *wq, struct work_struct *work);
bool queue_delayed_work_on(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork,
			   unsigned long delay);
bool mod_delayed_work_on(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork,
			 unsigned long delay);
bool queue_rcu_work(struct workqueue_struct *wq, struct rcu_work *rwork);
int execute_in_process_context(work_func_t fn, struct execute_work *ew);
long work_on_cpu(int cpu, long (*fn)(void *), void *arg);
long work_on_cpu_safe(int cpu, long (*fn)(void *), void *arg);
int schedule_on_each_cpu(work_func_t func);
bool workqueue_congested(int cpu, struct workqueue_struct *wq);

/* Flushing and cancelling. */
void flush_workqueue(struct workqueue_struct *wq);
void drain_workqueue(struct workqueue_struct *wq);
/* Wait until work is idle (its last queueing finished); true if it had to wait. */
bool flush_work(struct work_struct *work);
bool flush_delayed_work(struct delayed_work *dwork);
bool flush_rcu_work(struct rcu_work *rwork);
/* Take work off its queue and wait for a running instance; true if it was pending. */
bool cancel_work_sync(struct work_struct *work);
bool cancel_delayed_work(struct delayed_work *dwork);
bool cancel_delayed_work_sync(struct delayed_work *dwork);
unsigned int work_busy(struct work_struct *work);

/* The current worker. */
struct work_struct *current_work(void);
bool current_is_workqueue_rescuer(void);
__printf(1, 2) void set_worker_desc(const char *fmt, ...);
void print_worker_info(const char *log_lvl, struct task_struct *task);
void wq_worker_comm(char *buf, size_t size, struct task_struct *task);
void show_workqueue_state(void);

/* Scheduler hooks for tasks carrying PF_WQ_WORKER; run-queue lock held. */
struct task_struct *wq_worker_sleeping(struct task_struct *task);
void wq_worker_waking_up(struct task_struct *task, int cpu);

/* Freezing for system suspend. */
void freeze_workqueues_begin(void);
bool freeze_workqueues_busy(void);
void thaw_workqueues(void);

/* Start-up: queueing works after the first, execution after the second. */
int workqueue_init_early(void);
int workqueue_init(void);

/* The guest check of the boot option "workqueue_check". */
void workqueue_check_run(void);
__END_DECLS

#define alloc_workqueue(fmt, flags, max_active, args...) \
	__alloc_workqueue_key((fmt), (flags), (max_active), NULL, NULL, ##args)
#define alloc_ordered_workqueue(fmt, flags, args...) \
	alloc_workqueue(fmt, WQ_UNBOUND | __WQ_ORDERED | __WQ_ORDERED_EXPLICIT | (flags), 1, ##args)
#define create_workqueue(name) alloc_workqueue("%s", __WQ_LEGACY | WQ_MEM_RECLAIM, 1, (name))
#define create_freezable_workqueue(name) \
	alloc_workqueue("%s", __WQ_LEGACY | WQ_FREEZABLE | WQ_UNBOUND | WQ_MEM_RECLAIM, 1, (name))
#define create_singlethread_workqueue(name) alloc_ordered_workqueue("%s", __WQ_LEGACY | WQ_MEM_RECLAIM, name)

static inline bool queue_delayed_work(struct workqueue_struct *wq, struct delayed_work *dwork,
				      unsigned long delay)
{
	return queue_delayed_work_on(WORK_CPU_UNBOUND, wq, dwork, delay);
}

static inline bool mod_delayed_work(struct workqueue_struct *wq, struct delayed_work *dwork,
				    unsigned long delay)
{
	return mod_delayed_work_on(WORK_CPU_UNBOUND, wq, dwork, delay);
}

static inline bool schedule_work_on(int cpu, struct work_struct *work)
{
	return queue_work_on(cpu, system_wq, work);
}

static inline bool schedule_work(struct work_struct *work)
{
	return queue_work(system_wq, work);
}

static inline void flush_scheduled_work(void)
{
	flush_workqueue(system_wq);
}

static inline bool schedule_delayed_work_on(int cpu, struct delayed_work *dwork, unsigned long delay)
{
	return queue_delayed_work_on(cpu, system_wq, dwork, delay);
}

static inline bool schedule_delayed_work(struct delayed_work *dwork, unsigned long delay)
{
	return queue_delayed_work(system_wq, dwork, delay);
}

#endif /* _NORVA_WORKQUEUE_H */
