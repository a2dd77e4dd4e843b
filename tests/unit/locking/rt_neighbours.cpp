// SPDX-License-Identifier: GPL-2.0
/*
 * What the policy system calls and the real-time sysctls call beyond the
 * scheduler, kept out of the real-time test programs. The tests change
 * policies from the kernel side (sched_setscheduler_nocheck) and make no
 * system call: there is no PID look-up, no user copy of an interval and no
 * security module; the sysctl tables are registered by initcalls, which
 * host tests do not run.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/pid.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/sysctl.h>
#include <norva/jiffies.h>
#include <norva/time.h>

extern "C" {
struct task_struct *find_task_by_vpid(pid_t nr) { return nullptr; }
bool ns_capable(struct user_namespace *ns, int cap) { return false; }
int security_task_setnice(struct task_struct *p, int nice) { return 0; }
int security_task_setscheduler(struct task_struct *p) { return 0; }
void jiffies_to_timespec64(const unsigned long jiffies, struct timespec64 *value)
{
	value->tv_sec = 0;
	value->tv_nsec = 0;
}
int put_timespec64(const struct timespec64 *ts, struct timespec __user *uts)
{
	return -EFAULT;
}
struct ctl_table_header *register_sysctl(const char *path, struct ctl_table *table)
{
	return nullptr;
}
int proc_dointvec(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		  loff_t *ppos)
{
	return -EINVAL;
}
}
