// SPDX-License-Identifier: GPL-2.0
/* A test module built for another kernel release and features: its load fails. */
// modpost: vermagic=0.9.9 preempt armv5
#include <norva/module.h>
#include <norva/printk.h>

static int __init modtest_badmagic_init(void)
{
	printk("modtest_badmagic: loaded\n");
	return 0;
}

module_init(modtest_badmagic_init);
MODULE_LICENSE("GPL");
