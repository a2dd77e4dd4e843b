// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the load-tracking and load-average tests,
 * compiled like the kernel: standalone averages, a bare run queue whose
 * fair queue takes task entities through the fair class's own operations,
 * and access to the load average's counters.
 */
#include "../../../kernel/sched/pelt.h"
#define PX_KERNEL_SIDE
#include "pelt_host.h"
#include <norva/atomic.h>
#include <norva/jiffies.h>
#include <norva/sched/loadavg.h>
#include <norva/sched/signal.h>
#include <norva/string.h>

extern "C" {

struct task_struct *fx_task(int slot);

static struct px_avg px_view(const struct sched_avg *sa)
{
	struct px_avg v;

	v.last_update_time = sa->last_update_time;
	v.load_sum = sa->load_sum;
	v.runnable_load_sum = sa->runnable_load_sum;
	v.util_sum = sa->util_sum;
	v.period_contrib = sa->period_contrib;
	v.load_avg = sa->load_avg;
	v.runnable_load_avg = sa->runnable_load_avg;
	v.util_avg = sa->util_avg;
	v.est_enqueued = sa->util_est.enqueued;
	v.est_ewma = sa->util_est.ewma;
	return v;
}

static void px_store(struct sched_avg *sa, struct px_avg v)
{
	sa->last_update_time = v.last_update_time;
	sa->load_sum = v.load_sum;
	sa->runnable_load_sum = v.runnable_load_sum;
	sa->util_sum = v.util_sum;
	sa->period_contrib = v.period_contrib;
	sa->load_avg = v.load_avg;
	sa->runnable_load_avg = v.runnable_load_avg;
	sa->util_avg = v.util_avg;
	sa->util_est.enqueued = v.est_enqueued;
	sa->util_est.ewma = v.est_ewma;
}

/* Standalone averages. */
static struct sched_avg px_avgs[4];

void px_avg_reset(int i, unsigned long long last_update_time)
{
	memset(&px_avgs[i], 0, sizeof(px_avgs[i]));
	px_avgs[i].last_update_time = last_update_time;
}

int px_sum(int i, unsigned long long now, unsigned long load, unsigned long runnable, int running)
{
	return ___update_load_sum(now, 0, &px_avgs[i], load, runnable, running);
}

void px_avg_compute(int i, unsigned long load, unsigned long runnable)
{
	___update_load_avg(&px_avgs[i], load, runnable);
}

struct px_avg px_read(int i) { return px_view(&px_avgs[i]); }
void px_write(int i, struct px_avg v) { px_store(&px_avgs[i], v); }

/* A bare run queue with task slots. */
static struct rq px_rq;
static struct task_struct px_tasks[4];
static union thread_union px_stacks[4] __aligned(THREAD_SIZE);

void px_queue_reset(unsigned long long clock)
{
	memset(&px_rq, 0, sizeof(px_rq));
	init_cfs_rq(&px_rq.cfs);
	px_rq.cfs.rq = &px_rq;
	px_rq.cpu = 0;
	INIT_LIST_HEAD(&px_rq.cfs_tasks);
	px_rq.clock_update_flags = RQCF_UPDATED;
	px_rq.clock = px_rq.clock_task = clock;
	px_rq.curr = &px_tasks[0];
	for (int nr = 0; nr < __SCHED_FEAT_NR; nr++) {
		if (SCHED_FEAT_DEFAULTS & (1u << nr))
			sched_feat_enable(nr);
		else
			sched_feat_disable(nr);
	}
}

void px_clock(unsigned long long t)
{
	px_rq.clock = px_rq.clock_task = t;
}

/* A fair task with weight, initialised as fork does. */
void px_task_new(int i, unsigned long weight)
{
	struct task_struct *p = &px_tasks[i];

	memset(p, 0, sizeof(*p));
	memset(&px_stacks[i].thread_info, 0, sizeof(px_stacks[i].thread_info));
	p->stack = &px_stacks[i];
	px_stacks[i].thread_info.task = p;
	p->signal = &init_signals;
	p->sched_class = &fair_sched_class;
	p->se.load.weight = weight;
	p->se.cfs_rq = &px_rq.cfs;
	INIT_LIST_HEAD(&p->se.group_node);
	init_entity_runnable_average(&p->se);
}

void px_post_init(int i) { post_init_entity_util_avg(&px_tasks[i].se); }

void px_enqueue(int i, int flags)
{
	fair_sched_class.enqueue_task(&px_rq, &px_tasks[i], flags);
	px_tasks[i].on_rq = ONRQ_QUEUED;
}

void px_dequeue(int i, int flags)
{
	fair_sched_class.dequeue_task(&px_rq, &px_tasks[i], flags);
	px_tasks[i].on_rq = 0;
}

/* Makes slot i the running task (as the pick does) or puts it back. */
void px_pick(int i)
{
	px_rq.curr = &px_tasks[i];
	fair_sched_class.set_curr_task(&px_rq);
}

void px_put(int i) { fair_sched_class.put_prev_task(&px_rq, &px_tasks[i]); }
void px_tick(int i) { fair_sched_class.task_tick(&px_rq, &px_tasks[i], 0); }
void px_update_queue(void) { update_cfs_rq_load_avg(rq_clock_task(&px_rq), &px_rq.cfs); }
void px_attach(int i) { attach_entity_load_avg(&px_rq.cfs, &px_tasks[i].se, 0); }
void px_detach(int i) { detach_entity_load_avg(&px_rq.cfs, &px_tasks[i].se); }
void px_remove(int i) { remove_entity_load_avg(&px_tasks[i].se); }
void px_dead(int i) { fair_sched_class.task_dead(&px_tasks[i]); }
void px_migrate(int i, int cpu) { fair_sched_class.migrate_task_rq(&px_tasks[i], cpu); }
void px_util_est_enqueue(int i) { util_est_enqueue(&px_rq.cfs, &px_tasks[i]); }
void px_util_est_dequeue(int i, bool sleep) { util_est_dequeue(&px_rq.cfs, &px_tasks[i], sleep); }

void px_feature(const char *name, bool on)
{
	for (int nr = 0; nr < __SCHED_FEAT_NR; nr++) {
		if (strcmp(sched_feat_names[nr], name))
			continue;
		if (on)
			sched_feat_enable(nr);
		else
			sched_feat_disable(nr);
	}
}

struct px_avg px_se(int i) { return px_view(&px_tasks[i].se.avg); }
void px_set_se(int i, struct px_avg v) { px_store(&px_tasks[i].se.avg, v); }
struct px_avg px_cfs(void) { return px_view(&px_rq.cfs.avg); }
void px_set_cfs(struct px_avg v) { px_store(&px_rq.cfs.avg, v); }
int px_removed_nr(void) { return px_rq.cfs.removed.nr; }
unsigned long px_cfs_runnable_weight(void) { return px_rq.cfs.runnable_weight; }
unsigned long px_cfs_weight(void) { return px_rq.cfs.load.weight; }
unsigned int px_nr_running(void) { return px_rq.nr_running; }

/* A utilisation hook on CPU 0 that counts its calls. */
static int px_hook_count;
static unsigned int px_hook_last_flags;
static void px_hook_func(struct update_util_data *data, u64 time, unsigned int flags)
{
	px_hook_count++;
	px_hook_last_flags = flags;
}
static struct update_util_data px_hook_data = { px_hook_func };

void px_hook(bool on)
{
	px_hook_count = 0;
	px_hook_last_flags = 0;
	per_cpu(cpufreq_update_util_data, 0) = on ? &px_hook_data : NULL;
}
int px_hook_calls(void) { return px_hook_count; }
unsigned int px_hook_flags(void) { return px_hook_last_flags; }

/* The load average. */
void px_loadavg_reset(unsigned long now)
{
	jiffies = now;
	for (int i = 0; i < 3; i++)
		avenrun[i] = 0;
	calc_load_update = now + LOAD_FREQ;
	atomic_long_set(&calc_load_tasks, 0);
	atomic_long_set(&calc_load_nohz[0], 0);
	atomic_long_set(&calc_load_nohz[1], 0);
	calc_load_idx = 0;
}

void px_set_load_tasks(long n) { atomic_long_set(&calc_load_tasks, n); }
long px_load_tasks(void) { return atomic_long_read(&calc_load_tasks); }
int px_load_idx(void) { return calc_load_idx; }
long px_nohz_bucket(int i) { return atomic_long_read(&calc_load_nohz[i]); }

void px_set_active(int cpu, unsigned int nr_running, long nr_uninterruptible)
{
	cpu_rq(cpu)->nr_running = nr_running;
	cpu_rq(cpu)->nr_uninterruptible = (unsigned long)nr_uninterruptible;
}

unsigned long px_rq_calc_load_update(int cpu) { return cpu_rq(cpu)->calc_load_update; }
long px_rq_calc_load_active(int cpu) { return cpu_rq(cpu)->calc_load_active; }
void px_tick_fold(int cpu) { calc_global_load_tick(cpu_rq(cpu)); }

/* The booted scheduler's queues and task slots. */
struct px_avg px_cpu_cfs(int cpu) { return px_view(&cpu_rq(cpu)->cfs.avg); }
unsigned long px_cpu_runnable_weight(int cpu) { return cpu_rq(cpu)->cfs.runnable_weight; }
int px_cpu_removed_nr(int cpu) { return cpu_rq(cpu)->cfs.removed.nr; }
struct px_avg px_slot_se(int slot) { return px_view(&fx_task(slot)->se.avg); }

/* The queue's owner updates its averages (folding removed load). */
void px_cpu_fold(int cpu) __no_thread_safety_analysis
{
	struct rq *rq = cpu_rq(cpu);
	struct rq_flags rf;

	rq_lock_irqsave(rq, &rf);
	update_rq_clock(rq);
	update_cfs_rq_load_avg(cfs_rq_clock_task(&rq->cfs), &rq->cfs);
	rq_unlock_irqrestore(rq, &rf);
}

} /* extern "C" */
