// SPDX-License-Identifier: GPL-2.0
/*
 * The report of a division by zero in the division helpers. Weak: the
 * trap code's version, which also dumps the stack, takes its place.
 */
#include <norva/compiler.h>
#include <norva/printk.h>

extern "C" __weak void __div0(void)
{
	pr_err("Division by zero in kernel.\n");
}
