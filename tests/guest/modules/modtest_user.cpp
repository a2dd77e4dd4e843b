// SPDX-License-Identifier: GPL-2.0
/* A test module that calls the first test module's exported function. */
#include <norva/module.h>
#include <norva/printk.h>

extern "C" int modtest_base_add(int a, int b);

static int __init modtest_user_init(void)
{
	pr_info("modtest_user: 2 + 3 -> %d\n", modtest_base_add(2, 3));
	return 0;
}

static void __exit modtest_user_exit(void)
{
}

module_init(modtest_user_init);
module_exit(modtest_user_exit);
MODULE_LICENSE("GPL");
