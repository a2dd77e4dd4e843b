// SPDX-License-Identifier: GPL-2.0
/* vm.swappiness: the weight of anonymous against file reclaim, 0..100. */
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/swap.h>
#include <norva/sysctl.h>

extern "C" {

int vm_swappiness = 60;

static int zero;
static int one_hundred = 100;

static struct ctl_table vmscan_table[] = {
	{
		.procname = "swappiness",
		.data = &vm_swappiness,
		.maxlen = sizeof(vm_swappiness),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
		.extra2 = &one_hundred,
	},
	{}
};

static int __init vmscan_sysctl_init(void)
{
	return register_sysctl("vm", vmscan_table) ? 0 : -ENOMEM;
}
core_initcall(vmscan_sysctl_init);

} /* extern "C" */
