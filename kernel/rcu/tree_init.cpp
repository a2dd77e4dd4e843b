// SPDX-License-Identifier: GPL-2.0
/*
 * Tree RCU start-up: the boot announcement, the geometry, the per-flavour
 * node and per-CPU initialisation, the softirq and suspend hooks, the
 * boot CPU's hotplug steps; then the suspend notifier and the workqueues.
 * Callbacks queued before rcu_init sit on the boot CPU's list and are kept.
 */
#define pr_fmt(fmt) "rcu: " fmt

#include <norva/bug.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/notifier.h>
#include <norva/panic.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/suspend.h>

#include "tree.h"

extern "C" {

struct workqueue_struct *rcu_gp_wq;
struct workqueue_struct *rcu_par_gp_wq;

static void __init rcu_bootup_announce_oddness(void)
{
	if (rcu_fanout_exact)
		pr_info("\tHierarchical RCU autobalancing is disabled.\n");
	if (rcu_fanout_leaf != RCU_FANOUT_LEAF)
		pr_info("\tBoot-time adjustment of leaf fanout to %d.\n", rcu_fanout_leaf);
	if (nr_cpu_ids != NR_CPUS)
		pr_info("\tRCU restricting CPUs from NR_CPUS=%d to nr_cpu_ids=%u.\n", NR_CPUS, nr_cpu_ids);
	if (blimit != 10)
		pr_info("\tBoot-time adjustment of callback invocation limit to %ld.\n", blimit);
	if (qhimark != 10000)
		pr_info("\tBoot-time adjustment of callback high-water mark to %ld.\n", qhimark);
	if (qlowmark != 100)
		pr_info("\tBoot-time adjustment of callback low-water mark to %ld.\n", qlowmark);
	if (jiffies_till_first_fqs != ULONG_MAX)
		pr_info("\tBoot-time adjustment of first FQS scan delay to %ld jiffies.\n", (long)jiffies_till_first_fqs);
	if (jiffies_till_next_fqs != ULONG_MAX)
		pr_info("\tBoot-time adjustment of subsequent FQS scan delay to %ld jiffies.\n",
			(long)jiffies_till_next_fqs);
	if (rcu_kick_kthreads)
		pr_info("\tKick kthreads if too-long grace period.\n");
	if (gp_preinit_delay)
		pr_info("\tRCU debug GP pre-init slowdown %d jiffies.\n", gp_preinit_delay);
	if (gp_init_delay)
		pr_info("\tRCU debug GP init slowdown %d jiffies.\n", gp_init_delay);
	rcupdate_announce_bootup_oddness();
}

/* The scan delays default to one jiffy per 256 CPUs, and the single node covers every CPU. */
static void __init rcu_init_geometry(void)
{
	unsigned long d = 1 + nr_cpu_ids / 256;

	if (jiffies_till_first_fqs == ULONG_MAX)
		jiffies_till_first_fqs = d;
	if (jiffies_till_next_fqs == ULONG_MAX)
		jiffies_till_next_fqs = d;
	if (rcu_fanout_leaf == RCU_FANOUT_LEAF && nr_cpu_ids == NR_CPUS)
		return;
	pr_info("Adjusting geometry for rcu_fanout_leaf=%d, nr_cpu_ids=%u\n", rcu_fanout_leaf, nr_cpu_ids);
	if (rcu_fanout_leaf < 2 || rcu_fanout_leaf > 32) {
		rcu_fanout_leaf = RCU_FANOUT_LEAF;
		WARN_ON(1);
		return;
	}
	if (rcu_fanout_leaf < (int)nr_cpu_ids) {
		/* One leaf must hold every CPU in this tree of one node. */
		rcu_fanout_leaf = RCU_FANOUT_LEAF;
		WARN_ON(1);
		return;
	}
	rcu_num_lvls = 1;
	rcu_num_nodes = ((int)nr_cpu_ids + rcu_fanout_leaf - 1) / rcu_fanout_leaf;
}

static void __init rcu_init_one(struct rcu_state *rsp)
{
	int cpu;
	int stride;
	struct rcu_node *rnp;

	if (rcu_num_lvls != 1 || rcu_num_nodes != 1)
		panic("rcu_init_one: rcu_num_lvls out of range");
	stride = rcu_fanout_exact ? rcu_fanout_leaf : (int)nr_cpu_ids;
	rsp->level[0] = &rsp->node[0];
	rcu_for_each_node_breadth_first(rsp, rnp) {
		raw_spin_lock_init(&rnp->lock);
		raw_spin_lock_init(&rnp->fqslock);
		rnp->gp_seq = rsp->gp_seq;
		rnp->gp_seq_needed = rsp->gp_seq;
		rnp->completedqs = rsp->gp_seq;
		rnp->qsmask = 0;
		rnp->qsmaskinit = 0;
		rnp->grplo = 0;
		rnp->grphi = (stride < (int)nr_cpu_ids ? stride : (int)nr_cpu_ids) - 1;
		rnp->grpnum = 0;
		rnp->grpmask = 0;
		rnp->parent = NULL;
		rnp->level = 0;
		spin_lock_init(&rnp->exp_lock);
		for (int i = 0; i < 4; i++)
			init_swait_queue_head(&rnp->exp_wq[i]);
	}
	init_swait_queue_head(&rsp->gp_wq);
	init_swait_queue_head(&rsp->expedited_wq);
	rnp = rcu_first_leaf_node(rsp);
	for_each_possible_cpu(cpu) {
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
		struct rcu_dynticks *rdtp = &per_cpu(rcu_dynticks, cpu);

		rdp->mynode = rnp;
		rdp->grpmask = leaf_node_cpu_bit(rnp, cpu);
		rdp->dynticks = rdtp;
		rdp->rcu_ofl_gp_seq = rsp->gp_seq;
		rdp->rcu_ofl_gp_flags = RCU_GP_CLEANED;
		rdp->rcu_onl_gp_seq = rsp->gp_seq;
		rdp->rcu_onl_gp_flags = RCU_GP_CLEANED;
		rdp->cpu = cpu;
		rdp->rsp = rsp;
		WARN_ON_ONCE(rdtp->dynticks_nesting != 1);
		WARN_ON_ONCE(rcu_dynticks_in_eqs(rcu_dynticks_snap(rdtp)));
	}
	list_add(&rsp->flavors, &rcu_struct_flavors);
}

static void __init rcu_dump_rcu_node_tree(struct rcu_state *rsp)
{
	int level = 0;
	struct rcu_node *rnp;

	pr_info("rcu_node tree layout dump\n");
	pr_info(" ");
	rcu_for_each_node_breadth_first(rsp, rnp) {
		if (rnp->level != level) {
			pr_cont("\n");
			pr_info(" ");
			level = rnp->level;
		}
		pr_cont("%d:%d ^%d  ", rnp->grplo, rnp->grphi, rnp->grpnum);
	}
	pr_cont("\n");
}

static struct notifier_block rcu_pm_notify_nb = {
	.notifier_call = rcu_pm_notify,
};

void __init rcu_init(void)
{
	int cpu;

	rcu_early_boot_tests();
	pr_info("Hierarchical RCU implementation.\n");
	rcu_bootup_announce_oddness();
	rcu_init_geometry();
	rcu_init_one(&rcu_bh_state);
	rcu_init_one(&rcu_sched_state);
	if (dump_tree)
		rcu_dump_rcu_node_tree(&rcu_sched_state);
	open_softirq(RCU_SOFTIRQ, rcu_process_callbacks);
	for_each_online_cpu(cpu) {
		(void)rcutree_prepare_cpu((unsigned int)cpu);
		rcu_cpu_starting((unsigned int)cpu);
		(void)rcutree_online_cpu((unsigned int)cpu);
	}
}

/*
 * The suspend notifier and the workqueues of expedited grace periods and
 * sleepable RCU, as early as registering or creating them may enable
 * interrupts: at the first initcalls.
 */
static int __init rcu_init_workqueues(void)
{
	(void)register_pm_notifier(&rcu_pm_notify_nb);
	rcu_gp_wq = alloc_workqueue("rcu_gp", WQ_MEM_RECLAIM, 0);
	WARN_ON(!rcu_gp_wq);
	rcu_par_gp_wq = alloc_workqueue("rcu_par_gp", WQ_MEM_RECLAIM, 0);
	WARN_ON(!rcu_par_gp_wq);
	return 0;
}
early_initcall(rcu_init_workqueues);

void rcu_scheduler_starting(void)
{
	WARN_ON(num_online_cpus() != 1);
	rcu_test_sync_prims();
	rcu_scheduler_active = RCU_SCHEDULER_INIT;
	rcu_test_sync_prims();
}

} /* extern "C" */
