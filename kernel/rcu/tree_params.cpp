// SPDX-License-Identifier: GPL-2.0
/*
 * The "rcutree." parameters of tree RCU, read from the boot line. The two
 * scan delays have setters of their own that clamp what they store.
 */
#include <norva/kstrtox.h>
#include <norva/moduleparam.h>

#include "tree.h"

#undef MODULE_PARAM_PREFIX
#define MODULE_PARAM_PREFIX "rcutree."

extern "C" {

int rcu_fanout_leaf = RCU_FANOUT_LEAF;
module_param(rcu_fanout_leaf, int, 0444);
bool rcu_fanout_exact;
module_param(rcu_fanout_exact, bool, 0444);
bool dump_tree;
module_param(dump_tree, bool, 0444);
int kthread_prio;
module_param(kthread_prio, int, 0644);
int gp_preinit_delay;
module_param(gp_preinit_delay, int, 0444);
int gp_init_delay;
module_param(gp_init_delay, int, 0444);
int gp_cleanup_delay;
module_param(gp_cleanup_delay, int, 0444);
long blimit = 10;
module_param(blimit, long, 0444);
long qhimark = 10000;
module_param(qhimark, long, 0444);
long qlowmark = 100;
module_param(qlowmark, long, 0444);
unsigned long jiffies_till_sched_qs = HZ / 10;
module_param(jiffies_till_sched_qs, ulong, 0444);
bool rcu_kick_kthreads;
module_param(rcu_kick_kthreads, bool, 0644);

/* All ones until set; rcu_init replaces an unset value with its default. */
unsigned long jiffies_till_first_fqs = ULONG_MAX;
unsigned long jiffies_till_next_fqs = ULONG_MAX;

static int param_set_fqs_jiffies(const char *val, const struct kernel_param *kp,
				 unsigned long (*limit)(unsigned long))
{
	unsigned long j;
	int ret = kstrtoul(val, 0, &j);

	if (!ret)
		WRITE_ONCE(*(unsigned long *)kp->arg, limit(j));
	return ret;
}

static int param_set_first_fqs_jiffies(const char *val, const struct kernel_param *kp)
{
	return param_set_fqs_jiffies(val, kp, rcu_first_fqs_clamp);
}

static int param_set_next_fqs_jiffies(const char *val, const struct kernel_param *kp)
{
	return param_set_fqs_jiffies(val, kp, rcu_next_fqs_clamp);
}

static const struct kernel_param_ops first_fqs_jiffies_ops = {
	.set = param_set_first_fqs_jiffies,
	.get = param_get_ulong,
};
static const struct kernel_param_ops next_fqs_jiffies_ops = {
	.set = param_set_next_fqs_jiffies,
	.get = param_get_ulong,
};
module_param_cb(jiffies_till_first_fqs, &first_fqs_jiffies_ops, &jiffies_till_first_fqs, 0644);
module_param_cb(jiffies_till_next_fqs, &next_fqs_jiffies_ops, &jiffies_till_next_fqs, 0644);

} /* extern "C" */
