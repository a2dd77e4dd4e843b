// SPDX-License-Identifier: GPL-2.0
/*
 * RCU services shared by every flavour: the switches that make synchronous
 * waits expedited or normal, the boot stage, the wait for grace periods
 * of several flavours at once, the end-of-boot hook, the "rcupdate."
 * parameters and the /sys/kernel/rcu_expedited and rcu_normal files.
 */
#include <norva/atomic.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kobject.h>
#include <norva/kstrtox.h>
#include <norva/moduleparam.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sprintf.h>
#include <norva/sysfs.h>

#include <norva/rcupdate_wait.h>

#include "rcu.h"

#undef MODULE_PARAM_PREFIX
#define MODULE_PARAM_PREFIX "rcupdate."

extern "C" {

int rcu_scheduler_active = RCU_SCHEDULER_INACTIVE;
EXPORT_SYMBOL_GPL(rcu_scheduler_active);

/* Boot runs expedited until rcu_end_inkernel_boot drops this first count. */
static atomic_t rcu_expedited_nesting = ATOMIC_INIT(1);
int rcu_expedited;
module_param(rcu_expedited, int, 0);
int rcu_normal;
module_param(rcu_normal, int, 0);
static int rcu_normal_after_boot;
module_param(rcu_normal_after_boot, int, 0);
int rcu_cpu_stall_suppress;
EXPORT_SYMBOL_GPL(rcu_cpu_stall_suppress);
module_param(rcu_cpu_stall_suppress, int, 0644);
int rcu_cpu_stall_timeout = 21;
module_param(rcu_cpu_stall_timeout, int, 0644);

bool rcu_gp_is_normal(void)
{
	return READ_ONCE(rcu_normal) && rcu_scheduler_active != RCU_SCHEDULER_INIT;
}
EXPORT_SYMBOL_GPL(rcu_gp_is_normal);

bool rcu_gp_is_expedited(void)
{
	return rcu_expedited || atomic_read(&rcu_expedited_nesting) || rcu_scheduler_active == RCU_SCHEDULER_INIT;
}
EXPORT_SYMBOL_GPL(rcu_gp_is_expedited);

void rcu_expedite_gp(void) { atomic_inc(&rcu_expedited_nesting); }
EXPORT_SYMBOL_GPL(rcu_expedite_gp);
void rcu_unexpedite_gp(void) { atomic_dec(&rcu_expedited_nesting); }
EXPORT_SYMBOL_GPL(rcu_unexpedite_gp);

void rcu_end_inkernel_boot(void)
{
	rcu_unexpedite_gp();
	if (rcu_normal_after_boot)
		WRITE_ONCE(rcu_normal, 1);
}

static int __init rcu_set_runtime_mode(void)
{
	rcu_scheduler_active = RCU_SCHEDULER_RUNNING;
	return 0;
}
core_initcall(rcu_set_runtime_mode);

void synchronize_rcu(void) { synchronize_sched(); }
EXPORT_SYMBOL_GPL(synchronize_rcu);

void rcupdate_announce_bootup_oddness(void)
{
	if (rcu_normal)
		pr_info("\tNo expedited grace period (rcu_normal).\n");
	else if (rcu_normal_after_boot)
		pr_info("\tNo expedited grace period (rcu_normal_after_boot).\n");
	else if (rcu_expedited)
		pr_info("\tAll grace periods are expedited (rcu_expedited).\n");
	if (rcu_cpu_stall_suppress)
		pr_info("\tRCU CPU stall warnings suppressed (rcu_cpu_stall_suppress).\n");
	if (rcu_cpu_stall_timeout != 21)
		pr_info("\tRCU CPU stall warnings timeout set to %d (rcu_cpu_stall_timeout).\n", rcu_cpu_stall_timeout);
}

/* Test hooks with nothing to test in this configuration. */
void rcu_test_sync_prims(void) {}
void rcu_early_boot_tests(void) {}

static ssize_t rcu_switch_show(int *v, char *buf) { return sprintf(buf, "%d\n", READ_ONCE(*v)); }

static ssize_t rcu_switch_store(int *v, const char *buf, size_t count)
{
	int val;
	int ret = kstrtoint(buf, 10, &val);

	if (ret)
		return ret;
	WRITE_ONCE(*v, val);
	return (ssize_t)count;
}

static ssize_t rcu_expedited_show(struct kobject *kobj, struct kobj_attribute *attr, char *buf)
{
	return rcu_switch_show(&rcu_expedited, buf);
}
static ssize_t rcu_expedited_store(struct kobject *kobj, struct kobj_attribute *attr, const char *buf, size_t count)
{
	return rcu_switch_store(&rcu_expedited, buf, count);
}
static ssize_t rcu_normal_show(struct kobject *kobj, struct kobj_attribute *attr, char *buf)
{
	return rcu_switch_show(&rcu_normal, buf);
}
static ssize_t rcu_normal_store(struct kobject *kobj, struct kobj_attribute *attr, const char *buf, size_t count)
{
	return rcu_switch_store(&rcu_normal, buf, count);
}

static struct kobj_attribute rcu_expedited_attr = __ATTR(rcu_expedited, 0644, rcu_expedited_show, rcu_expedited_store);
static struct kobj_attribute rcu_normal_attr = __ATTR(rcu_normal, 0644, rcu_normal_show, rcu_normal_store);

static struct attribute *rcu_kernel_attrs[] = {
	&rcu_expedited_attr.attr,
	&rcu_normal_attr.attr,
	nullptr,
};

static const struct attribute_group rcu_kernel_attr_group = {
	.attrs = rcu_kernel_attrs,
};

/* After /sys/kernel exists (a core initcall). */
static int __init rcu_sysfs_init(void)
{
	if (!kernel_kobj)
		return -ENODEV;
	return sysfs_create_group(kernel_kobj, &rcu_kernel_attr_group);
}
postcore_initcall(rcu_sysfs_init);

} /* extern "C" */
