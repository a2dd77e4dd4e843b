// SPDX-License-Identifier: GPL-2.0
/*
 * The log's tunables in kernel/ (the console levels, "printk", are in the
 * kernel table): the shared message rate limit, the /dev/kmsg write
 * control and dmesg_restrict (which only CAP_SYS_ADMIN may change).
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/sysctl.h>
#include <norva/syslog.h>

static int zero;
static int one = 1;

/* Writes need CAP_SYS_ADMIN; reads are plain. */
static int proc_dointvec_minmax_sysadmin(struct ctl_table *table, int write, void __user *buffer,
					 size_t *lenp, loff_t *ppos)
{
	if (write && !capable(CAP_SYS_ADMIN))
		return -EPERM;
	return proc_dointvec_minmax(table, write, buffer, lenp, ppos);
}

static struct ctl_table printk_sysctls[] = {
	{ "printk_ratelimit", &printk_ratelimit_state.interval, sizeof(int), 0644, nullptr,
	  proc_dointvec_jiffies },
	{ "printk_ratelimit_burst", &printk_ratelimit_state.burst, sizeof(int), 0644, nullptr,
	  proc_dointvec },
	{ "printk_devkmsg", devkmsg_log_str, 10, 0644, nullptr, devkmsg_sysctl_set_loglvl },
	{ "dmesg_restrict", &dmesg_restrict, sizeof(int), 0644, nullptr,
	  proc_dointvec_minmax_sysadmin, nullptr, &zero, &one },
	{},
};

static int __init printk_sysctl_init(void)
{
	register_sysctl("kernel", printk_sysctls);
	return 0;
}
device_initcall(printk_sysctl_init);
