/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Tree RCU's state, private to kernel/rcu: one rcu_state per flavour
 * (sched and bh), its node tree (one node here: at most 8 CPUs and a leaf
 * fan-out of 16, so the root is the only leaf), and per CPU one rcu_data
 * per flavour plus the rcu_dynticks both flavours share.
 *
 * Locks: a node's lock guards every field of the node and the per-CPU
 * gp_seq fields of its CPUs; it is always taken with interrupts off.
 * ofl_lock comes before a leaf lock. The flavour's gp_seq changes only
 * under the root lock, by the grace-period thread.
 */
#ifndef _KERNEL_RCU_TREE_H
#define _KERNEL_RCU_TREE_H

#include <norva/atomic.h>
#include <norva/completion.h>
#include <norva/cpumask.h>
#include <norva/irq_work.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/percpu.h>
#include <norva/rcu_segcblist.h>
#include <norva/rcutree.h>
#include <norva/spinlock.h>
#include <norva/swait.h>
#include <norva/workqueue.h>

#include "rcu.h"

#define RCU_FANOUT_LEAF 16
#define RCU_NUM_LVLS 1
#define NUM_RCU_NODES 1

/* gp_flags bits. */
#define RCU_GP_FLAG_INIT 0x1 /* a new grace period is wanted */
#define RCU_GP_FLAG_FQS 0x2 /* scan for quiescent states now */

/* gp_state values: where the grace-period thread is. */
#define RCU_GP_IDLE 0
#define RCU_GP_WAIT_GPS 1
#define RCU_GP_DONE_GPS 2
#define RCU_GP_ONOFF 3
#define RCU_GP_INIT 4
#define RCU_GP_WAIT_FQS 5
#define RCU_GP_DOING_FQS 6
#define RCU_GP_CLEANUP 7
#define RCU_GP_CLEANED 8

struct rcu_exp_work {
	void (*rew_func)(void *info);
	struct rcu_state *rew_rsp;
	unsigned long rew_s;
	struct work_struct rew_work;
};

struct rcu_node {
	raw_spinlock_t lock; /* guards every field below except those marked */
	unsigned long gp_seq;
	unsigned long gp_seq_needed;
	unsigned long completedqs;
	unsigned long qsmask; /* CPUs still owing a quiescent state */
	unsigned long rcu_gp_init_mask;
	unsigned long qsmaskinit; /* CPUs each new grace period waits for */
	unsigned long qsmaskinitnext; /* CPUs online now */
	unsigned long expmask;
	unsigned long expmaskinit;
	unsigned long expmaskinitnext;
	unsigned long ffmask;
	unsigned long grpmask;
	int grplo;
	int grphi;
	u8 grpnum;
	u8 level;
	bool wait_blkd_tasks;
	struct rcu_node *parent;
	raw_spinlock_t fqslock; /* the force_quiescent_state funnel only */
	spinlock_t exp_lock; /* guards exp_seq_rq */
	unsigned long exp_seq_rq;
	struct swait_queue_head exp_wq[4];
	struct rcu_exp_work rew;
	bool exp_need_flush;
};

/* Dynticks counter: bit 1 set while RCU watches the CPU, bit 0 a special request. */
#define RCU_DYNTICK_CTRL_MASK 0x1
#define RCU_DYNTICK_CTRL_CTR (RCU_DYNTICK_CTRL_MASK + 1)
/* dynticks_nmi_nesting while the CPU runs tasks. */
#define DYNTICK_IRQ_NONIDLE 0x40000000L

struct rcu_dynticks {
	long dynticks_nesting;
	long dynticks_nmi_nesting;
	atomic_t dynticks;
	bool rcu_need_heavy_qs;
	unsigned long rcu_qs_ctr;
	bool rcu_urgent_qs;
};

union rcu_noqs {
	struct {
		u8 norm;
		u8 exp;
	} b;
	u16 s;
};

struct rcu_data {
	unsigned long gp_seq; /* leaf lock */
	unsigned long gp_seq_needed; /* leaf lock */
	unsigned long rcu_qs_ctr_snap;
	union rcu_noqs cpu_no_qs;
	bool core_needs_qs;
	bool beenonline;
	bool gpwrap;
	struct rcu_node *mynode;
	unsigned long grpmask;
	unsigned long ticks_this_gp;
	struct rcu_segcblist cblist; /* this CPU, interrupts off */
	long qlen_last_fqs_check;
	unsigned long n_force_qs_snap;
	long blimit;
	struct rcu_dynticks *dynticks;
	int dynticks_snap;
	unsigned long dynticks_fqs;
	struct rcu_head barrier_head;
	int exp_dynticks_snap;
	unsigned int softirq_snap;
	struct irq_work rcu_iw;
	bool rcu_iw_pending;
	unsigned long rcu_iw_gp_seq;
	unsigned long rcu_ofl_gp_seq;
	short rcu_ofl_gp_flags;
	unsigned long rcu_onl_gp_seq;
	short rcu_onl_gp_flags;
	/* Cross-CPU requests made through interrupt work (barrier, expedited). */
	struct irq_work barrier_iw;
	struct irq_work exp_iw;
	int cpu;
	struct rcu_state *rsp;
};

struct rcu_state {
	struct rcu_node node[NUM_RCU_NODES];
	struct rcu_node *level[RCU_NUM_LVLS + 1];
	struct rcu_data __percpu *rda;
	call_rcu_func_t call;
	int ncpus;
	unsigned long gp_seq; /* root lock; read locklessly */
	struct task_struct *gp_kthread;
	struct swait_queue_head gp_wq;
	short gp_flags;
	short gp_state;
	struct mutex barrier_mutex; /* one barrier at a time */
	atomic_t barrier_cpu_count;
	struct completion barrier_completion;
	unsigned long barrier_sequence;
	struct mutex exp_mutex; /* one expedited grace period at a time */
	struct mutex exp_wake_mutex; /* orders the wake-ups of expedited waiters */
	unsigned long expedited_sequence;
	atomic_t expedited_need_qs;
	struct swait_queue_head expedited_wq;
	int ncpus_snap;
	unsigned long jiffies_force_qs;
	unsigned long jiffies_kick_kthreads;
	unsigned long n_force_qs;
	unsigned long gp_start;
	unsigned long gp_activity;
	unsigned long gp_req_activity;
	unsigned long jiffies_stall;
	unsigned long jiffies_resched;
	unsigned long n_force_qs_gpstart;
	unsigned long gp_max;
	const char *name;
	char abbr;
	struct list_head flavors;
	spinlock_t ofl_lock; /* applying hotplug changes against CPUs going offline */
};

struct softirq_action;

__BEGIN_DECLS
extern struct rcu_state rcu_sched_state;
extern struct rcu_state rcu_bh_state;
extern struct list_head rcu_struct_flavors;
DECLARE_PER_CPU(struct rcu_data, rcu_sched_data);
DECLARE_PER_CPU(struct rcu_data, rcu_bh_data);
DECLARE_PER_CPU(struct rcu_dynticks, rcu_dynticks);
DECLARE_PER_CPU(int, rcu_cpu_started);

extern int rcu_num_lvls;
extern int rcu_num_nodes;
extern int rcu_fanout_leaf;
extern bool rcu_fanout_exact;
extern bool dump_tree;
extern int kthread_prio;
extern int gp_preinit_delay;
extern int gp_init_delay;
extern int gp_cleanup_delay;
extern unsigned long jiffies_till_first_fqs;
extern unsigned long jiffies_till_next_fqs;
extern unsigned long jiffies_till_sched_qs;
extern long blimit;
extern long qhimark;
extern long qlowmark;
extern bool rcu_kick_kthreads;
extern int rcu_scheduler_fully_active;
extern int sysctl_panic_on_rcu_stall;
extern struct workqueue_struct *rcu_par_gp_wq;
extern const char *const gp_state_names[];

#define for_each_rcu_flavor(rsp) list_for_each_entry((rsp), &rcu_struct_flavors, flavors)
#define rcu_get_root(rsp) (&(rsp)->node[0])
#define rcu_first_leaf_node(rsp) ((rsp)->level[rcu_num_lvls - 1])
#define rcu_is_leaf_node(rnp) ((rnp)->level == rcu_num_lvls - 1)
#define rcu_for_each_node_breadth_first(rsp, rnp) \
	for ((rnp) = &(rsp)->node[0]; (rnp) < &(rsp)->node[rcu_num_nodes]; (rnp)++)
#define rcu_for_each_leaf_node(rsp, rnp) \
	for ((rnp) = rcu_first_leaf_node(rsp); (rnp) < &(rsp)->node[rcu_num_nodes]; (rnp)++)
#define for_each_leaf_node_possible_cpu(rnp, cpu) \
	for ((cpu) = cpumask_next((rnp)->grplo - 1, cpu_possible_mask); (cpu) <= (rnp)->grphi; \
	     (cpu) = cpumask_next((cpu), cpu_possible_mask))
#define leaf_node_cpu_bit(rnp, cpu) (1UL << ((cpu) - (rnp)->grplo))

static inline bool rcu_gp_in_progress(struct rcu_state *rsp)
{
	return rcu_seq_state(rcu_seq_current(&rsp->gp_seq));
}

static inline unsigned long rcu_rnp_online_cpus(struct rcu_node *rnp)
{
	return READ_ONCE(rnp->qsmaskinitnext);
}

/* tree.cpp */
void rcu_report_qs_rnp(unsigned long mask, struct rcu_state *rsp, struct rcu_node *rnp, unsigned long gps,
		       unsigned long flags) __releases(rnp->lock);
void rcu_gp_kthread_wake(struct rcu_state *rsp);
void force_quiescent_state(struct rcu_state *rsp);
bool rcu_accelerate_cbs(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp)
	__must_hold(rnp->lock);
bool rcu_advance_cbs(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp) __must_hold(rnp->lock);
void rcu_accelerate_cbs_unlocked(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp);
bool __note_gp_changes(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp) __must_hold(rnp->lock);
void note_gp_changes(struct rcu_state *rsp, struct rcu_data *rdp);
void rcu_gpnum_ovf(struct rcu_node *rnp, struct rcu_data *rdp);
void rcu_init_percpu_data(int cpu, struct rcu_state *rsp);

/* tree_qs.cpp */
int rcu_dynticks_snap(struct rcu_dynticks *rdtp);
bool rcu_dynticks_in_eqs(int snap);
bool rcu_dynticks_in_eqs_since(struct rcu_dynticks *rdtp, int snap);
bool rcu_is_cpu_rrupt_from_idle(void);
int dyntick_save_progress_counter(struct rcu_data *rdp);
int rcu_implicit_dynticks_qs(struct rcu_data *rdp);
void rcu_momentary_dyntick_idle(void);
void rcu_sched_qs(void);

/* tree_cb.cpp */
void invoke_rcu_core(void);
void rcu_process_callbacks(struct softirq_action *unused);
long rcu_get_n_cbs_cpu(int cpu);

/* tree_exp.cpp */
void rcu_report_exp_cpu_mult(struct rcu_state *rsp, struct rcu_node *rnp, unsigned long mask, bool wake);
void sync_sched_exp_handler(void *data);

/* tree_stall.cpp */
void panic_on_rcu_stall(void);
void record_gp_stall_check_time(struct rcu_state *rsp);
void check_cpu_stall(struct rcu_state *rsp, struct rcu_data *rdp);

__END_DECLS

#endif /* _KERNEL_RCU_TREE_H */
