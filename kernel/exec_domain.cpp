// SPDX-License-Identifier: GPL-2.0
/* The personality word: execution-domain variants of a process; only the native domain exists. */
#include <norva/sched.h>
#include <norva/sched/task.h>

extern "C" {

long sys_personality(unsigned int personality)
{
	unsigned int old = current->personality;

	if (personality != 0xffffffff)
		current->personality = personality;
	return old;
}

} /* extern "C" */
