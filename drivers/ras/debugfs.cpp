// SPDX-License-Identifier: GPL-2.0
/*
 * The collector counter: a user-space error collector keeps
 * "ras/daemon_active" open while it runs, and each open handle counts.
 * Reading the file gives no data.
 */
#include <norva/atomic.h>
#include <norva/debugfs.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/ras.h>
#include <norva/seq_file.h>

#include "debugfs.h"

struct dentry *ras_debugfs_dir;

static atomic_t trace_count = ATOMIC_INIT(0);

extern "C" int ras_userspace_consumers(void)
{
	return atomic_read(&trace_count);
}
EXPORT_SYMBOL_GPL(ras_userspace_consumers);

/* Prints nothing; the positive count makes the sequential reader skip the record. */
static int trace_show(struct seq_file *m, void *v)
{
	return atomic_read(&trace_count);
}

static int trace_open(struct inode *inode, struct file *file)
{
	atomic_inc(&trace_count);
	return single_open(file, trace_show, nullptr);
}

static int trace_release(struct inode *inode, struct file *file)
{
	atomic_dec(&trace_count);
	return single_release(inode, file);
}

static const struct file_operations trace_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = trace_open,
	.release = trace_release,
};

int ras_add_daemon_trace(void)
{
	if (!ras_debugfs_dir)
		return -ENOENT;
	struct dentry *fentry = debugfs_create_file("daemon_active", 0400, ras_debugfs_dir, nullptr, &trace_fops);
	if (!fentry)
		return -ENODEV;
	return 0;
}

int ras_debugfs_init(void)
{
	ras_debugfs_dir = debugfs_create_dir("ras", nullptr);
	return 0;
}
