// SPDX-License-Identifier: GPL-2.0
/*
 * Removing names: vfs_unlink and vfs_rmdir and the system calls rmdir,
 * unlink and unlinkat. A removed directory keeps its inode while it is
 * referenced but is marked dead, so nothing is created or found in it.
 */
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/fsnotify.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/nsproxy.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/syscalls.h>
#include "mount.h"
#include "namei_internal.h"

/* Network file systems rename an open file away instead of removing it. */
#define DF_RENAMED_AWAY 0x1000

bool is_local_mountpoint(struct dentry *dentry)
{
	struct mnt_namespace *ns = current->nsproxy ? current->nsproxy->mnt_ns : nullptr;
	struct mount *mnt;
	bool found = false;

	if (!d_mountpoint(dentry))
		return false;
	if (!ns)
		return true;
	namespace_lock();
	list_for_each_entry(mnt, &ns->list, mnt_list) {
		if (mnt->mnt_mountpoint == dentry) {
			found = true;
			break;
		}
	}
	namespace_unlock();
	return found;
}

static void detach_mounts(struct dentry *dentry)
{
	if (d_mountpoint(dentry))
		__detach_mounts(dentry);
}

extern "C" int vfs_rmdir(struct inode *dir, struct dentry *dentry)
{
	int error = may_delete(dir, dentry, true);

	if (error)
		return error;
	if (!dir->i_op->rmdir)
		return -EPERM;

	dget(dentry);
	inode_lock(dentry->d_inode);
	error = -EBUSY;
	if (is_local_mountpoint(dentry))
		goto out;
	error = security_inode_rmdir(dir, dentry);
	if (error)
		goto out;
	error = dir->i_op->rmdir(dir, dentry);
	if (error)
		goto out;

	shrink_dcache_parent(dentry);
	dentry->d_inode->i_flags |= IFLAG_DEAD;
	dont_mount(dentry);
	detach_mounts(dentry);
out:
	inode_unlock(dentry->d_inode);
	dput(dentry);
	if (!error) {
		fsnotify_unlink(dir, dentry);
		d_delete(dentry);
	}
	return error;
}
EXPORT_SYMBOL(vfs_rmdir);

extern "C" int vfs_unlink(struct inode *dir, struct dentry *dentry, struct inode **delegated_inode)
{
	struct inode *target = dentry->d_inode;
	int error = may_delete(dir, dentry, false);

	if (error)
		return error;
	if (!dir->i_op->unlink)
		return -EPERM;

	inode_lock(target);
	if (is_local_mountpoint(dentry)) {
		error = -EBUSY;
	} else {
		error = security_inode_unlink(dir, dentry);
		if (!error)
			error = dir->i_op->unlink(dir, dentry);
		if (!error) {
			dont_mount(dentry);
			detach_mounts(dentry);
		}
	}
	inode_unlock(target);

	if (!error)
		fsnotify_unlink(dir, dentry);
	if (!error && !(dentry->d_flags & DF_RENAMED_AWAY))
		d_delete(dentry);
	return error;
}
EXPORT_SYMBOL(vfs_unlink);

extern "C" long do_rmdir(int dfd, const char __user *pathname)
{
	struct filename *name;
	struct dentry *dentry;
	struct path path;
	struct qstr last;
	unsigned int lookup_flags = 0;
	int type, error;

retry:
	name = filename_parentat(dfd, getname(pathname), lookup_flags, &path, &last, &type);
	if (IS_ERR(name))
		return PTR_ERR(name);

	switch (type) {
	case LAST_DOTDOT:
		error = -ENOTEMPTY;
		goto exit1;
	case LAST_DOT:
		error = -EINVAL;
		goto exit1;
	case LAST_ROOT:
		error = -EBUSY;
		goto exit1;
	}

	error = mnt_want_write(path.mnt);
	if (error)
		goto exit1;

	inode_lock(path.dentry->d_inode);
	dentry = __lookup_hash(&last, path.dentry, lookup_flags);
	error = PTR_ERR(dentry);
	if (IS_ERR(dentry))
		goto exit2;
	if (!dentry->d_inode) {
		error = -ENOENT;
		goto exit3;
	}
	error = security_path_rmdir(&path, dentry);
	if (error)
		goto exit3;
	error = vfs_rmdir(path.dentry->d_inode, dentry);
exit3:
	dput(dentry);
exit2:
	inode_unlock(path.dentry->d_inode);
	mnt_drop_write(path.mnt);
exit1:
	path_put(&path);
	putname(name);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= LK_REVAL;
		goto retry;
	}
	return error;
}

extern "C" long sys_rmdir(const char __user *pathname)
{
	return do_rmdir(AT_FDCWD, pathname);
}

/*
 * The victim's inode is held across the removal so that its last iput,
 * which may free the file's data, runs after the parent is unlocked.
 */
extern "C" long do_unlinkat(int dfd, struct filename *name)
{
	struct dentry *dentry;
	struct path path;
	struct qstr last;
	struct inode *inode = nullptr;
	unsigned int lookup_flags = 0;
	int type, error;

retry:
	name = filename_parentat(dfd, name, lookup_flags, &path, &last, &type);
	if (IS_ERR(name))
		return PTR_ERR(name);

	error = -EISDIR;
	if (type != LAST_NORM)
		goto exit1;

	error = mnt_want_write(path.mnt);
	if (error)
		goto exit1;

	inode_lock(path.dentry->d_inode);
	dentry = __lookup_hash(&last, path.dentry, lookup_flags);
	error = PTR_ERR(dentry);
	if (!IS_ERR(dentry)) {
		if (last.name[last.len] || d_is_negative(dentry)) {
			/* A trailing "/" or no such name. */
			if (d_is_negative(dentry))
				error = -ENOENT;
			else if (d_is_dir(dentry))
				error = -EISDIR;
			else
				error = -ENOTDIR;
		} else {
			inode = dentry->d_inode;
			ihold(inode);
			error = security_path_unlink(&path, dentry);
			if (!error)
				error = vfs_unlink(path.dentry->d_inode, dentry, nullptr);
		}
		dput(dentry);
	}
	inode_unlock(path.dentry->d_inode);
	if (inode)
		iput(inode);
	inode = nullptr;
	mnt_drop_write(path.mnt);
exit1:
	path_put(&path);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= LK_REVAL;
		goto retry;
	}
	putname(name);
	return error;
}

extern "C" long sys_unlinkat(int dfd, const char __user *pathname, int flag)
{
	if ((flag & ~AT_REMOVEDIR) != 0)
		return -EINVAL;
	if (flag & AT_REMOVEDIR)
		return do_rmdir(dfd, pathname);
	return do_unlinkat(dfd, getname(pathname));
}

extern "C" long sys_unlink(const char __user *pathname)
{
	return do_unlinkat(AT_FDCWD, getname(pathname));
}
