// SPDX-License-Identifier: GPL-2.0
/*
 * A test module that takes a CPU through hotplug: loading it with cpu=N
 * and up=0 takes CPU N down, with up=1 brings it back; the load fails
 * with the walk's error.
 */
#include <norva/cpu.h>
#include <norva/module.h>
#include <norva/moduleparam.h>
#include <norva/printk.h>

static int cpu = 1;
module_param(cpu, int, 0444);
MODULE_PARM_DESC(cpu, "the CPU to take down or bring up");
static int up;
module_param(up, int, 0444);
MODULE_PARM_DESC(up, "1: bring the CPU up, 0: take it down");

static int __init modtest_cpuhp_init(void)
{
	int ret = up ? cpu_up((unsigned int)cpu) : cpu_down((unsigned int)cpu);

	pr_info("modtest_cpuhp: cpu%d %s: %d\n", cpu, up ? "up" : "down", ret);
	return ret;
}

static void __exit modtest_cpuhp_exit(void)
{
}

module_init(modtest_cpuhp_init);
module_exit(modtest_cpuhp_exit);
MODULE_LICENSE("GPL");
