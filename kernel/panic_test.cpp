// SPDX-License-Identifier: GPL-2.0
/*
 * The test option "warn_test": at the end of start-up process 1 issues a
 * warning with a message, which prints its report and taints the kernel
 * (W), and start-up goes on.
 */
#include <norva/bug.h>
#include <norva/init.h>
#include <norva/printk.h>

static bool warn_test_on __initdata;

static int __init warn_test_setup(char *str)
{
	warn_test_on = true;
	return 1;
}
__setup("warn_test", warn_test_setup);

static int __init warn_test_run(void)
{
	if (warn_test_on) {
		WARN(1, "warn_test: a deliberate warning\n");
		pr_info("warn_test: the kernel goes on\n");
	}
	return 0;
}
late_initcall(warn_test_run);
