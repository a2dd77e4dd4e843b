// SPDX-License-Identifier: GPL-2.0
/* Stand-in until the process CPU-time timers arm RLIMIT_CPU. */
#include <norva/errno.h>
#include <norva/time.h>

extern "C" int update_rlimit_cpu(struct task_struct *task, unsigned long rlim_new)
{
	return -ENOSYS;
}
