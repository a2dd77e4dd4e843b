// SPDX-License-Identifier: GPL-2.0
/*
 * The RAS core's start-up: the debugfs directory and the collector
 * counter, and the "ras" boot option, which is accepted and ignored.
 */
#include <norva/init.h>

#include "debugfs.h"

static int __init ras_init(void)
{
	ras_debugfs_init();
	return ras_add_daemon_trace();
}
subsys_initcall(ras_init);

static int __init parse_ras_param(char *str)
{
	return 1;
}
__setup("ras", parse_ras_param);
