// SPDX-License-Identifier: GPL-2.0
/*
 * The per-process links cwd, root and exe (and the links of the fd
 * directory): following or reading one needs ptrace read access to the
 * task; the row's resolver names the path.
 */
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/fs_struct.h>
#include <norva/gfp.h>
#include <norva/namei.h>
#include <norva/path.h>
#include <norva/ptrace.h>
#include <norva/sched/mm.h>
#include <norva/sched/task.h>
#include <norva/uaccess.h>

#include "pid_entry.h"

static int get_task_fs_path(struct task_struct *task, struct path *path, bool root)
{
	int result = -ENOENT;

	task_lock(task);
	if (task->fs) {
		if (root)
			get_fs_root(task->fs, path);
		else
			get_fs_pwd(task->fs, path);
		result = 0;
	}
	task_unlock(task);
	return result;
}

extern "C" {

int proc_cwd_link(struct dentry *dentry, struct path *path)
{
	struct task_struct *task = get_proc_task(d_inode(dentry));
	int result;

	if (!task)
		return -ENOENT;
	result = get_task_fs_path(task, path, false);
	put_task_struct(task);
	return result;
}

int proc_root_link(struct dentry *dentry, struct path *path)
{
	struct task_struct *task = get_proc_task(d_inode(dentry));
	int result;

	if (!task)
		return -ENOENT;
	result = get_task_fs_path(task, path, true);
	put_task_struct(task);
	return result;
}

int proc_exe_link(struct dentry *dentry, struct path *exe_path)
{
	struct task_struct *task = get_proc_task(d_inode(dentry));
	struct file *exe_file;

	if (!task)
		return -ENOENT;
	exe_file = get_task_exe_file(task);
	put_task_struct(task);
	if (!exe_file)
		return -ENOENT;
	*exe_path = exe_file->f_path;
	path_get(&exe_file->f_path);
	fput(exe_file);
	return 0;
}

} /* extern "C" */

/* Whether the caller may read the inode's task; a task that is gone counts as refused. */
static bool proc_fd_access_allowed(struct inode *inode)
{
	struct task_struct *task = get_proc_task(inode);
	bool allowed = false;

	if (task) {
		allowed = ptrace_may_access(task, PTRACE_MODE_READ_FSCREDS);
		put_task_struct(task);
	}
	return allowed;
}

static const char *proc_pid_get_link(struct dentry *dentry, struct inode *inode,
				     struct delayed_call *done)
{
	struct path path;
	int error;

	if (!dentry)
		return (const char *)ERR_PTR(-ECHILD);
	if (!proc_fd_access_allowed(inode))
		return (const char *)ERR_PTR(-EACCES);
	error = PROC_I(inode)->op.proc_get_link(dentry, &path);
	if (error)
		return (const char *)ERR_PTR(error);
	nd_jump_link(&path);
	return nullptr;
}

static int do_proc_readlink(const struct path *path, char __user *buffer, int buflen)
{
	char *tmp = (char *)__get_free_page(GFP_KERNEL);
	char *pathname;
	int len;

	if (!tmp)
		return -ENOMEM;
	pathname = d_path(path, tmp, PAGE_SIZE);
	len = PTR_ERR(pathname);
	if (IS_ERR(pathname))
		goto out;
	len = (int)(tmp + PAGE_SIZE - 1 - pathname);
	if (len > buflen)
		len = buflen;
	if (copy_to_user(buffer, pathname, (size_t)len))
		len = -EFAULT;
out:
	free_page((unsigned long)tmp);
	return len;
}

static int proc_pid_readlink(struct dentry *dentry, char __user *buffer, int buflen)
{
	struct inode *inode = d_inode(dentry);
	struct path path;
	int error;

	if (!proc_fd_access_allowed(inode))
		return -EACCES;
	error = PROC_I(inode)->op.proc_get_link(dentry, &path);
	if (error)
		return error;
	error = do_proc_readlink(&path, buffer, buflen);
	path_put(&path);
	return error;
}

const struct inode_operations proc_pid_link_inode_operations = {
	.get_link = proc_pid_get_link,
	.readlink = proc_pid_readlink,
	.setattr = proc_setattr,
};
