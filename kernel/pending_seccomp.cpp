// SPDX-License-Identifier: GPL-2.0
/* Stand-ins until secure computing is built: its prctl options are not available. */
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

} /* extern "C" */
