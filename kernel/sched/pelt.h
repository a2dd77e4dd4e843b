/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Per-entity load tracking: geometrically decaying sums of runnable and
 * running time. Time counts in units of 1024 ns, accumulated per period of
 * 1024 units; a contribution one period old is worth y times a fresh one,
 * with y^32 = 1/2. An always-busy source's sum tends to LOAD_AVG_MAX.
 */
#ifndef _KERNEL_SCHED_PELT_H
#define _KERNEL_SCHED_PELT_H

#include "sched.h"

#define LOAD_AVG_PERIOD 32
#define LOAD_AVG_MAX 47742
#define PELT_PERIOD 1024
/* Divider of a sum/average pair: the sum reachable so far in this period. */
#define PELT_DIVIDER_BASE (LOAD_AVG_MAX - PELT_PERIOD)

#define SCHED_CAPACITY_SHIFT 10
#define SCHED_CAPACITY_SCALE (1UL << SCHED_CAPACITY_SHIFT)

/* Estimated utilisation: margin of 1 % of capacity. */
#define UTIL_EST_MARGIN (SCHED_CAPACITY_SCALE / 100)

/* Options of update_load_avg. */
#define LA_GROUP 0x1
#define LA_SKIP_AGE 0x2
#define LA_ATTACH 0x4

/*
 * CPU capacity and frequency factor: the topology code sets neither on
 * this system, so every CPU counts as the biggest at full frequency.
 */
static inline unsigned long arch_scale_cpu_capacity(int cpu)
{
	return SCHED_CAPACITY_SCALE;
}

static inline unsigned long arch_scale_freq_capacity(int cpu)
{
	return SCHED_CAPACITY_SCALE;
}

__BEGIN_DECLS
extern const u32 runnable_avg_yN_inv[LOAD_AVG_PERIOD];

u64 decay_load(u64 val, u64 n);
u32 __accumulate_pelt_segments(u64 periods, u32 d1, u32 d3);
int ___update_load_sum(u64 now, int cpu, struct sched_avg *sa, unsigned long load,
		       unsigned long runnable, int running);
void ___update_load_avg(struct sched_avg *sa, unsigned long load, unsigned long runnable);

int __update_load_avg_blocked_se(u64 now, int cpu, struct sched_entity *se);
int __update_load_avg_se(u64 now, int cpu, struct cfs_rq *cfs_rq, struct sched_entity *se);
int __update_load_avg_cfs_rq(u64 now, int cpu, struct cfs_rq *cfs_rq);
int update_rt_rq_load_avg(u64 now, struct rq *rq, int running);
int update_dl_rq_load_avg(u64 now, struct rq *rq, int running);

/* The fair class's side. */
u64 cfs_rq_clock_task(struct cfs_rq *cfs_rq);
int update_cfs_rq_load_avg(u64 now, struct cfs_rq *cfs_rq);
void update_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se, int options);
void update_tg_load_avg(struct cfs_rq *cfs_rq, int force);
void enqueue_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se);
void dequeue_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se);
void enqueue_runnable_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se);
void dequeue_runnable_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se);
void attach_entity_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags);
void detach_entity_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se);
void attach_entity_cfs_rq(struct sched_entity *se);
void detach_entity_cfs_rq(struct sched_entity *se);
void attach_task_cfs_rq(struct task_struct *p);
void detach_task_cfs_rq(struct task_struct *p);
int propagate_entity_load_avg(struct sched_entity *se);
void propagate_entity_cfs_rq(struct sched_entity *se);
void sync_entity_load_avg(struct sched_entity *se);
void remove_entity_load_avg(struct sched_entity *se);
void init_entity_runnable_average(struct sched_entity *se);
void post_init_entity_util_avg(struct sched_entity *se);
void util_est_enqueue(struct cfs_rq *cfs_rq, struct task_struct *p);
void util_est_dequeue(struct cfs_rq *cfs_rq, struct task_struct *p, bool task_sleep);
void cfs_rq_util_change(struct cfs_rq *cfs_rq, int flags);
__END_DECLS

#endif
