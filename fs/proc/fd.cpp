// SPDX-License-Identifier: GPL-2.0
/*
 * The fd and fdinfo directories of a task: one link per open descriptor
 * naming the file's path, and one text file per descriptor with its
 * position, flags, mount and the lines its file type adds.
 */
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/fdtable.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/libfs.h>
#include <norva/namei.h>
#include <norva/readdir.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>
#include <norva/spinlock.h>
#include <norva/sprintf.h>
#include <norva/stat.h>
#include <norva/bitops.h>
#include <uapi/norva/fcntl.h>

#include "../mount.h"
#include "pid_entry.h"

struct fd_data {
	fmode_t mode;
	unsigned int fd;
};

static int seq_show(struct seq_file *m, void *v)
{
	struct inode *inode = (struct inode *)m->private_;
	struct files_struct *files = nullptr;
	struct task_struct *task;
	struct file *file = nullptr;
	unsigned int f_flags = 0;

	task = get_proc_task(inode);
	if (!task)
		return -ENOENT;
	files = get_files_struct(task);
	put_task_struct(task);
	if (!files)
		return -ENOENT;
	{
		unsigned int fd = PROC_I(inode)->fd;

		spin_lock(&files->file_lock);
		file = __fcheck_files(files, fd);
		if (file) {
			struct fdtable *fdt = files_fdtable(files);

			f_flags = file->f_flags;
			if (test_bit(fd, fdt->close_on_exec))
				f_flags |= O_CLOEXEC;
			get_file(file);
		}
		spin_unlock(&files->file_lock);
	}
	put_files_struct(files);
	if (!file)
		return -ENOENT;
	seq_printf(m, "pos:\t%lli\nflags:\t0%o\nmnt_id:\t%i\n", (long long)file->f_pos, f_flags,
		   real_mount(file->f_path.mnt)->mnt_id);
	/* No file locks exist yet to list; the file type adds its own lines. */
	if (!seq_has_overflowed(m) && file->f_op->show_fdinfo)
		file->f_op->show_fdinfo(m, file);
	fput(file);
	return 0;
}

static int seq_fdinfo_open(struct inode *inode, struct file *file)
{
	return single_open(file, seq_show, inode);
}

static const struct file_operations proc_fdinfo_file_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = seq_fdinfo_open,
	.release = single_release,
};

static bool tid_fd_mode(struct task_struct *task, unsigned int fd, fmode_t *mode)
{
	struct files_struct *files = get_files_struct(task);
	struct file *file;

	if (!files)
		return false;
	rcu_read_lock();
	file = __fcheck_files(files, fd);
	if (file)
		*mode = file->f_mode;
	rcu_read_unlock();
	put_files_struct(files);
	return !!file;
}

static void tid_fd_update_inode(struct task_struct *task, struct inode *inode, fmode_t f_mode)
{
	task_dump_owner(task, 0, &inode->i_uid, &inode->i_gid);
	if (S_ISLNK(inode->i_mode)) {
		unsigned int i_mode = S_IFLNK;

		if (f_mode & FM_READ)
			i_mode |= S_IRUSR | S_IXUSR;
		if (f_mode & FM_WRITE)
			i_mode |= S_IWUSR | S_IXUSR;
		inode->i_mode = i_mode;
	}
}

static int tid_fd_revalidate(struct dentry *dentry, unsigned int flags)
{
	struct inode *inode = d_inode(dentry);
	struct task_struct *task = get_proc_task(inode);
	fmode_t f_mode = 0;
	bool open;

	if (!task)
		return 0;
	open = tid_fd_mode(task, PROC_I(inode)->fd, &f_mode);
	if (open)
		tid_fd_update_inode(task, inode, f_mode);
	put_task_struct(task);
	return open;
}

static int pid_delete_fd_dentry(const struct dentry *dentry)
{
	return !pid_task(proc_pid(d_inode(dentry)), PIDTYPE_PID);
}

static const struct dentry_operations tid_fd_dentry_operations = {
	.d_revalidate = tid_fd_revalidate,
	.d_delete = pid_delete_fd_dentry,
};

static int proc_fd_link(struct dentry *dentry, struct path *path)
{
	struct task_struct *task = get_proc_task(d_inode(dentry));
	struct files_struct *files = nullptr;
	int ret = -ENOENT;

	if (task) {
		files = get_files_struct(task);
		put_task_struct(task);
	}
	if (files) {
		unsigned int fd = PROC_I(d_inode(dentry))->fd;
		struct file *fd_file;

		spin_lock(&files->file_lock);
		fd_file = __fcheck_files(files, fd);
		if (fd_file) {
			*path = fd_file->f_path;
			path_get(&fd_file->f_path);
			ret = 0;
		}
		spin_unlock(&files->file_lock);
		put_files_struct(files);
	}
	return ret;
}

static struct dentry *proc_fd_instantiate(struct dentry *dentry, struct task_struct *task,
					  const void *ptr)
{
	const struct fd_data *data = (const struct fd_data *)ptr;
	struct proc_inode *ei;
	struct inode *inode;

	inode = proc_pid_make_inode(dentry->d_sb, task, S_IFLNK);
	if (!inode)
		return (struct dentry *)ERR_PTR(-ENOENT);
	ei = PROC_I(inode);
	ei->fd = data->fd;
	inode->i_op = &proc_pid_link_inode_operations;
	inode->i_size = 64;
	ei->op.proc_get_link = proc_fd_link;
	tid_fd_update_inode(task, inode, data->mode);
	d_set_d_op(dentry, &tid_fd_dentry_operations);
	return d_splice_alias(inode, dentry);
}

static struct dentry *proc_fdinfo_instantiate(struct dentry *dentry, struct task_struct *task,
					      const void *ptr)
{
	const struct fd_data *data = (const struct fd_data *)ptr;
	struct inode *inode;

	inode = proc_pid_make_inode(dentry->d_sb, task, S_IFREG | S_IRUSR);
	if (!inode)
		return (struct dentry *)ERR_PTR(-ENOENT);
	PROC_I(inode)->fd = data->fd;
	inode->i_fop = &proc_fdinfo_file_operations;
	tid_fd_update_inode(task, inode, 0);
	d_set_d_op(dentry, &tid_fd_dentry_operations);
	return d_splice_alias(inode, dentry);
}

static struct dentry *proc_lookupfd_common(struct inode *dir, struct dentry *dentry,
					   instantiate_t instantiate)
{
	struct task_struct *task = get_proc_task(dir);
	struct fd_data data = { 0, name_to_int(&dentry->d_name) };
	struct dentry *result = (struct dentry *)ERR_PTR(-ENOENT);

	if (!task)
		return result;
	if (data.fd != ~0U && tid_fd_mode(task, data.fd, &data.mode))
		result = instantiate(dentry, task, &data);
	put_task_struct(task);
	return result;
}

static int proc_readfd_common(struct file *file, struct dir_context *ctx,
			      instantiate_t instantiate)
{
	struct task_struct *p = get_proc_task(file_inode(file));
	struct files_struct *files;
	unsigned int fd;

	if (!p)
		return -ENOENT;
	if (!dir_emit_dots(file, ctx))
		goto out;
	files = get_files_struct(p);
	if (!files)
		goto out;
	rcu_read_lock();
	for (fd = (unsigned int)(ctx->pos - 2); fd < files_fdtable(files)->max_fds;
	     fd++, ctx->pos++) {
		struct fd_data data;
		struct file *f;
		char name[10 + 1];
		unsigned int len;

		f = __fcheck_files(files, fd);
		if (!f)
			continue;
		data.mode = f->f_mode;
		rcu_read_unlock();
		data.fd = fd;
		len = (unsigned int)snprintf(name, sizeof(name), "%u", fd);
		if (!proc_fill_cache(file, ctx, name, len, instantiate, p, &data))
			goto out_fd_loop;
		cond_resched();
		rcu_read_lock();
	}
	rcu_read_unlock();
out_fd_loop:
	put_files_struct(files);
out:
	put_task_struct(p);
	return 0;
}

static int proc_readfd(struct file *file, struct dir_context *ctx)
{
	return proc_readfd_common(file, ctx, proc_fd_instantiate);
}

const struct file_operations proc_fd_operations = {
	.llseek = generic_file_llseek,
	.read = generic_read_dir,
	.iterate_shared = proc_readfd,
};

static struct dentry *proc_lookupfd(struct inode *dir, struct dentry *dentry, unsigned int flags)
{
	return proc_lookupfd_common(dir, dentry, proc_fd_instantiate);
}

/* A process may always list its own descriptors, whatever its credentials became. */
extern "C" int proc_fd_permission(struct inode *inode, int mask)
{
	struct task_struct *p;
	int rv = generic_permission(inode, mask);

	if (rv == 0)
		return 0;
	rcu_read_lock();
	p = pid_task(proc_pid(inode), PIDTYPE_PID);
	if (p && same_thread_group(p, current))
		rv = 0;
	rcu_read_unlock();
	return rv;
}

const struct inode_operations proc_fd_inode_operations = {
	.lookup = proc_lookupfd,
	.permission = proc_fd_permission,
	.setattr = proc_setattr,
};

static struct dentry *proc_lookupfdinfo(struct inode *dir, struct dentry *dentry,
					unsigned int flags)
{
	return proc_lookupfd_common(dir, dentry, proc_fdinfo_instantiate);
}

static int proc_readfdinfo(struct file *file, struct dir_context *ctx)
{
	return proc_readfd_common(file, ctx, proc_fdinfo_instantiate);
}

const struct inode_operations proc_fdinfo_inode_operations = {
	.lookup = proc_lookupfdinfo,
	.setattr = proc_setattr,
};

const struct file_operations proc_fdinfo_operations = {
	.llseek = generic_file_llseek,
	.read = generic_read_dir,
	.iterate_shared = proc_readfdinfo,
};
