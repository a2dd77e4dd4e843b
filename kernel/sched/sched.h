/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The scheduler's own header: the per-CPU run queue, the class table, the
 * feature switches and the helpers the classes share. Every class
 * operation runs with its queue's lock held and interrupts off.
 */
#ifndef _KERNEL_SCHED_SCHED_H
#define _KERNEL_SCHED_SCHED_H

#include <norva/bug.h>
#include <norva/guard.h>
#include <norva/hrtimer.h>
#include <norva/irq_work.h>
#include <norva/irqflags.h>
#include <norva/jiffies.h>
#include <norva/jump_label.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/percpu.h>
#include <norva/sched.h>
#include <norva/sched_clock.h>
#include <norva/sched/cpufreq.h>
#include <norva/spinlock.h>
#include <norva/types.h>
#include <asm/barrier.h>
#include "cpudeadline.h"
#include "cpupri.h"

/* Feature switches. */
#define SCHED_FEAT(name, enabled) __SCHED_FEAT_##name,
enum {
#include "features.h"
	__SCHED_FEAT_NR,
};
#undef SCHED_FEAT

/* The default mask (0x003ED73B). */
#define SCHED_FEAT(name, enabled) ((enabled) ? 1u << __SCHED_FEAT_##name : 0u) |
static constexpr unsigned int SCHED_FEAT_DEFAULTS =
#include "features.h"
	0u;
#undef SCHED_FEAT

__BEGIN_DECLS
extern unsigned int sysctl_sched_features;
extern const char *const sched_feat_names[__SCHED_FEAT_NR];
/* Key i is on exactly while bit i of sysctl_sched_features is set. */
extern struct static_key sched_feat_keys[__SCHED_FEAT_NR];
/* Turns feature i on or off: its bit and its key together. */
void sched_feat_enable(int i);
void sched_feat_disable(int i);
__END_DECLS

/*
 * A feature test is a static branch on its key, weighted toward the
 * feature's default so that the default path takes no branch.
 */
#define SCHED_FEAT(name, enabled)                                                       \
	static __always_inline bool static_branch_##name(struct static_key *key)     \
	{                                                                              \
		return (enabled) ? likely(static_key_enabled(key)) : unlikely(static_key_enabled(key)); \
	}
#include "features.h"
#undef SCHED_FEAT

#define sched_feat(x) (static_branch_##x(&sched_feat_keys[__SCHED_FEAT_##x]))

/* Queue flags of enqueue and dequeue. */
#define QF_WAKE 0x01
#define QF_KEEP 0x02
#define QF_MOVE 0x04
#define QF_CLOCK_DONE 0x08
#define QF_AT_HEAD 0x10
#define QF_REFILL 0x20
#define QF_MIGRATED 0x40

/* Wake flags. */
#define WKF_SYNC 0x01
#define WKF_FORK 0x02
#define WKF_MIGRATED 0x04

/* task_struct.on_rq */
#define ONRQ_QUEUED 1
#define ONRQ_MIGRATING 2

/* Domain flags passed to select_task_rq. */
#define SD_BALANCE_EXEC 0x04
#define SD_BALANCE_FORK 0x08
#define SD_BALANCE_WAKE 0x10

/* Run-queue clock flags. */
#define RQCF_REQ_SKIP 0x01
#define RQCF_ACT_SKIP 0x02
#define RQCF_UPDATED 0x04

#define NICE_0_LOAD 1024UL
#define WMULT_CONST (~0U)

struct rq;

struct rq_flags {
	unsigned long flags;
	unsigned int clock_update_flags;
};

/* Returned by a class's pick_next_task when a higher class may have work. */
#define RETRY_PICK ((struct task_struct *)~0UL)

struct sched_class {
	const struct sched_class *next;
	void (*enqueue_task)(struct rq *rq, struct task_struct *p, int flags);
	void (*dequeue_task)(struct rq *rq, struct task_struct *p, int flags);
	void (*yield_task)(struct rq *rq);
	bool (*yield_to_task)(struct rq *rq, struct task_struct *p, bool preempt);
	void (*check_preempt_curr)(struct rq *rq, struct task_struct *p, int flags);
	struct task_struct *(*pick_next_task)(struct rq *rq, struct task_struct *prev,
					      struct rq_flags *rf);
	void (*put_prev_task)(struct rq *rq, struct task_struct *p);
	int (*select_task_rq)(struct task_struct *p, int task_cpu, int sd_flag, int flags);
	void (*migrate_task_rq)(struct task_struct *p, int new_cpu);
	void (*task_woken)(struct rq *rq, struct task_struct *p);
	void (*set_cpus_allowed)(struct task_struct *p, const struct cpumask *newmask);
	void (*rq_online)(struct rq *rq);
	void (*rq_offline)(struct rq *rq);
	void (*set_curr_task)(struct rq *rq);
	void (*task_tick)(struct rq *rq, struct task_struct *p, int queued);
	void (*task_fork)(struct task_struct *p);
	void (*task_dead)(struct task_struct *p);
	void (*switched_from)(struct rq *rq, struct task_struct *p);
	void (*switched_to)(struct rq *rq, struct task_struct *p);
	void (*prio_changed)(struct rq *rq, struct task_struct *p, int oldprio);
	unsigned int (*get_rr_interval)(struct rq *rq, struct task_struct *p);
	void (*update_curr)(struct rq *rq);
	void (*task_change_group)(struct task_struct *p, int type);
};

/* The fair sub-queue of one CPU. */
struct cfs_rq {
	struct load_weight load;
	unsigned long runnable_weight;
	unsigned int nr_running;
	unsigned int h_nr_running;
	u64 exec_clock;
	u64 min_vruntime;
	u64 min_vruntime_copy;
	struct rb_root_cached tasks_timeline;
	struct sched_entity *curr;
	struct sched_entity *next;
	struct sched_entity *last;
	struct sched_entity *skip;
	unsigned int nr_spread_over;
	struct rq *rq;

	/* Load tracking of the queue and of its queued entities. */
	struct sched_avg avg;
	u64 load_last_update_time_copy;
	struct {
		raw_spinlock_t lock;
		int nr;
		unsigned long load_avg;
		unsigned long util_avg;
		unsigned long runnable_sum;
	} removed;
	long propagate;
	long prop_runnable_sum;
};

/*
 * The real-time sub-queue of one CPU: a list per priority with a bitmap of
 * the non-empty ones (bit 100 always set, so a search always ends), the
 * best queued priority, and the bandwidth state: time used in the current
 * period against the CPU's runtime, and whether the queue is throttled
 * (linked but not counted in the run queue's nr_running).
 */
struct rt_prio_array {
	unsigned long bitmap[4];
	struct list_head queue[MAX_RT_PRIO];
};

struct rt_rq {
	struct rt_prio_array active;
	unsigned int rt_nr_running;
	unsigned int rr_nr_running;
	struct {
		int curr;
		int next;
	} highest_prio;
	int rt_queued;
	raw_spinlock_t rt_runtime_lock; /* inside the queue lock */
	int rt_throttled __guarded_by(rt_runtime_lock);
	u64 rt_time __guarded_by(rt_runtime_lock);
	u64 rt_runtime __guarded_by(rt_runtime_lock); /* RUNTIME_INF: unlimited */
};

#define RUNTIME_INF ((u64)~0ULL)

/*
 * The global real-time budget: runtime per period per CPU, and the timer
 * that replenishes every CPU at each period boundary.
 */
struct rt_bandwidth {
	raw_spinlock_t rt_runtime_lock; /* before any CPU's rt_runtime_lock */
	ktime_t rt_period __guarded_by(rt_runtime_lock);
	u64 rt_runtime __guarded_by(rt_runtime_lock);
	struct hrtimer rt_period_timer;
	unsigned int rt_period_active __guarded_by(rt_runtime_lock);
};

/*
 * The deadline sub-queue of one CPU: queued entities by absolute deadline
 * (leftmost cached), the earliest queued deadline, and the utilisation
 * sums in 20-bit fixed point: active (running_bw: runnable, or blocked
 * before their zero-lag time) and total (this_bw: every deadline task of
 * the CPU), with this CPU's share of the unallocated bandwidth and 1/Umax
 * (8-bit fixed point) for reclaiming.
 */
struct dl_rq {
	struct rb_root_cached root;
	unsigned int dl_nr_running;
	struct {
		u64 curr;
		u64 next;
	} earliest_dl;
	unsigned int dl_nr_migratory;
	int overloaded;
	struct rb_root_cached pushable_dl_tasks_root;
	u64 running_bw;
	u64 this_bw;
	u64 extra_bw;
	u64 bw_ratio;
};

/* The global deadline limit: the real-time runtime per period. */
struct dl_bandwidth {
	raw_spinlock_t dl_runtime_lock;
	u64 dl_runtime __guarded_by(dl_runtime_lock); /* RUNTIME_INF: unlimited */
	u64 dl_period __guarded_by(dl_runtime_lock);
};

/*
 * The deadline bandwidth of a root domain: the per-CPU limit Umax
 * (all ones: admission off) and the sum of the admitted reservations.
 */
struct dl_bw {
	raw_spinlock_t lock; /* inside the run-queue lock */
	u64 bw __guarded_by(lock);
	u64 total_bw __guarded_by(lock);
};

/*
 * A set of CPUs that share deadline admission. Every CPU belongs to the
 * default one while no partitioning exists.
 */
struct root_domain {
	atomic_t refcount;
	cpumask_t span;
	cpumask_t online;
	struct dl_bw dl_bw;
	struct cpudl cpudl;
	struct cpupri cpupri;
};

struct rq {
	raw_spinlock_t lock;
	unsigned int nr_running;
	struct load_weight load;
	u64 nr_switches;
	struct cfs_rq cfs;
	struct rt_rq rt;
	struct dl_rq dl;
	struct root_domain *rd;
	unsigned long nr_uninterruptible;
	struct task_struct *curr;
	struct task_struct *idle;
	struct task_struct *stop;
	unsigned long next_balance __guarded_by(lock);
	struct mm_struct *prev_mm __guarded_by(lock);
	unsigned int clock_update_flags;
	u64 clock;
	u64 clock_task;
	atomic_t nr_iowait;
	u64 prev_steal_time; /* the steal clock's value already charged (this CPU only) */
	struct callback_head *balance_callback __guarded_by(lock);
	unsigned char idle_balance;
	int cpu;
	int online;
	struct list_head cfs_tasks;
	u64 idle_stamp __guarded_by(lock);
	u64 avg_idle __guarded_by(lock);
	u64 max_idle_balance_cost __guarded_by(lock);
	unsigned long calc_load_update;
	long calc_load_active;
	struct sched_avg avg_rt;
	struct sched_avg avg_dl;
	struct sched_info rq_sched_info;
	unsigned long long rq_cpu_time __guarded_by(lock);
	unsigned int yld_count __guarded_by(lock);
	unsigned int sched_count;
	unsigned int sched_goidle __guarded_by(lock);
	unsigned int ttwu_count;
	unsigned int ttwu_local;
	struct llist_head wake_list;
	/* The high-resolution slice tick, and a request from another CPU to start it. */
	int hrtick_csd_pending __guarded_by(lock);
	struct irq_work hrtick_csd; /* runs __hrtick_start on the queue's CPU */
	struct hrtimer hrtick_timer;
};

__BEGIN_DECLS
/* One queue per CPU, in the per-CPU area. */
DECLARE_PER_CPU_SHARED_ALIGNED(struct rq, runqueues);
extern const struct sched_class stop_sched_class;
extern const struct sched_class dl_sched_class;
extern const struct sched_class rt_sched_class;
extern const struct sched_class fair_sched_class;
extern const struct sched_class idle_sched_class;
DECLARE_STATIC_KEY_FALSE(sched_schedstats);
extern unsigned int sysctl_sched_migration_cost;
__END_DECLS

#define cpu_rq(cpu) (&per_cpu(runqueues, (cpu)))
#define this_rq() cpu_rq(smp_processor_id())
#define task_rq(p) cpu_rq(task_cpu(p))
#define cpu_curr(cpu) (cpu_rq(cpu)->curr)
#define cpu_of(rq) ((rq)->cpu)
#define sched_class_highest (&stop_sched_class)
#define for_each_class(class) for (class = sched_class_highest; class; class = class->next)
#define schedstat_enabled() static_branch_unlikely(&sched_schedstats)

/* Fair entities: a task's has no queue of its own. */
static inline bool entity_is_task(const struct sched_entity *se)
{
	return !se->my_q;
}

static inline struct task_struct *task_of(struct sched_entity *se)
{
	return container_of(se, struct task_struct, se);
}

static inline struct rq *rq_of(struct cfs_rq *cfs_rq)
{
	return cfs_rq->rq;
}

static inline struct cfs_rq *cfs_rq_of(struct sched_entity *se)
{
	return se->cfs_rq;
}

static inline int task_on_rq_queued(const struct task_struct *p)
{
	return p->on_rq == ONRQ_QUEUED;
}

static inline int task_on_rq_migrating(const struct task_struct *p)
{
	return READ_ONCE(p->on_rq) == ONRQ_MIGRATING;
}

static inline int task_running(struct rq *rq, const struct task_struct *p)
{
	return p->on_cpu;
}

/* Sleeping in ST_DEEP (not frozen, not ST_NOLOAD) counts toward load. */
static inline bool task_contributes_to_load(const struct task_struct *p)
{
	return (p->state & ST_DEEP) && !(p->flags & PF_FROZEN) && !(p->state & ST_NOLOAD);
}

static inline void rq_pin_lock(struct rq *rq, struct rq_flags *rf)
{
	rf->clock_update_flags = 0;
	rq->clock_update_flags &= (RQCF_REQ_SKIP | RQCF_ACT_SKIP);
}

static inline void rq_unpin_lock(struct rq *rq, struct rq_flags *rf)
{
	if (rq->clock_update_flags > RQCF_ACT_SKIP)
		rf->clock_update_flags = RQCF_UPDATED;
}

static inline void rq_repin_lock(struct rq *rq, struct rq_flags *rf)
{
	rq->clock_update_flags |= rf->clock_update_flags;
}

__BEGIN_DECLS
void assert_clock_updated(struct rq *rq);
__END_DECLS

static inline u64 rq_clock(struct rq *rq)
{
	assert_clock_updated(rq);
	return rq->clock;
}

static inline u64 rq_clock_task(struct rq *rq)
{
	assert_clock_updated(rq);
	return rq->clock_task;
}

/* Tells the analysis that rq came back locked from __task_rq_lock or task_rq_lock. */
static inline void rq_lock_held(struct rq *rq) __assert_cap(rq->lock) {}

static inline void rq_lock(struct rq *rq, struct rq_flags *rf) __acquire_cap(rq->lock)
{
	raw_spin_lock(&rq->lock);
	rq_pin_lock(rq, rf);
}

static inline void rq_unlock(struct rq *rq, struct rq_flags *rf) __release_cap(rq->lock)
{
	rq_unpin_lock(rq, rf);
	raw_spin_unlock(&rq->lock);
}

static inline void rq_lock_irqsave(struct rq *rq, struct rq_flags *rf) __acquire_cap(rq->lock)
{
	raw_spin_lock_irqsave(&rq->lock, rf->flags);
	rq_pin_lock(rq, rf);
}

static inline void rq_unlock_irqrestore(struct rq *rq, struct rq_flags *rf) __release_cap(rq->lock)
{
	rq_unpin_lock(rq, rf);
	raw_spin_unlock_irqrestore(&rq->lock, rf->flags);
}

/*
 * Two run queues, interrupts already off: the same queue once, otherwise
 * the lower address first, so two CPUs locking the same pair cannot
 * deadlock. Locking with interrupts on is a bug.
 */
static inline void double_rq_lock(struct rq *rq1, struct rq *rq2)
	__acquire_cap(rq1->lock, rq2->lock) __no_thread_safety_analysis /* one lock when rq1 is rq2 */
{
	BUG_ON(!irqs_disabled());
	if (rq1 == rq2) {
		raw_spin_lock(&rq1->lock);
	} else if (rq1 < rq2) {
		raw_spin_lock(&rq1->lock);
		raw_spin_lock(&rq2->lock);
	} else {
		raw_spin_lock(&rq2->lock);
		raw_spin_lock(&rq1->lock);
	}
}

/* Releases what double_rq_lock took; interrupts stay off. */
static inline void double_rq_unlock(struct rq *rq1, struct rq *rq2)
	__release_cap(rq1->lock, rq2->lock) __no_thread_safety_analysis /* one lock when rq1 is rq2 */
{
	raw_spin_unlock(&rq1->lock);
	if (rq1 != rq2)
		raw_spin_unlock(&rq2->lock);
}

__BEGIN_DECLS
void add_nr_running(struct rq *rq, unsigned int count);
void sub_nr_running(struct rq *rq, unsigned int count);
struct rq *__task_rq_lock(struct task_struct *p, struct rq_flags *rf);
struct rq *task_rq_lock(struct task_struct *p, struct rq_flags *rf) __acquire_cap(p->pi_lock);
void __task_rq_unlock(struct rq *rq, struct rq_flags *rf) __release_cap(rq->lock);
void task_rq_unlock(struct rq *rq, struct task_struct *p, struct rq_flags *rf)
	__release_cap(rq->lock, p->pi_lock);
void update_rq_clock(struct rq *rq);

/* The high-resolution slice tick (hrtick.cpp); hrtick_start with the queue locked. */
bool hrtick_enabled(struct rq *rq);
void hrtick_start(struct rq *rq, u64 delay) __must_hold(rq->lock);
void hrtick_clear(struct rq *rq);
void hrtick_rq_init(struct rq *rq);
void activate_task(struct rq *rq, struct task_struct *p, int flags);
void deactivate_task(struct rq *rq, struct task_struct *p, int flags);
void resched_curr(struct rq *rq);
void check_preempt_curr(struct rq *rq, struct task_struct *p, int flags);
void set_task_cpu(struct task_struct *p, unsigned int cpu);
void do_set_cpus_allowed(struct task_struct *p, const struct cpumask *new_mask);
int __set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *new_mask, bool check);
void sched_ttwu_pending(void);
/* Whether p may be placed on cpu now: online for a per-CPU kernel thread, else active. */
bool is_cpu_allowed(const struct task_struct *p, int cpu);
/* A usable CPU for p when none of its own is, widening its mask if need be. */
int select_fallback_rq(int cpu, struct task_struct *p);
struct task_struct *pick_next_task(struct rq *rq, struct task_struct *prev, struct rq_flags *rf);
extern bool sched_smp_initialized;

/* Moving tasks (migration.cpp). */
struct migration_arg {
	struct task_struct *task;
	int dest_cpu;
};
/* Moves queued p from locked rq to new_cpu; returns new_cpu's queue, locked. */
struct rq *move_queued_task(struct rq *rq, struct rq_flags *rf, struct task_struct *p, int new_cpu);
/* As move_queued_task when dest_cpu still suits p, else rq unchanged; the queue held. */
struct rq *__migrate_task(struct rq *rq, struct rq_flags *rf, struct task_struct *p, int dest_cpu);
/* The stopper work that moves a migration_arg's task off this CPU. */
int migration_cpu_stop(void *data);
/* A queue joins or leaves its root domain's online CPUs (hotplug.cpp). */
void set_rq_online(struct rq *rq);
void set_rq_offline(struct rq *rq);
void init_cfs_rq(struct cfs_rq *cfs_rq);
void init_rt_rq(struct rt_rq *rt_rq);
extern struct rt_bandwidth def_rt_bandwidth;
void init_rt_bandwidth(struct rt_bandwidth *rt_b, u64 period, u64 runtime);
void start_rt_bandwidth(struct rt_bandwidth *rt_b);
/* The second half of update_curr_rt: charges delta to the CPU's budget, may throttle. */
void rt_rq_charge(struct rq *rq, u64 delta);
void enqueue_top_rt_rq(struct rt_rq *rt_rq);
/* The files of the real-time class and its bandwidth under /proc/sys/kernel. */
struct ctl_table;
extern int sysctl_sched_rr_timeslice;
int sched_rr_handler(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		     loff_t *ppos);
int sched_rt_handler(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		     loff_t *ppos);
void dequeue_top_rt_rq(struct rt_rq *rt_rq);
/* The deadline class and its bandwidth (deadline.cpp, deadline_bw.cpp). */
extern struct dl_bandwidth def_dl_bandwidth;
extern struct root_domain def_root_domain;
void init_defrootdomain(void);
void rq_attach_root(struct rq *rq, struct root_domain *rd);
void init_dl_bandwidth(struct dl_bandwidth *dl_b, u64 period, u64 runtime);
void init_dl_bw(struct dl_bw *dl_b);
void init_dl_rq(struct dl_rq *dl_rq);
void init_dl_rq_bw_ratio(struct dl_rq *dl_rq);
void init_dl_task_timer(struct sched_dl_entity *dl_se);
void init_dl_inactive_task_timer(struct sched_dl_entity *dl_se);
struct sched_attr;
struct seq_file;
bool __checkparam_dl(const struct sched_attr *attr);
void __setparam_dl(struct task_struct *p, const struct sched_attr *attr);
void __getparam_dl(struct task_struct *p, struct sched_attr *attr);
void __dl_clear_params(struct task_struct *p);
bool dl_param_changed(struct task_struct *p, const struct sched_attr *attr);
int sched_dl_overflow(struct task_struct *p, int policy, const struct sched_attr *attr);
void dl_change_utilization(struct task_struct *p, u64 new_bw);
bool dl_cpu_busy(unsigned int cpu);
int sched_dl_global_validate(void);
void sched_dl_do_global(void);
struct dl_bw *dl_bw_of(int cpu);
int dl_bw_cpus(int cpu);
void __dl_add(struct dl_bw *dl_b, u64 tsk_bw, int cpus) __requires(dl_b->lock);
void __dl_sub(struct dl_bw *dl_b, u64 tsk_bw, int cpus) __requires(dl_b->lock);
bool __dl_overflow(struct dl_bw *dl_b, int cpus, u64 old_bw, u64 new_bw) __requires(dl_b->lock);
/* The budget consumed for delta ns of run time under the reclaiming rule. */
u64 grub_reclaim(u64 delta, struct rq *rq, struct sched_dl_entity *dl_se);
bool dl_entity_overflow(struct sched_dl_entity *dl_se, struct sched_dl_entity *pi, u64 t);
/* Advances the deadline by periods until the budget is positive; false when it lagged behind now. */
bool dl_replenish_budget(struct sched_dl_entity *dl_se, struct sched_dl_entity *pi, u64 now);
void dl_revised_wakeup(struct sched_dl_entity *dl_se, u64 now);
void print_dl_stats(struct seq_file *m, int cpu);
/* The header, then each online CPU: the records of the statistics and debug files. */
void *sched_seq_cpu_start(loff_t *pos);
/* Real-time bandwidth: on while the runtime sysctl is not negative. */
extern unsigned int sysctl_sched_rt_period;
extern int sysctl_sched_rt_runtime;
static inline bool rt_bandwidth_enabled(void)
{
	return sysctl_sched_rt_runtime >= 0;
}
bool sched_rt_bandwidth_account(struct rt_rq *rt_rq) __requires(rt_rq->rt_runtime_lock);
u64 global_rt_period(void);
u64 global_rt_runtime(void);
unsigned long to_ratio(u64 period, u64 runtime);
void init_sched_fair_class(void);
void update_sysctl(void);
void sched_init_granularity(void);
void set_load_weight(struct task_struct *p);
void set_schedstats(bool enabled);
char task_state_to_char(const struct task_struct *p);
void wait_bit_init(void);
u64 sched_clock_cpu(int cpu);
void sched_clock_init(void);
void do_idle(void);
void __set_task_cpu(struct task_struct *p, unsigned int cpu);
__END_DECLS

/*
 * Scoped forms of rq_lock/rq_unlock (nv::plain) and rq_lock_irqsave/
 * rq_unlock_irqrestore (nv::irqsave): the run-queue lock with its pin
 * state, which calls that unpin and repin the lock inside take as &g.rf.
 */
template <class Form = nv::plain> class __scoped_capability rq_guard {
	static_assert(__is_same(Form, nv::plain) || __is_same(Form, nv::irqsave));

public:
	explicit rq_guard(struct rq *rq) __acquire_cap(rq->lock) __no_thread_safety_analysis
		: rq_(rq)
	{
		if constexpr (__is_same(Form, nv::irqsave))
			rq_lock_irqsave(rq, &rf);
		else
			rq_lock(rq, &rf);
	}
	~rq_guard() __release_cap() __no_thread_safety_analysis
	{
		if constexpr (__is_same(Form, nv::irqsave))
			rq_unlock_irqrestore(rq_, &rf);
		else
			rq_unlock(rq_, &rf);
	}
	rq_guard(const rq_guard &) = delete;
	rq_guard &operator=(const rq_guard &) = delete;

	struct rq_flags rf;

private:
	struct rq *rq_;
};

/*
 * task_rq_lock/task_rq_unlock as a scoped guard: p's pi_lock and the lock
 * of the queue p is on (rq), which the analysis cannot name in advance:
 * state it with rq_lock_held(g.rq).
 */
class __scoped_capability task_rq_guard {
public:
	explicit task_rq_guard(struct task_struct *p) __acquire_cap(p->pi_lock) __no_thread_safety_analysis
		: p_(p), rq(task_rq_lock(p, &rf))
	{
	}
	~task_rq_guard() __release_cap() __no_thread_safety_analysis { task_rq_unlock(rq, p_, &rf); }
	task_rq_guard(const task_rq_guard &) = delete;
	task_rq_guard &operator=(const task_rq_guard &) = delete;

private:
	struct task_struct *p_;

public:
	struct rq_flags rf;
	struct rq *const rq;
};

/* Fair-class weight arithmetic and tunables, shared with the tests. */
__BEGIN_DECLS
extern const int sched_prio_to_weight[40];
extern const u32 sched_prio_to_wmult[40];
extern unsigned int sysctl_sched_latency;
extern unsigned int sysctl_sched_min_granularity;
extern unsigned int sysctl_sched_wakeup_granularity;
extern unsigned int sysctl_sched_tunable_scaling;
extern unsigned int sysctl_sched_child_runs_first;
extern unsigned int sched_nr_latency;
extern unsigned int normalized_sysctl_sched_latency;
extern unsigned int normalized_sysctl_sched_min_granularity;
extern unsigned int normalized_sysctl_sched_wakeup_granularity;
u64 __calc_delta(u64 delta_exec, unsigned long weight, struct load_weight *lw);
u64 sched_slice(struct cfs_rq *cfs_rq, struct sched_entity *se);
void place_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, int initial);
void update_curr(struct cfs_rq *cfs_rq);
unsigned int get_update_sysctl_factor(void);
int wakeup_preempt_entity(struct sched_entity *curr, struct sched_entity *se);
struct sched_entity *__pick_first_entity(struct cfs_rq *cfs_rq);
struct sched_entity *__pick_last_entity(struct cfs_rq *cfs_rq);
__END_DECLS

enum sched_tunable_scaling {
	SCHED_TUNABLESCALING_NONE,
	SCHED_TUNABLESCALING_LOG,
	SCHED_TUNABLESCALING_LINEAR,
	SCHED_TUNABLESCALING_END,
};

__BEGIN_DECLS
DECLARE_PER_CPU(struct update_util_data *, cpufreq_update_util_data);

/* The global load average's per-queue side. */
extern atomic_long_t calc_load_tasks;
extern atomic_long_t calc_load_nohz[2];
extern int calc_load_idx;
long calc_load_fold_active(struct rq *rq, long adjust);
void calc_global_load_tick(struct rq *rq);
__END_DECLS

/* Tells the CPU's utilisation hook, if one is registered, of a change. */
static inline void cpufreq_update_util(struct rq *rq, unsigned int flags)
{
	struct update_util_data *data = READ_ONCE(per_cpu(cpufreq_update_util_data, cpu_of(rq)));

	if (data)
		data->func(data, rq_clock(rq), flags);
}

#endif
