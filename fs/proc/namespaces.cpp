// SPDX-License-Identifier: GPL-2.0
/*
 * The ns directory of a process or thread: one link per kind of namespace,
 * whose text is "kind:[inode]" and which opens the namespace file itself
 * when followed. Reading or following one needs ptrace read access.
 * Network, IPC and control-group namespaces are not built, so their links
 * are not listed.
 */
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/libfs.h>
#include <norva/namei.h>
#include <norva/path.h>
#include <norva/proc_ns.h>
#include <norva/ptrace.h>
#include <norva/readdir.h>
#include <norva/sched/task.h>
#include <norva/string.h>

#include "pid_entry.h"

static const struct proc_ns_operations *const ns_entries[] = {
	&utsns_operations,
	&pidns_operations,
	&pidns_for_children_operations,
	&userns_operations,
	&mntns_operations,
};

static const char *proc_ns_get_link(struct dentry *dentry, struct inode *inode,
				    struct delayed_call *done)
{
	const struct proc_ns_operations *ns_ops = PROC_I(inode)->ns_ops;
	struct task_struct *task;
	struct path ns_path;
	void *error = ERR_PTR(-EACCES);

	if (!dentry)
		return (const char *)ERR_PTR(-ECHILD);
	task = get_proc_task(inode);
	if (!task)
		return (const char *)error;
	if (ptrace_may_access(task, PTRACE_MODE_READ_FSCREDS)) {
		error = ns_get_path(&ns_path, task, ns_ops);
		if (!error)
			nd_jump_link(&ns_path);
	}
	put_task_struct(task);
	return (const char *)error;
}

static int proc_ns_readlink(struct dentry *dentry, char __user *buffer, int buflen)
{
	struct inode *inode = d_inode(dentry);
	const struct proc_ns_operations *ns_ops = PROC_I(inode)->ns_ops;
	struct task_struct *task;
	char name[50];
	int res = -EACCES;

	task = get_proc_task(inode);
	if (!task)
		return res;
	if (ptrace_may_access(task, PTRACE_MODE_READ_FSCREDS)) {
		res = ns_get_name(name, sizeof(name), task, ns_ops);
		if (res >= 0)
			res = readlink_copy(buffer, buflen, name);
	}
	put_task_struct(task);
	return res;
}

static const struct inode_operations proc_ns_link_inode_operations = {
	.get_link = proc_ns_get_link,
	.readlink = proc_ns_readlink,
	.setattr = proc_setattr,
};

static struct dentry *proc_ns_instantiate(struct dentry *dentry, struct task_struct *task,
					  const void *ptr)
{
	const struct proc_ns_operations *ns_ops = (const struct proc_ns_operations *)ptr;
	struct inode *inode = proc_pid_make_inode(dentry->d_sb, task, S_IFLNK | 0777);

	if (!inode)
		return (struct dentry *)ERR_PTR(-ENOENT);
	inode->i_op = &proc_ns_link_inode_operations;
	PROC_I(inode)->ns_ops = ns_ops;
	pid_update_inode(task, inode);
	d_set_d_op(dentry, &pid_dentry_operations);
	return d_splice_alias(inode, dentry);
}

static int proc_ns_dir_readdir(struct file *file, struct dir_context *ctx)
{
	struct task_struct *task = get_proc_task(file_inode(file));

	if (!task)
		return -ENOENT;
	if (!dir_emit_dots(file, ctx))
		goto out;
	if (ctx->pos >= 2 + (loff_t)ARRAY_SIZE(ns_entries))
		goto out;
	for (size_t i = (size_t)(ctx->pos - 2); i < ARRAY_SIZE(ns_entries); i++, ctx->pos++) {
		const struct proc_ns_operations *ops = ns_entries[i];

		if (!proc_fill_cache(file, ctx, ops->name, (unsigned int)strlen(ops->name),
				     proc_ns_instantiate, task, ops))
			break;
	}
out:
	put_task_struct(task);
	return 0;
}

static struct dentry *proc_ns_dir_lookup(struct inode *dir, struct dentry *dentry, unsigned int flags)
{
	struct task_struct *task = get_proc_task(dir);
	struct dentry *res = (struct dentry *)ERR_PTR(-ENOENT);
	unsigned int len = dentry->d_name.len;

	if (!task)
		return res;
	for (const struct proc_ns_operations *ops : ns_entries) {
		if (strlen(ops->name) == len && !memcmp(dentry->d_name.name, ops->name, len)) {
			res = proc_ns_instantiate(dentry, task, ops);
			break;
		}
	}
	put_task_struct(task);
	return res;
}

extern "C" {

const struct file_operations proc_ns_dir_operations = {
	.llseek = generic_file_llseek,
	.read = generic_read_dir,
	.iterate_shared = proc_ns_dir_readdir,
};

const struct inode_operations proc_ns_dir_inode_operations = {
	.lookup = proc_ns_dir_lookup,
	.setattr = proc_setattr,
	.getattr = pid_getattr,
};

} /* extern "C" */
