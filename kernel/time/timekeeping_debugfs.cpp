// SPDX-License-Identifier: GPL-2.0
/* The debugfs file "sleep_time": the histogram of suspend lengths. */
#include <norva/debugfs.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/printk.h>
#include <norva/seq_file.h>

#include "timekeeping_internal.h"

static int tk_debug_sleep_time_open(struct inode *inode, struct file *file)
{
	return single_open(file, tk_debug_sleep_time_show, inode->i_private);
}

static const struct file_operations tk_debug_sleep_time_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = tk_debug_sleep_time_open,
	.release = single_release,
};

static int __init tk_debug_sleep_time_init(void)
{
	if (!debugfs_create_file("sleep_time", 0444, nullptr, nullptr, &tk_debug_sleep_time_fops)) {
		pr_err("Failed to create sleep_time debug file\n");
		return -ENOMEM;
	}
	return 0;
}
late_initcall(tk_debug_sleep_time_init);
