// SPDX-License-Identifier: GPL-2.0
/*
 * Out of memory in a user fault. There is no killer that picks a victim
 * among all tasks yet: the faulting task, which cannot go on without its
 * page, is the one ended.
 */
#include <norva/oom.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/signal.h>

extern "C" void pagefault_out_of_memory(void)
{
	pr_err("Out of memory: Kill process %d (%s)\n", current->pid, current->comm);
	force_sig(SIGKILL, current);
}
