// SPDX-License-Identifier: GPL-2.0
/*
 * A test module with parameters, an exported function that other modules
 * call, a BUG site and an exception-table-free init: it reports its
 * parameters when it starts and when it stops.
 */
#include <norva/bug.h>
#include <norva/module.h>
#include <norva/printk.h>

static int count = 1;
module_param(count, int, 0644);
MODULE_PARM_DESC(count, "how many times the greeting is counted");
static char *greeting = (char *)"hello";
module_param(greeting, charp, 0444);
static bool verbose;
module_param(verbose, bool, 0);

/* Used by the second test module. */
extern "C" int modtest_base_add(int a, int b)
{
	BUG_ON(a < -1000000);
	return a + b + count;
}
EXPORT_SYMBOL(modtest_base_add);

static int __init modtest_base_init(void)
{
	pr_info("modtest_base: %s x%d%s at %pS\n", greeting, count, verbose ? " (verbose)" : "",
		(void *)modtest_base_add);
	return 0;
}

static void __exit modtest_base_exit(void)
{
	pr_info("modtest_base: goodbye x%d\n", count);
}

module_init(modtest_base_init);
module_exit(modtest_base_exit);
MODULE_LICENSE("GPL");
