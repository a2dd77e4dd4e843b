// SPDX-License-Identifier: GPL-2.0
/*
 * Reboot in a PID namespace until child namespaces are built: only the
 * initial one exists, where the command goes on (0).
 */
#include <norva/errno.h>
#include <norva/pid_namespace.h>

extern "C" {

__weak int reboot_pid_ns(struct pid_namespace *pid_ns, int cmd)
{
	return pid_ns == &init_pid_ns ? 0 : -ENOSYS;
}

} /* extern "C" */
