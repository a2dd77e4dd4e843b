// SPDX-License-Identifier: GPL-2.0
/* A test module that imports two functions nothing exports: its load fails. */
#include <norva/module.h>

extern "C" int modtest_missing_one(void);
extern "C" int modtest_missing_two(void);

static int __init modtest_unknown_init(void)
{
	return modtest_missing_one() + modtest_missing_two();
}

module_init(modtest_unknown_init);
MODULE_LICENSE("GPL");
