// SPDX-License-Identifier: GPL-2.0
// The current task and the frame walker as the dump printers' tests need
// them: the initial task, and a walk that only records that it ran.
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/utsname.h>

extern "C" {

struct uts_namespace init_uts_ns = {
	.name = {
		.sysname = "Norva",
		.release = "1.0.0",
		.version = "#1 SMP Wed Dec 16 12:00:00 UTC 2026",
	},
};

void *high_memory;
static int walks;

struct task_struct *get_current(void)
{
	return &init_task;
}

void c_backtrace(unsigned long fp, int mode)
{
	walks++;
}

int fixture_walks(void) { return walks; }

}
