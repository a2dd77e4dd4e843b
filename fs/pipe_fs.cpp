// SPDX-License-Identifier: GPL-2.0
/*
 * The pipe file system and pipe(2)/pipe2(2): each pipe is a pseudo inode of
 * the internal "pipefs" mount with a read file and a write file on it.
 */
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/fcntl.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/libfs.h>
#include <norva/mount.h>
#include <norva/path.h>
#include <norva/pipe_fs_i.h>
#include <norva/uaccess.h>

#define PIPEFS_MAGIC 0x50495045

static struct vfsmount *pipe_mnt;

/* The name /proc and d_path show for a pipe. */
static char *pipefs_dname(struct dentry *dentry, char *buffer, int buflen)
{
	return dynamic_dname(dentry, buffer, buflen, "pipe:[%lu]", d_inode(dentry)->i_ino);
}

static const struct dentry_operations pipefs_dentry_operations = {
	.d_dname = pipefs_dname,
};

static struct inode *get_pipe_inode(void)
{
	struct inode *inode = new_inode_pseudo(pipe_mnt->mnt_sb);
	if (!inode)
		return nullptr;
	inode->i_ino = get_next_ino();

	struct pipe_inode_info *pipe = alloc_pipe_info();
	if (!pipe) {
		iput(inode);
		return nullptr;
	}
	inode->i_pipe = pipe;
	pipe->files = 2;
	pipe->readers = pipe->writers = 1;
	inode->i_fop = &pipefifo_fops;

	/* Dirty from the start, so that the inode is never queued for writeback. */
	inode->i_state = I_DIRTY;
	inode->i_mode = S_IFIFO | 0600;
	inode->i_uid = current_fsuid();
	inode->i_gid = current_fsgid();
	inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	return inode;
}

extern "C" int create_pipe_files(struct file **res, int flags)
{
	struct inode *inode = get_pipe_inode();
	if (!inode)
		return -ENFILE;

	struct file *f = alloc_file_pseudo(inode, pipe_mnt, "", O_WRONLY | (flags & (O_NONBLOCK | O_DIRECT)),
					   &pipefifo_fops);
	if (IS_ERR(f)) {
		free_pipe_info(inode->i_pipe);
		inode->i_pipe = nullptr;
		iput(inode);
		return (int)PTR_ERR(f);
	}
	f->private_data = inode->i_pipe;

	res[0] = alloc_file_clone(f, O_RDONLY | (flags & O_NONBLOCK), &pipefifo_fops);
	if (IS_ERR(res[0])) {
		put_pipe_info(inode, inode->i_pipe);
		fput(f);
		return (int)PTR_ERR(res[0]);
	}
	res[0]->private_data = inode->i_pipe;
	res[1] = f;
	return 0;
}

static int __do_pipe_flags(int *fd, struct file **files, int flags)
{
	if (flags & ~(O_CLOEXEC | O_NONBLOCK | O_DIRECT))
		return -EINVAL;

	int error = create_pipe_files(files, flags);
	if (error)
		return error;

	error = get_unused_fd_flags((unsigned int)flags);
	if (error < 0)
		goto err_read_pipe;
	fd[0] = error;

	error = get_unused_fd_flags((unsigned int)flags);
	if (error < 0)
		goto err_fdr;
	fd[1] = error;
	return 0;

err_fdr:
	put_unused_fd((unsigned int)fd[0]);
err_read_pipe:
	fput(files[0]);
	fput(files[1]);
	return error;
}

extern "C" int do_pipe_flags(int *fd, int flags)
{
	struct file *files[2];
	int error = __do_pipe_flags(fd, files, flags);
	if (!error) {
		fd_install((unsigned int)fd[0], files[0]);
		fd_install((unsigned int)fd[1], files[1]);
	}
	return error;
}

static int do_pipe2(int __user *fildes, int flags)
{
	struct file *files[2];
	int fd[2];
	int error = __do_pipe_flags(fd, files, flags);
	if (error)
		return error;

	if (copy_to_user(fildes, fd, sizeof(fd))) {
		fput(files[0]);
		fput(files[1]);
		put_unused_fd((unsigned int)fd[0]);
		put_unused_fd((unsigned int)fd[1]);
		return -EFAULT;
	}
	fd_install((unsigned int)fd[0], files[0]);
	fd_install((unsigned int)fd[1], files[1]);
	return 0;
}

extern "C" long sys_pipe2(int __user *fildes, int flags)
{
	return do_pipe2(fildes, flags);
}

extern "C" long sys_pipe(int __user *fildes)
{
	return do_pipe2(fildes, 0);
}

static const struct super_operations pipefs_ops = {
	.destroy_inode = free_inode_nonrcu,
	.statfs = simple_statfs,
};

static struct dentry *pipefs_mount(struct file_system_type *fs_type, int flags, const char *dev_name,
				   void *data)
{
	return mount_pseudo(fs_type, "pipe:", &pipefs_ops, &pipefs_dentry_operations, PIPEFS_MAGIC);
}

static struct file_system_type pipe_fs_type = {
	.name = "pipefs",
	.mount = pipefs_mount,
	.kill_sb = kill_anon_super,
};

static int __init init_pipe_fs(void)
{
	int err = register_filesystem(&pipe_fs_type);
	if (err)
		return err;

	pipe_mnt = kern_mount(&pipe_fs_type);
	if (IS_ERR(pipe_mnt)) {
		err = (int)PTR_ERR(pipe_mnt);
		(void)unregister_filesystem(&pipe_fs_type);
	}
	return err;
}
fs_initcall(init_pipe_fs);
