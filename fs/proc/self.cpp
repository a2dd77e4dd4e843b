// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/self and /proc/thread-self: links whose text is the reading
 * process's directory, or its thread's directory inside it, as numbered in
 * the PID namespace of the mount.
 */
#include <norva/dcache.h>
#include <norva/delayed_call.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/libfs.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/time.h>

#include "internal.h"

static unsigned int self_inum;
static unsigned int thread_self_inum;

static const char *proc_self_get_link(struct dentry *dentry, struct inode *inode,
				      struct delayed_call *done)
{
	struct pid_namespace *ns = (struct pid_namespace *)inode->i_sb->s_fs_info;
	pid_t tgid;
	char *name;

	if (current->flags & PF_KTHREAD)
		return (const char *)ERR_PTR(-EOPNOTSUPP);
	tgid = __task_pid_nr_ns(current, PIDTYPE_TGID, ns);
	if (!tgid)
		return (const char *)ERR_PTR(-ENOENT);
	/* 10 digits and the NUL. */
	name = (char *)kmalloc(10 + 1, dentry ? GFP_KERNEL : GFP_ATOMIC);
	if (unlikely(!name))
		return (const char *)ERR_PTR(dentry ? -ENOMEM : -ECHILD);
	sprintf(name, "%u", tgid);
	set_delayed_call(done, kfree_link, name);
	return name;
}

static const char *proc_thread_self_get_link(struct dentry *dentry, struct inode *inode,
					     struct delayed_call *done)
{
	struct pid_namespace *ns = (struct pid_namespace *)inode->i_sb->s_fs_info;
	pid_t tgid = __task_pid_nr_ns(current, PIDTYPE_TGID, ns);
	pid_t pid = task_pid_nr_ns(current, ns);
	char *name;

	if (!pid)
		return (const char *)ERR_PTR(-ENOENT);
	/* Two numbers of 10 digits, "/task/" and the NUL. */
	name = (char *)kmalloc(10 + 6 + 10 + 1, dentry ? GFP_KERNEL : GFP_ATOMIC);
	if (unlikely(!name))
		return (const char *)ERR_PTR(dentry ? -ENOMEM : -ECHILD);
	sprintf(name, "%u/task/%u", tgid, pid);
	set_delayed_call(done, kfree_link, name);
	return name;
}

static const struct inode_operations proc_self_inode_operations = {
	.get_link = proc_self_get_link,
};

static const struct inode_operations proc_thread_self_inode_operations = {
	.get_link = proc_thread_self_get_link,
};

/* Makes the link name in the root of s with inode number ino; NULL on no memory. */
static struct dentry *proc_setup_link(struct super_block *s, const char *name, unsigned int ino,
				      const struct inode_operations *iops)
{
	struct inode *root_inode = d_inode(s->s_root);
	struct dentry *link;

	inode_lock(root_inode);
	link = d_alloc_name(s->s_root, name);
	if (link) {
		struct inode *inode = new_inode(s);

		if (inode) {
			inode->i_ino = ino;
			inode->i_mtime = inode->i_atime = inode->i_ctime = current_time(inode);
			inode->i_mode = S_IFLNK | S_IRWXUGO;
			inode->i_uid = GLOBAL_ROOT_UID;
			inode->i_gid = GLOBAL_ROOT_GID;
			inode->i_op = iops;
			d_add(link, inode);
		} else {
			dput(link);
			link = nullptr;
		}
	}
	inode_unlock(root_inode);
	return link;
}

extern "C" {

int proc_setup_self(struct super_block *s)
{
	struct pid_namespace *ns = (struct pid_namespace *)s->s_fs_info;
	struct dentry *self = proc_setup_link(s, "self", self_inum, &proc_self_inode_operations);

	if (!self) {
		pr_err("proc_fill_super: can't allocate /proc/self\n");
		return -ENOMEM;
	}
	ns->proc_self = self;
	return 0;
}

int proc_setup_thread_self(struct super_block *s)
{
	struct pid_namespace *ns = (struct pid_namespace *)s->s_fs_info;
	struct dentry *thread_self = proc_setup_link(s, "thread-self", thread_self_inum,
						     &proc_thread_self_inode_operations);

	if (!thread_self) {
		pr_err("proc_fill_super: can't allocate /proc/thread_self\n");
		return -ENOMEM;
	}
	ns->proc_thread_self = thread_self;
	return 0;
}

void __init proc_self_init(void)
{
	proc_alloc_inum(&self_inum);
}

void __init proc_thread_self_init(void)
{
	proc_alloc_inum(&thread_self_inum);
}

} /* extern "C" */
