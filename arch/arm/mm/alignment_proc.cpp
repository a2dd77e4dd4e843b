// SPDX-License-Identifier: GPL-2.0
/* /proc/cpu/alignment: the fixup's counters and user mode (alignment.cpp). */
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <asm/alignment.h>

static int alignment_proc_open(struct inode *inode, struct file *file)
{
	return single_open(file, alignment_proc_show, nullptr);
}

static const struct file_operations alignment_proc_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = alignment_proc_write,
	.open = alignment_proc_open,
	.release = single_release,
};

static int __init alignment_proc_init(void)
{
	if (!proc_mkdir("cpu", nullptr))
		return -ENOMEM;
	if (!proc_create("cpu/alignment", 0644, nullptr, &alignment_proc_fops))
		return -ENOMEM;
	return 0;
}
fs_initcall(alignment_proc_init);
