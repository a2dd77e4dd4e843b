// SPDX-License-Identifier: GPL-2.0
/* /proc/cpuinfo: a sequential file over the architecture's processor text. */
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <asm/setup.h>

static int cpuinfo_open(struct inode *inode, struct file *file)
{
	return seq_open(file, &cpuinfo_op);
}

static const struct file_operations proc_cpuinfo_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = cpuinfo_open,
	.release = seq_release,
};

static int __init proc_cpuinfo_init(void)
{
	proc_create("cpuinfo", 0, nullptr, &proc_cpuinfo_operations);
	return 0;
}
fs_initcall(proc_cpuinfo_init);
