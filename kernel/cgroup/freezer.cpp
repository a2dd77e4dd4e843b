// SPDX-License-Identifier: GPL-2.0
/*
 * The control-group freezer's view of a task. No freezer controller is
 * mounted on this system yet, so no group is ever freezing.
 */
#include <norva/freezer.h>

extern "C" bool cgroup_freezing(struct task_struct *task)
{
	return false;
}
