// SPDX-License-Identifier: GPL-2.0
/*
 * The base tables of /proc/sys: the kernel, vm, fs, debug and dev
 * directories and the entries of variables that live in many subsystems.
 * Subsystems with tables of their own register them themselves.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/namei.h>
#include <norva/panic.h>
#include <norva/pid.h>
#include <norva/printk.h>
#include <norva/reboot.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/sprintf.h>
#include <norva/sys.h>
#include <norva/sysctl.h>
#include <norva/user_namespace.h>

static int neg_one = -1;
static int zero;
static int one = 1;
static int two = 2;
static int maxolduid = 65535;
static int minolduid;
static int ngroups_max = NGROUPS_MAX;
static const int cap_last_cap = CAP_LAST_CAP;

static struct ctl_table kern_table[] = {
	{
		.procname = "print-fatal-signals",
		.data = &print_fatal_signals,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "ctrl-alt-del",
		.data = &C_A_D,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{
		/* Whether users without CAP_SYS_ADMIN may create user namespaces; off by default. */
		.procname = "unprivileged_userns_clone",
		.data = &unprivileged_userns_clone,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "overflowuid",
		.data = &overflowuid,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &minolduid,
		.extra2 = &maxolduid,
	},
	{
		.procname = "overflowgid",
		.data = &overflowgid,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &minolduid,
		.extra2 = &maxolduid,
	},
	{
		.procname = "pid_max",
		.data = &pid_max,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &pid_max_min,
		.extra2 = &pid_max_max,
	},
	{
		.procname = "threads-max",
		.data = NULL,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = sysctl_max_threads,
	},
	{
		.procname = "printk",
		.data = &console_printk,
		.maxlen = 4 * sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "ngroups_max",
		.data = &ngroups_max,
		.maxlen = sizeof(int),
		.mode = 0444,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "cap_last_cap",
		.data = (void *)&cap_last_cap,
		.maxlen = sizeof(int),
		.mode = 0444,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "randomize_va_space",
		.data = &randomize_va_space,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "poweroff_cmd",
		.data = &poweroff_cmd,
		.maxlen = sizeof(poweroff_cmd),
		.mode = 0644,
		.proc_handler = proc_dostring,
	},
	{
		.procname = "sysctl_writes_strict",
		.data = &sysctl_writes_strict,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &neg_one,
		.extra2 = &one,
	},
	{
		.procname = "panic",
		.data = &panic_timeout,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "tainted",
		.maxlen = sizeof(long),
		.mode = 0644,
		.proc_handler = proc_taint,
	},
	{
		.procname = "panic_on_oops",
		.data = &panic_on_oops,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "panic_on_warn",
		.data = &panic_on_warn,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
		.extra2 = &one,
	},
	{}
};

static struct ctl_table vm_table[] = {
	{
		.procname = "max_map_count",
		.data = &sysctl_max_map_count,
		.maxlen = sizeof(sysctl_max_map_count),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
	},
	{}
};

static struct ctl_table fs_table[] = {
	{
		.procname = "protected_symlinks",
		.data = &sysctl_protected_symlinks,
		.maxlen = sizeof(int),
		.mode = 0600,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
		.extra2 = &one,
	},
	{
		.procname = "protected_hardlinks",
		.data = &sysctl_protected_hardlinks,
		.maxlen = sizeof(int),
		.mode = 0600,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
		.extra2 = &one,
	},
	{
		.procname = "protected_fifos",
		.data = &sysctl_protected_fifos,
		.maxlen = sizeof(int),
		.mode = 0600,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
		.extra2 = &two,
	},
	{
		.procname = "protected_regular",
		.data = &sysctl_protected_regular,
		.maxlen = sizeof(int),
		.mode = 0600,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
		.extra2 = &two,
	},
	{}
};

static struct ctl_table debug_table[] = {
	{}
};

static struct ctl_table dev_table[] = {
	{}
};

static struct ctl_table sysctl_base_table[] = {
	{
		.procname = "kernel",
		.mode = 0555,
		.child = kern_table,
	},
	{
		.procname = "vm",
		.mode = 0555,
		.child = vm_table,
	},
	{
		.procname = "fs",
		.mode = 0555,
		.child = fs_table,
	},
	{
		.procname = "debug",
		.mode = 0555,
		.child = debug_table,
	},
	{
		.procname = "dev",
		.mode = 0555,
		.child = dev_table,
	},
	{}
};

extern "C" int __init sysctl_init(void)
{
	/* Registered for good: the header is never released. */
	register_sysctl_table(sysctl_base_table);
	return 0;
}
