// SPDX-License-Identifier: GPL-2.0
/*
 * The OOM sysctls: vm.panic_on_oom (0 kill, 1 panic on a system-wide OOM,
 * 2 on every OOM), vm.oom_kill_allocating_task and vm.oom_dump_tasks.
 */
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/oom.h>
#include <norva/sysctl.h>

extern "C" {

int sysctl_panic_on_oom;
int sysctl_oom_kill_allocating_task;
int sysctl_oom_dump_tasks = 1;

static int zero;
static int two = 2;

static struct ctl_table oom_table[] = {
	{
		.procname = "panic_on_oom",
		.data = &sysctl_panic_on_oom,
		.maxlen = sizeof(sysctl_panic_on_oom),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
		.extra2 = &two,
	},
	{
		.procname = "oom_kill_allocating_task",
		.data = &sysctl_oom_kill_allocating_task,
		.maxlen = sizeof(sysctl_oom_kill_allocating_task),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "oom_dump_tasks",
		.data = &sysctl_oom_dump_tasks,
		.maxlen = sizeof(sysctl_oom_dump_tasks),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{}
};

static int __init oom_sysctl_init(void)
{
	return register_sysctl("vm", oom_table) ? 0 : -ENOMEM;
}
core_initcall(oom_sysctl_init);

} /* extern "C" */
