// SPDX-License-Identifier: GPL-2.0
/*
 * The orderly power-off and reboot: ask user space to shut down by running
 * its program from a worker (the callers, thermal interrupts and hypervisor
 * events, cannot sleep), and take the machine down directly when the
 * program cannot be started.
 */
#define pr_fmt(fmt) "reboot: " fmt

#include <norva/argv_split.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/gfp.h>
#include <norva/printk.h>
#include <norva/reboot.h>
#include <norva/umh.h>
#include <norva/workqueue.h>

extern "C" {

char poweroff_cmd[256] = "/sbin/poweroff";
static const char reboot_cmd[] = "/sbin/reboot";

/* Sticky: once a forced power-off was asked for, a later unforced one stays forced. */
static bool poweroff_force;

static int run_cmd(const char *cmd)
{
	static char *envp[] = { (char *)"HOME=/", (char *)"PATH=/sbin:/bin:/usr/sbin:/usr/bin",
				NULL };
	char **argv = argv_split(GFP_KERNEL, cmd, NULL);

	if (!argv)
		return -ENOMEM;
	int ret = call_usermodehelper(argv[0], argv, envp, UMH_WAIT_EXEC);
	argv_free(argv);
	return ret;
}

static void poweroff_work_func(struct work_struct *work)
{
	int ret = run_cmd(poweroff_cmd);

	if (ret && READ_ONCE(poweroff_force)) {
		pr_warn("Failed to start orderly shutdown: forcing the issue\n");
		emergency_sync();
		kernel_power_off();
	}
}

static void reboot_work_func(struct work_struct *work)
{
	int ret = run_cmd(reboot_cmd);

	if (ret) {
		pr_warn("Failed to start orderly reboot: forcing the issue\n");
		emergency_sync();
		kernel_restart(NULL);
	}
}

static struct work_struct poweroff_work = { ATOMIC_INIT(0), LIST_HEAD_INIT(poweroff_work.entry),
					    poweroff_work_func };
static struct work_struct reboot_work = { ATOMIC_INIT(0), LIST_HEAD_INIT(reboot_work.entry),
					  reboot_work_func };

void orderly_poweroff(bool force)
{
	if (force)
		WRITE_ONCE(poweroff_force, true);
	schedule_work(&poweroff_work);
}
EXPORT_SYMBOL_GPL(orderly_poweroff);

void orderly_reboot(void)
{
	schedule_work(&reboot_work);
}
EXPORT_SYMBOL_GPL(orderly_reboot);

} /* extern "C" */
