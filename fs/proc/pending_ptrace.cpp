// SPDX-License-Identifier: GPL-2.0
/*
 * Temporary, until process tracing lands: only the first step of the
 * access rule, which always holds (a thread group may inspect itself);
 * every other caller is refused, the safe answer of an unknown rule.
 */
#include <norva/ptrace.h>
#include <norva/sched.h>

extern "C" __weak bool ptrace_may_access(struct task_struct *task, unsigned int mode)
{
	return task->group_leader == current->group_leader;
}
