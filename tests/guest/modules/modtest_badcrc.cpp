// SPDX-License-Identifier: GPL-2.0
/* A test module built against a different version of printk: its load fails. */
// modpost: crc=printk
#include <norva/module.h>
#include <norva/printk.h>

static int __init modtest_badcrc_init(void)
{
	printk("modtest_badcrc: loaded\n");
	return 0;
}

module_init(modtest_badcrc_init);
MODULE_LICENSE("GPL");
