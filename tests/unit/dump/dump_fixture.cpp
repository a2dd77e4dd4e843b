// SPDX-License-Identifier: GPL-2.0
// The current task, the end of low memory and the frame walker as the dump
// printers' tests need them: the initial task, a booted kernel's bound, and
// a walk that only records that it ran.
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

/*
 * The end of low memory as after boot: the most the default vmalloc reserve
 * leaves (0xEF000000). A frame pointer on the host's stack then lies outside
 * [PAGE_OFFSET, high_memory) wherever the host puts that stack: below
 * PAGE_OFFSET under an emulator, near the top of the address space when the
 * test runs natively.
 */
void *high_memory = (void *)0xEF000000UL;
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

/* Taints here never switch lock debugging off. */
extern "C" int debug_locks_off(void)
{
	return 0;
}
