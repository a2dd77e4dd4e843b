// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-in for the scheduler's nice-value setter until it exists: the
 * task keeps the nice value it has (0 for kernel threads), so the
 * high-priority worker pools run at normal priority meanwhile.
 */
#include <norva/compiler.h>
#include <norva/sched.h>

extern "C" __weak void set_user_nice(struct task_struct *p, long nice)
{
}
