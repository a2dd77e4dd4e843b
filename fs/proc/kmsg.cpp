// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/kmsg: the destructive reader of the kernel log a logging daemon
 * drains. Every operation is a syslog action from the proc source; who may
 * read is decided there, at open.
 */
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/poll.h>
#include <norva/proc_fs.h>
#include <norva/syslog.h>
#include <uapi/norva/fcntl.h>

static int kmsg_open(struct inode *inode, struct file *file)
{
	return do_syslog(SYSLOG_ACTION_OPEN, nullptr, 0, SYSLOG_FROM_PROC);
}

static int kmsg_release(struct inode *inode, struct file *file)
{
	(void)do_syslog(SYSLOG_ACTION_CLOSE, nullptr, 0, SYSLOG_FROM_PROC);
	return 0;
}

static ssize_t kmsg_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	if ((file->f_flags & O_NONBLOCK) &&
	    !do_syslog(SYSLOG_ACTION_SIZE_UNREAD, nullptr, 0, SYSLOG_FROM_PROC))
		return -EAGAIN;
	return do_syslog(SYSLOG_ACTION_READ, buf, (int)count, SYSLOG_FROM_PROC);
}

static __poll_t kmsg_poll(struct file *file, poll_table *wait)
{
	poll_wait(file, &log_wait, wait);
	if (do_syslog(SYSLOG_ACTION_SIZE_UNREAD, nullptr, 0, SYSLOG_FROM_PROC))
		return EPOLLIN | EPOLLRDNORM;
	return 0;
}

static const struct file_operations proc_kmsg_operations = {
	.llseek = generic_file_llseek,
	.read = kmsg_read,
	.poll = kmsg_poll,
	.open = kmsg_open,
	.release = kmsg_release,
};

static int __init proc_kmsg_init(void)
{
	proc_create("kmsg", 0400, nullptr, &proc_kmsg_operations);
	return 0;
}
fs_initcall(proc_kmsg_init);
