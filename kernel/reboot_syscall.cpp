// SPDX-License-Identifier: GPL-2.0
/* The reboot system call: restart, halt, power-off and the restart key. */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/kexec.h>
#include <norva/mutex.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/reboot.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/suspend.h>
#include <norva/user_namespace.h>
#include <asm/uaccess.h>

extern "C" {

DEFINE_MUTEX(system_transition_mutex);

static bool reboot_magic_ok(unsigned int magic1, unsigned int magic2)
{
	if (magic1 != NORVA_REBOOT_MAGIC1)
		return false;
	return magic2 == NORVA_REBOOT_MAGIC2 || magic2 == NORVA_REBOOT_MAGIC2A ||
	       magic2 == NORVA_REBOOT_MAGIC2B || magic2 == NORVA_REBOOT_MAGIC2C;
}

long sys_reboot(int magic1, int magic2, unsigned int cmd, void __user *arg)
{
	char buffer[256];
	long ret = 0;

	/* PID namespaces have no owner of their own yet: the initial user namespace owns them all. */
	if (!ns_capable(&init_user_ns, CAP_SYS_BOOT))
		return -EPERM;
	if (!reboot_magic_ok(magic1, magic2))
		return -EINVAL;

	ret = reboot_pid_ns(task_active_pid_ns(current), cmd);
	if (ret)
		return ret;

	/* Without a power-off hook a power-off request halts. */
	if (cmd == NORVA_REBOOT_CMD_POWER_OFF && !pm_power_off)
		cmd = NORVA_REBOOT_CMD_HALT;

	mutex_lock(&system_transition_mutex);
	switch (cmd) {
	case NORVA_REBOOT_CMD_RESTART:
		kernel_restart(NULL);
	case NORVA_REBOOT_CMD_CAD_ON:
		C_A_D = 1;
		break;
	case NORVA_REBOOT_CMD_CAD_OFF:
		C_A_D = 0;
		break;
	case NORVA_REBOOT_CMD_HALT:
		kernel_halt();
	case NORVA_REBOOT_CMD_POWER_OFF:
		kernel_power_off();
		/*
		 * The hook returned: the caller exits. The mutex is released
		 * first, or no later reboot command could ever run.
		 */
		mutex_unlock(&system_transition_mutex);
		do_exit(0);
	case NORVA_REBOOT_CMD_RESTART2:
		ret = strncpy_from_user(buffer, (const char __user *)arg, sizeof(buffer) - 1);
		if (ret < 0) {
			ret = -EFAULT;
			break;
		}
		buffer[sizeof(buffer) - 1] = '\0';
		kernel_restart(buffer);
	case NORVA_REBOOT_CMD_KEXEC:
		ret = kernel_kexec();
		break;
	case NORVA_REBOOT_CMD_SW_SUSPEND:
		ret = hibernate();
		break;
	default:
		ret = -EINVAL;
		break;
	}
	mutex_unlock(&system_transition_mutex);
	return ret;
}

} /* extern "C" */
