// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/PID/uid_map, gid_map, projid_map and setgroups: the files of the
 * user namespace of a process. Each open pins that namespace for the
 * file's life; the parsing and the rules of a write are the namespace
 * code's.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>
#include <norva/user_namespace.h>

#include "pid_entry.h"

/* The user namespace of the inode's task with a reference, or NULL when it is gone. */
static struct user_namespace *proc_task_user_ns(struct inode *inode)
{
	struct task_struct *task = get_proc_task(inode);
	struct user_namespace *ns;

	if (!task)
		return nullptr;
	rcu_read_lock();
	ns = get_user_ns(__task_cred(task)->user_ns);
	rcu_read_unlock();
	put_task_struct(task);
	return ns;
}

static int proc_id_map_open(struct inode *inode, struct file *file, const struct seq_operations *seq_ops)
{
	struct user_namespace *ns = proc_task_user_ns(inode);
	int ret;

	if (!ns)
		return -EINVAL;
	ret = seq_open(file, seq_ops);
	if (ret) {
		put_user_ns(ns);
		return ret;
	}
	((struct seq_file *)file->private_data)->private_ = ns;
	return 0;
}

static int proc_id_map_release(struct inode *inode, struct file *file)
{
	struct user_namespace *ns = (struct user_namespace *)((struct seq_file *)file->private_data)->private_;

	put_user_ns(ns);
	return seq_release(inode, file);
}

static int proc_uid_map_open(struct inode *inode, struct file *file)
{
	return proc_id_map_open(inode, file, &proc_uid_seq_operations);
}

static int proc_gid_map_open(struct inode *inode, struct file *file)
{
	return proc_id_map_open(inode, file, &proc_gid_seq_operations);
}

static int proc_projid_map_open(struct inode *inode, struct file *file)
{
	return proc_id_map_open(inode, file, &proc_projid_seq_operations);
}

/* Reading is free; opening to write needs admin rights over the namespace. */
static int proc_setgroups_open(struct inode *inode, struct file *file)
{
	struct user_namespace *ns = proc_task_user_ns(inode);
	int ret;

	if (!ns)
		return -ESRCH;
	if ((file->f_mode & FM_WRITE) && !ns_capable(ns, CAP_SYS_ADMIN)) {
		put_user_ns(ns);
		return -EACCES;
	}
	ret = single_open(file, proc_setgroups_show, ns);
	if (ret)
		put_user_ns(ns);
	return ret;
}

static int proc_setgroups_release(struct inode *inode, struct file *file)
{
	struct user_namespace *ns = (struct user_namespace *)((struct seq_file *)file->private_data)->private_;
	int ret = single_release(inode, file);

	put_user_ns(ns);
	return ret;
}

extern "C" {

const struct file_operations proc_uid_map_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = proc_uid_map_write,
	.open = proc_uid_map_open,
	.release = proc_id_map_release,
};

const struct file_operations proc_gid_map_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = proc_gid_map_write,
	.open = proc_gid_map_open,
	.release = proc_id_map_release,
};

const struct file_operations proc_projid_map_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = proc_projid_map_write,
	.open = proc_projid_map_open,
	.release = proc_id_map_release,
};

const struct file_operations proc_setgroups_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = proc_setgroups_write,
	.open = proc_setgroups_open,
	.release = proc_setgroups_release,
};

} /* extern "C" */
