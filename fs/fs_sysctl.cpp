// SPDX-License-Identifier: GPL-2.0
/*
 * The VFS tunables under "fs": the open-file counts and limit, the
 * descriptor-table ceiling, the inode and dentry counters, and the mount
 * limit of a namespace.
 */
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/fdtable.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/sysctl.h>
#include "internal.h"
#include "mount.h"

static unsigned long zero_ul;
static unsigned long long_max = 0x7FFFFFFF;
static int nr_open_min = (int)sysctl_nr_open_min;
static int nr_open_max = (int)sysctl_nr_open_max;
static int mount_max_min = 1;

static struct ctl_table fs_table[] = {
	{
		.procname = "inode-nr",
		.data = &inodes_stat,
		.maxlen = 2 * sizeof(long),
		.mode = 0444,
		.proc_handler = proc_nr_inodes,
	},
	{
		.procname = "inode-state",
		.data = &inodes_stat,
		.maxlen = 7 * sizeof(long),
		.mode = 0444,
		.proc_handler = proc_nr_inodes,
	},
	{
		.procname = "file-nr",
		.data = &files_stat,
		.maxlen = sizeof(files_stat),
		.mode = 0444,
		.proc_handler = proc_nr_files,
	},
	{
		.procname = "file-max",
		.data = &files_stat.max_files,
		.maxlen = sizeof(files_stat.max_files),
		.mode = 0644,
		.proc_handler = proc_doulongvec_minmax,
		.extra1 = &zero_ul,
		.extra2 = &long_max,
	},
	{
		.procname = "nr_open",
		.data = &sysctl_nr_open,
		.maxlen = sizeof(unsigned int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &nr_open_min,
		.extra2 = &nr_open_max,
	},
	{
		.procname = "dentry-state",
		.data = &dentry_stat,
		.maxlen = 6 * sizeof(long),
		.mode = 0444,
		.proc_handler = proc_nr_dentry,
	},
	{
		.procname = "mount-max",
		.data = &sysctl_mount_max,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &mount_max_min,
	},
	{}
};

static struct ctl_table_header *fs_sysctl_header;

static int __init fs_sysctl_init(void)
{
	fs_sysctl_header = register_sysctl("fs", fs_table);
	return fs_sysctl_header ? 0 : -ENOMEM;
}
core_initcall(fs_sysctl_init);
