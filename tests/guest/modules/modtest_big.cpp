// SPDX-License-Identifier: GPL-2.0
/*
 * A test module whose data fill nearly all of the module window, so
 * that the next module is placed beyond branch reach of the kernel and
 * calls it through veneers.
 */
#include <norva/module.h>
#include <norva/printk.h>

static char modtest_big_area[(14 << 20) - (28 << 10)];

static int __init modtest_big_init(void)
{
	modtest_big_area[sizeof(modtest_big_area) - 1] = 1;
	pr_info("modtest_big: %u bytes at %px\n", (unsigned)sizeof(modtest_big_area),
		modtest_big_area);
	return 0;
}

static void __exit modtest_big_exit(void)
{
}

module_init(modtest_big_init);
module_exit(modtest_big_exit);
MODULE_LICENSE("GPL");
