// SPDX-License-Identifier: GPL-2.0
/*
 * Opening and closing files: the translation of open flags into a request
 * for path lookup, the open system calls, do_dentry_open (the sequence
 * every open ends in), the kernel's own opens, the stock open operations
 * and the per-descriptor close.
 */
#include <norva/fsnotify.h>
#include <norva/open.h>
#include <norva/namei.h>
#include <norva/filelock.h>
#include <norva/fs.h>
#include <norva/file.h>
#include <norva/fdtable.h>
#include <norva/dcache.h>
#include <norva/mount.h>
#include <norva/module.h>
#include <norva/sched.h>
#include <norva/cred.h>
#include <norva/printk.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/bug.h>
#include <norva/errseq.h>
#include "namei_internal.h"

extern "C" int build_open_flags(int flags, umode_t mode, struct open_flags *op)
{
	int lookup_flags = 0;
	int acc_mode;

	/* 0: read, 1: write, 2 and 3: both. */
	static const int acc_modes[4] = { MASK_READ, MASK_WRITE, MASK_READ | MASK_WRITE,
					  MASK_READ | MASK_WRITE };
	acc_mode = acc_modes[flags & O_ACCMODE];

	if (flags & (O_CREAT | __O_TMPFILE))
		op->mode = (mode & S_IALLUGO) | S_IFREG;
	else
		op->mode = 0;

	/* Unknown bits, the no-notification bit and O_CLOEXEC never reach the file. */
	flags &= VALID_OPEN_FLAGS;

	/* The full-sync bit always brings O_DSYNC. */
	if (flags & __O_SYNC)
		flags |= O_DSYNC;

	if (flags & __O_TMPFILE) {
		if ((flags & O_TMPFILE_MASK) != O_TMPFILE)
			return -EINVAL;
		if (!(acc_mode & MASK_WRITE))
			return -EINVAL;
	} else if (flags & O_PATH) {
		/* A location, not the file: only these bits mean anything. */
		flags &= O_DIRECTORY | O_NOFOLLOW | O_PATH;
		acc_mode = 0;
	}

	op->open_flag = flags;

	/* O_TRUNC implies a write check. */
	if (flags & O_TRUNC)
		acc_mode |= MASK_WRITE;
	if (flags & O_APPEND)
		acc_mode |= MASK_APPEND;
	op->acc_mode = acc_mode;

	op->intent = flags & O_PATH ? 0 : LK_OPEN;
	if (flags & O_CREAT) {
		op->intent |= LK_CREATE;
		if (flags & O_EXCL)
			op->intent |= LK_EXCL;
	}

	if (flags & O_DIRECTORY)
		lookup_flags |= LK_DIRECTORY;
	if (!(flags & O_NOFOLLOW))
		lookup_flags |= LK_FOLLOW;
	op->lookup_flags = lookup_flags;
	return 0;
}

/* The table of a path-only file: every operation fails with EBADF in its caller. */
static const struct file_operations empty_fops = {};

/* The file's operations, pinning the module that provides them; null if it is going. */
static const struct file_operations *fops_get(const struct file_operations *fops)
{
	if (fops && fops->owner && !(try_module_get && try_module_get(fops->owner)))
		return nullptr;
	return fops;
}

static void fops_put(const struct file_operations *fops)
{
	if (fops && fops->owner && module_put)
		module_put(fops->owner);
}

static inline bool special_file(umode_t mode)
{
	return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

extern "C" int do_dentry_open(struct file *f, struct inode *inode,
			      int (*open)(struct inode *, struct file *))
{
	int error;

	path_get(&f->f_path);
	f->f_inode = inode;
	f->f_mapping = inode->i_mapping;
	f->f_wb_err = errseq_sample(&f->f_mapping->wb_err);

	if (unlikely(f->f_flags & O_PATH)) {
		f->f_mode = FM_PATH | FM_OPENED;
		f->f_op = &empty_fops;
		return 0;
	}

	/* Program loading opens only regular files. */
	if (f->f_flags & __FMODE_EXEC && !S_ISREG(inode->i_mode)) {
		error = -EACCES;
		goto cleanup_file;
	}

	if (f->f_mode & FM_WRITE && !special_file(inode->i_mode)) {
		error = get_write_access(inode);
		if (unlikely(error))
			goto cleanup_file;
		error = __mnt_want_write(f->f_path.mnt);
		if (unlikely(error)) {
			put_write_access(inode);
			goto cleanup_file;
		}
		f->f_mode |= FM_WRITER;
	}

	/* Positions of regular files and directories are updated under f_pos_lock. */
	if (S_ISREG(inode->i_mode) || S_ISDIR(inode->i_mode))
		f->f_mode |= FM_ATOMIC_POS;

	f->f_op = fops_get(inode->i_fop);
	if (unlikely(WARN_ON(!f->f_op))) {
		error = -ENODEV;
		goto cleanup_all;
	}

	f->f_mode |= FM_LSEEK | FM_PREAD | FM_PWRITE;

	if (!open)
		open = f->f_op->open;
	error = fsnotify_perm(f, MASK_OPEN);
	if (error)
		goto cleanup_all;
	if (open) {
		error = open(inode, f);
		if (error)
			goto cleanup_all;
	}
	f->f_mode |= FM_OPENED;
	if ((f->f_mode & (FM_READ | FM_WRITE)) == FM_READ)
		atomic_inc(&inode->i_readcount);
	if ((f->f_mode & FM_READ) && likely(f->f_op->read || f->f_op->read_iter))
		f->f_mode |= FM_CAN_READ;
	if ((f->f_mode & FM_WRITE) && likely(f->f_op->write || f->f_op->write_iter))
		f->f_mode |= FM_CAN_WRITE;

	f->f_write_hint = WRITE_LIFE_NOT_SET;
	f->f_flags &= ~(O_CREAT | O_EXCL | O_NOCTTY | O_TRUNC);

	/* Direct I/O needs the mapping's direct_IO: the file stays opened for the caller's put. */
	if (f->f_flags & O_DIRECT) {
		if (!f->f_mapping->a_ops || !f->f_mapping->a_ops->direct_IO)
			return -EINVAL;
	}
	return 0;

cleanup_all:
	if (WARN_ON_ONCE(error > 0))
		error = -EINVAL;
	fops_put(f->f_op);
	if (f->f_mode & FM_WRITER) {
		put_write_access(inode);
		__mnt_drop_write(f->f_path.mnt);
	}
cleanup_file:
	path_put(&f->f_path);
	f->f_path.mnt = nullptr;
	f->f_path.dentry = nullptr;
	f->f_inode = nullptr;
	return error;
}

extern "C" int vfs_open(const struct path *path, struct file *file)
{
	file->f_path = *path;
	return do_dentry_open(file, d_backing_inode(path->dentry), nullptr);
}

extern "C" int finish_open(struct file *file, struct dentry *dentry,
			   int (*open)(struct inode *, struct file *))
{
	BUG_ON(file->f_mode & FM_OPENED);
	file->f_path.dentry = dentry;
	return do_dentry_open(file, d_backing_inode(dentry), open);
}
EXPORT_SYMBOL(finish_open);

extern "C" int finish_no_open(struct file *file, struct dentry *dentry)
{
	file->f_path.dentry = dentry;
	return 0;
}
EXPORT_SYMBOL(finish_no_open);

extern "C" char *file_path(struct file *filp, char *buf, int buflen)
{
	return d_path(&filp->f_path, buf, buflen);
}
EXPORT_SYMBOL(file_path);

extern "C" struct file *dentry_open(const struct path *path, int flags, const struct cred *cred)
{
	struct file *f;
	int error;

	BUG_ON(!path->mnt);
	f = alloc_empty_file(flags, cred);
	if (IS_ERR(f))
		return f;
	f->f_path = *path;
	error = do_dentry_open(f, d_backing_inode(path->dentry), nullptr);
	if (error) {
		fput(f);
		f = (struct file *)ERR_PTR(error);
	}
	return f;
}
EXPORT_SYMBOL(dentry_open);

extern "C" struct file *open_with_fake_path(const struct path *path, int flags, struct inode *inode,
					    const struct cred *cred)
{
	struct file *f = alloc_empty_file_noaccount(flags, cred);

	if (!IS_ERR(f)) {
		int error;

		f->f_path = *path;
		error = do_dentry_open(f, inode, nullptr);
		if (error) {
			fput(f);
			f = (struct file *)ERR_PTR(error);
		}
	}
	return f;
}
EXPORT_SYMBOL(open_with_fake_path);

extern "C" struct file *file_open_name(struct filename *name, int flags, umode_t mode)
{
	struct open_flags op;
	int err = build_open_flags(flags, mode, &op);

	return err ? (struct file *)ERR_PTR(err) : do_filp_open(AT_FDCWD, name, &op);
}

extern "C" struct file *filp_open(const char *filename, int flags, umode_t mode)
{
	struct filename *name = getname_kernel(filename);
	struct file *file = (struct file *)name;

	if (!IS_ERR(name)) {
		file = file_open_name(name, flags, mode);
		putname(name);
	}
	return file;
}
EXPORT_SYMBOL(filp_open);

extern "C" struct file *file_open_root(struct dentry *dentry, struct vfsmount *mnt, const char *filename,
				       int flags, umode_t mode)
{
	struct open_flags op;
	int err = build_open_flags(flags, mode, &op);

	if (err)
		return (struct file *)ERR_PTR(err);
	return do_file_open_root(dentry, mnt, filename, &op);
}
EXPORT_SYMBOL(file_open_root);

extern "C" long do_sys_open(int dfd, const char __user *filename, int flags, umode_t mode)
{
	struct open_flags op;
	int fd = build_open_flags(flags, mode, &op);
	struct filename *tmp;

	if (fd)
		return fd;

	tmp = getname(filename);
	if (IS_ERR(tmp))
		return PTR_ERR(tmp);

	/* The unfiltered flags, so that O_CLOEXEC reaches the descriptor. */
	fd = get_unused_fd_flags(flags);
	if (fd >= 0) {
		struct file *f = do_filp_open(dfd, tmp, &op);
		if (IS_ERR(f)) {
			put_unused_fd(fd);
			fd = PTR_ERR(f);
		} else {
			fsnotify_open(f);
			fd_install(fd, f);
		}
	}
	putname(tmp);
	return fd;
}

extern "C" long sys_open(const char __user *filename, int flags, umode_t mode)
{
	return do_sys_open(AT_FDCWD, filename, flags, mode);
}

extern "C" long sys_openat(int dfd, const char __user *filename, int flags, umode_t mode)
{
	return do_sys_open(dfd, filename, flags, mode);
}

extern "C" long sys_creat(const char __user *pathname, umode_t mode)
{
	return do_sys_open(AT_FDCWD, pathname, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

extern "C" int filp_close(struct file *filp, void *id)
{
	int retval = 0;

	/* A file nobody holds is no open file: refused, not reported closed. */
	if (!file_count(filp)) {
		printk(KERN_ERR "VFS: Close: file count is 0\n");
		return -EBADF;
	}
	if (filp->f_op->flush)
		retval = filp->f_op->flush(filp, id);
	dnotify_flush(filp, (struct files_struct *)id);
	if (likely(!(filp->f_mode & FM_PATH)))
		locks_remove_posix(filp, id);
	fput(filp);
	return retval;
}
EXPORT_SYMBOL(filp_close);

/* close for kernel callers: the descriptor's file is released now or at its last reference. */
extern "C" int ksys_close(unsigned int fd)
{
	return __close_fd(current->files, fd);
}

extern "C" long sys_close(unsigned int fd)
{
	int retval = __close_fd(current->files, fd);

	/* The descriptor is gone whatever happened: a restart would close another. */
	if (unlikely(retval == -ERESTARTSYS || retval == -ERESTARTNOINTR || retval == -ERESTARTNOHAND ||
		     retval == -ERESTART_RESTARTBLOCK))
		retval = -EINTR;
	return retval;
}

extern "C" int generic_file_open(struct inode *inode, struct file *filp)
{
	if (!(filp->f_flags & O_LARGEFILE) && i_size_read(inode) > MAX_NON_LFS)
		return -EOVERFLOW;
	return 0;
}
EXPORT_SYMBOL(generic_file_open);

extern "C" int nonseekable_open(struct inode *inode, struct file *filp)
{
	filp->f_mode &= ~(FM_LSEEK | FM_PREAD | FM_PWRITE);
	return 0;
}
EXPORT_SYMBOL(nonseekable_open);

extern "C" int stream_open(struct inode *inode, struct file *filp)
{
	filp->f_mode &= ~(FM_LSEEK | FM_PREAD | FM_PWRITE | FM_ATOMIC_POS);
	filp->f_mode |= FM_STREAM;
	return 0;
}
EXPORT_SYMBOL(stream_open);
