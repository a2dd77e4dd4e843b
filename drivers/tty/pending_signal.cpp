// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for the group signals and process-group state of the signal
 * subsystem, which are not built yet: sending fails with -ENOSYS, and every
 * process group counts as orphaned, so background access fails with -EIO
 * instead of stopping a group that nothing could continue.
 */
#include <norva/errno.h>
#include <norva/sched/task.h>
#include <norva/signal.h>

extern "C" {

__weak int kill_pgrp(struct pid *pgrp, int sig, int priv) { return -ENOSYS; }

__weak int __group_send_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *p)
{
	return -ENOSYS;
}

__weak int is_current_pgrp_orphaned(void) { return 1; }

} /* extern "C" */
