// SPDX-License-Identifier: GPL-2.0
/*
 * The file-handle system calls: name_to_handle_at turns a path into the
 * handle of its file system's export operations plus a mount identifier;
 * open_by_handle_at opens the file a handle names below a mount.
 *
 * Opening by handle is refused without CAP_DAC_READ_SEARCH and does not
 * check search permission on the way to the file. So that a guessed
 * handle cannot reach files outside a chroot or a bind-mounted subtree, a
 * decoded dentry is accepted only when it lies below the root of the
 * mount it is decoded on and is reachable from the caller's root.
 */
#include <norva/capability.h>
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/exportfs.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/fs_struct.h>
#include <norva/guard.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/open.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/uaccess.h>
#include <uapi/norva/fcntl.h>

#include "mount.h"

static long do_sys_name_to_handle(const struct path *path, struct file_handle __user *ufh,
				  int __user *mnt_id)
{
	long retval;
	struct file_handle f_handle;
	int handle_dwords, handle_bytes;
	struct file_handle *handle = NULL;

	/* Only file systems that can decode a handle give one. */
	if (!path->dentry->d_sb->s_export_op || !path->dentry->d_sb->s_export_op->fh_to_dentry)
		return -EOPNOTSUPP;

	if (copy_from_user(&f_handle, ufh, sizeof(struct file_handle)))
		return -EFAULT;

	if (f_handle.handle_bytes > MAX_HANDLE_SZ)
		return -EINVAL;

	handle = (struct file_handle *)kmalloc(sizeof(struct file_handle) + f_handle.handle_bytes,
					       GFP_KERNEL);
	if (!handle)
		return -ENOMEM;

	handle_dwords = f_handle.handle_bytes >> 2;

	retval = exportfs_encode_fh(path->dentry, (struct fid *)handle->f_handle, &handle_dwords, 0);
	handle->handle_type = (int)retval;
	handle_bytes = handle_dwords * sizeof(u32);
	handle->handle_bytes = handle_bytes;
	if ((handle->handle_bytes > f_handle.handle_bytes) || (retval == FILEID_INVALID) ||
	    (retval == -ENOSPC)) {
		/* The caller learns the size it needs from the header alone. */
		handle_bytes = 0;
		retval = -EOVERFLOW;
	} else {
		retval = 0;
	}

	int id = real_mount(path->mnt)->mnt_id;

	if (copy_to_user(mnt_id, &id, sizeof(id)) ||
	    copy_to_user(ufh, handle, sizeof(struct file_handle) + handle_bytes))
		retval = -EFAULT;
	kfree(handle);
	return retval;
}

extern "C" long sys_name_to_handle_at(int dfd, const char __user *name,
				      struct file_handle __user *handle, int __user *mnt_id,
				      int flag)
{
	struct path path;
	int lookup_flags;
	long err;

	if ((flag & ~(AT_SYMLINK_FOLLOW | ATF_EMPTY_PATH)) != 0)
		return -EINVAL;

	lookup_flags = (flag & AT_SYMLINK_FOLLOW) ? LK_FOLLOW : 0;
	if (flag & ATF_EMPTY_PATH)
		lookup_flags |= LK_EMPTY;
	err = user_path_at(dfd, name, lookup_flags, &path);
	if (!err) {
		err = do_sys_name_to_handle(&path, handle, mnt_id);
		path_put(&path);
	}
	return err;
}

static struct vfsmount *get_vfsmount_from_fd(int fd)
{
	struct vfsmount *mnt;

	if (fd == AT_FDCWD) {
		struct fs_struct *fs = current->fs;
		nv::guard<spinlock_t> g(&fs->lock);

		mnt = mntget(fs->pwd.mnt);
	} else {
		struct fd f = fdget(fd);

		if (!f.file)
			return (struct vfsmount *)ERR_PTR(-EBADF);
		mnt = mntget(f.file->f_path.mnt);
		fdput(f);
	}
	return mnt;
}

/* What a decoded dentry must satisfy: the mount it is decoded on, the caller's root. */
struct handle_context {
	struct vfsmount *mnt;
	struct path root;
};

static int vfs_dentry_acceptable(void *context, struct dentry *dentry)
{
	struct handle_context *ctx = (struct handle_context *)context;
	struct path path = {ctx->mnt, dentry};

	/* Below the root of the mount: not in a part of the file system the mount hides. */
	if (!is_subdir(dentry, ctx->mnt->mnt_root))
		return 0;
	/* Reachable from the caller's root: not outside its chroot. */
	return path_is_under(&path, &ctx->root);
}

static int do_handle_to_path(int mountdirfd, struct file_handle *handle, struct path *path)
{
	struct handle_context ctx;
	int retval = 0;
	int handle_dwords;

	path->mnt = get_vfsmount_from_fd(mountdirfd);
	if (IS_ERR(path->mnt)) {
		retval = PTR_ERR(path->mnt);
		goto out_err;
	}
	ctx.mnt = path->mnt;
	get_fs_root(current->fs, &ctx.root);
	handle_dwords = handle->handle_bytes >> 2;
	path->dentry = exportfs_decode_fh(path->mnt, (struct fid *)handle->f_handle, handle_dwords,
					  handle->handle_type, vfs_dentry_acceptable, &ctx);
	path_put(&ctx.root);
	if (IS_ERR(path->dentry)) {
		retval = PTR_ERR(path->dentry);
		goto out_mnt;
	}
	return 0;
out_mnt:
	mntput(path->mnt);
out_err:
	return retval;
}

static int handle_to_path(int mountdirfd, struct file_handle __user *ufh, struct path *path)
{
	int retval = 0;
	struct file_handle f_handle;
	struct file_handle *handle = NULL;

	/* Search permission on the way to the file is not checked: privileged only. */
	if (!capable(CAP_DAC_READ_SEARCH)) {
		retval = -EPERM;
		goto out_err;
	}
	if (copy_from_user(&f_handle, ufh, sizeof(struct file_handle))) {
		retval = -EFAULT;
		goto out_err;
	}
	if ((f_handle.handle_bytes > MAX_HANDLE_SZ) || (f_handle.handle_bytes == 0)) {
		retval = -EINVAL;
		goto out_err;
	}
	handle = (struct file_handle *)kmalloc(sizeof(struct file_handle) + f_handle.handle_bytes,
					       GFP_KERNEL);
	if (!handle) {
		retval = -ENOMEM;
		goto out_err;
	}
	/* The header again with the handle bytes after it. */
	*handle = f_handle;
	if (copy_from_user(&handle->f_handle, &ufh->f_handle, f_handle.handle_bytes)) {
		retval = -EFAULT;
		goto out_handle;
	}

	retval = do_handle_to_path(mountdirfd, handle, path);

out_handle:
	kfree(handle);
out_err:
	return retval;
}

static long do_handle_open(int mountdirfd, struct file_handle __user *ufh, int open_flag)
{
	long retval = 0;
	struct path path;
	struct file *file;
	int fd;

	retval = handle_to_path(mountdirfd, ufh, &path);
	if (retval)
		return retval;

	fd = get_unused_fd_flags(open_flag);
	if (fd < 0) {
		path_put(&path);
		return fd;
	}
	/* An empty name below the decoded dentry: the dentry itself, with the ordinary open checks. */
	file = file_open_root(path.dentry, path.mnt, "", open_flag, 0);
	if (IS_ERR(file)) {
		put_unused_fd(fd);
		retval = PTR_ERR(file);
	} else {
		retval = fd;
		/* No notification layer: the open event has no listener to reach. */
		fd_install(fd, file);
	}
	path_put(&path);
	return retval;
}

extern "C" long sys_open_by_handle_at(int mountdirfd, struct file_handle __user *handle, int flags)
{
	return do_handle_open(mountdirfd, handle, flags);
}
