// SPDX-License-Identifier: GPL-2.0
// The one task the boot tests run as: the parameter lock is taken by it
// alone, never contended, so nothing is ever woken.
#include <norva/bug.h>
#include <norva/sched.h>

extern "C" struct task_struct *get_current(void)
{
	return &init_task;
}

extern "C" int wake_up_process(struct task_struct *p)
{
	BUG();
}

/* Only an unsafe parameter taints; the boot tests set none. */
extern "C" void add_taint(unsigned flag, int lockdep_ok)
{
	BUG();
}
