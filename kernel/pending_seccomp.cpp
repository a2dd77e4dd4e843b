// SPDX-License-Identifier: GPL-2.0
/* Stand-ins until secure computing is built: its prctl options are not available. */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/seccomp.h>

extern "C" {

long prctl_get_seccomp(void)
{
	return -ENOSYS;
}

long prctl_set_seccomp(unsigned long mode, char __user *filter)
{
	return -ENOSYS;
}

/* No task is in filter mode yet. */
long seccomp_get_filter(struct task_struct *task, unsigned long index, void __user *data)
{
	return capable(CAP_SYS_ADMIN) ? -EINVAL : -EACCES;
}

long seccomp_get_metadata(struct task_struct *task, unsigned long size, void __user *data)
{
	return capable(CAP_SYS_ADMIN) ? -EINVAL : -EACCES;
}

} /* extern "C" */
