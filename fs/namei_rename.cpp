// SPDX-License-Identifier: GPL-2.0
/*
 * Renaming: locking two parents (lock_rename), vfs_rename with its
 * no-replace, exchange and whiteout forms, and the rename system calls.
 * Between directories the super block's rename mutex keeps the tree
 * shape still while the two parents are locked, an ancestor first.
 */
#include <norva/capability.h>
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/fsnotify.h>
#include <norva/mount.h>
#include <norva/mutex.h>
#include <norva/namei.h>
#include <norva/security.h>
#include "namei_internal.h"

extern "C" struct dentry *lock_rename(struct dentry *p1, struct dentry *p2) __no_thread_safety_analysis
{
	struct dentry *p;

	if (p1 == p2) {
		inode_lock(p1->d_inode);
		return nullptr;
	}
	mutex_lock(&p1->d_inode->i_sb->s_vfs_rename_mutex);

	p = d_ancestor(p2, p1);
	if (p) {
		inode_lock(p2->d_inode);
		inode_lock(p1->d_inode);
		return p;
	}
	p = d_ancestor(p1, p2);
	inode_lock(p1->d_inode);
	inode_lock(p2->d_inode);
	return p;
}
EXPORT_SYMBOL(lock_rename);

extern "C" void unlock_rename(struct dentry *p1, struct dentry *p2) __no_thread_safety_analysis
{
	inode_unlock(p1->d_inode);
	if (p1 != p2) {
		inode_unlock(p2->d_inode);
		mutex_unlock(&p1->d_inode->i_sb->s_vfs_rename_mutex);
	}
}
EXPORT_SYMBOL(unlock_rename);

/*
 * A directory that moves keeps its own inode unlocked (its children are
 * not touched); a non-directory, and both objects of an exchange, are
 * locked so that link counts and delegations stay still.
 */
extern "C" int vfs_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			  struct dentry *new_dentry, struct inode **delegated_inode, unsigned int flags)
	__no_thread_safety_analysis
{
	bool is_dir = d_is_dir(old_dentry);
	struct inode *source = old_dentry->d_inode;
	struct inode *target = new_dentry->d_inode;
	bool new_is_dir = false;
	unsigned int max_links = new_dir->i_sb->s_max_links;
	bool lock_both = !is_dir || (flags & RN_EXCHANGE);
	struct name_snapshot old_name;
	int error;

	if (source == target)
		return 0;

	error = may_delete(old_dir, old_dentry, is_dir);
	if (error)
		return error;
	if (!target) {
		error = may_create(new_dir, new_dentry);
	} else {
		new_is_dir = d_is_dir(new_dentry);
		error = may_delete(new_dir, new_dentry, (flags & RN_EXCHANGE) ? new_is_dir : is_dir);
	}
	if (error)
		return error;
	if (!old_dir->i_op->rename)
		return -EPERM;

	/* A directory that changes parent has its ".." rewritten. */
	if (new_dir != old_dir) {
		if (is_dir) {
			error = inode_permission(source, MASK_WRITE);
			if (error)
				return error;
		}
		if ((flags & RN_EXCHANGE) && new_is_dir) {
			error = inode_permission(target, MASK_WRITE);
			if (error)
				return error;
		}
	}
	error = security_inode_rename(old_dir, old_dentry, new_dir, new_dentry, flags);
	if (error)
		return error;

	dget(new_dentry);
	if (lock_both)
		lock_two_nondirectories(source, target);
	else if (target)
		inode_lock(target);

	error = -EBUSY;
	if (is_local_mountpoint(old_dentry) || is_local_mountpoint(new_dentry))
		goto out;

	if (max_links && new_dir != old_dir) {
		error = -EMLINK;
		if (is_dir && !new_is_dir && new_dir->i_nlink >= max_links)
			goto out;
		if ((flags & RN_EXCHANGE) && !is_dir && new_is_dir && old_dir->i_nlink >= max_links)
			goto out;
	}

	take_dentry_name_snapshot(&old_name, old_dentry);
	error = old_dir->i_op->rename(old_dir, old_dentry, new_dir, new_dentry, flags);
	if (error) {
		release_dentry_name_snapshot(&old_name);
		goto out;
	}

	if (!(flags & RN_EXCHANGE) && target) {
		if (is_dir) {
			shrink_dcache_parent(new_dentry);
			target->i_flags |= IFLAG_DEAD;
		}
		dont_mount(new_dentry);
		if (d_mountpoint(new_dentry))
			__detach_mounts(new_dentry);
	}
	if (!(old_dir->i_sb->s_type->fs_flags & FS_RENAME_DOES_D_MOVE)) {
		if (!(flags & RN_EXCHANGE))
			d_move(old_dentry, new_dentry);
		else
			d_exchange(old_dentry, new_dentry);
	}
	fsnotify_move(old_dir, new_dir, old_name.name, old_dentry,
		      (flags & RN_EXCHANGE) ? nullptr : target);
	release_dentry_name_snapshot(&old_name);
out:
	if (lock_both)
		unlock_two_nondirectories(source, target);
	else if (target)
		inode_unlock(target);
	dput(new_dentry);
	return error;
}
EXPORT_SYMBOL(vfs_rename);

extern "C" int do_renameat2(int olddfd, const char __user *oldname, int newdfd, const char __user *newname,
			    unsigned int flags)
{
	struct dentry *old_dentry, *new_dentry, *trap;
	struct path old_path, new_path;
	struct qstr old_last, new_last;
	struct filename *from, *to;
	unsigned int lookup_flags = 0, target_flags = LK_RENAME_TARGET;
	bool should_retry = false;
	int old_type, new_type;
	int error;

	if (flags & ~(RN_NOREPLACE | RN_EXCHANGE | RN_WHITEOUT))
		return -EINVAL;
	if ((flags & (RN_NOREPLACE | RN_WHITEOUT)) && (flags & RN_EXCHANGE))
		return -EINVAL;
	if ((flags & RN_WHITEOUT) && !capable(CAP_MKNOD))
		return -EPERM;
	if (flags & RN_EXCHANGE)
		target_flags = 0;

retry:
	from = filename_parentat(olddfd, getname(oldname), lookup_flags, &old_path, &old_last, &old_type);
	if (IS_ERR(from))
		return PTR_ERR(from);
	to = filename_parentat(newdfd, getname(newname), lookup_flags, &new_path, &new_last, &new_type);
	if (IS_ERR(to)) {
		error = PTR_ERR(to);
		goto exit1;
	}

	error = -EXDEV;
	if (old_path.mnt != new_path.mnt)
		goto exit2;
	error = -EBUSY;
	if (old_type != LAST_NORM)
		goto exit2;
	if (flags & RN_NOREPLACE)
		error = -EEXIST;
	if (new_type != LAST_NORM)
		goto exit2;

	error = mnt_want_write(old_path.mnt);
	if (error)
		goto exit2;

	trap = lock_rename(new_path.dentry, old_path.dentry);
	old_dentry = __lookup_hash(&old_last, old_path.dentry, lookup_flags);
	error = PTR_ERR(old_dentry);
	if (IS_ERR(old_dentry))
		goto exit3;
	error = -ENOENT;
	if (d_is_negative(old_dentry))
		goto exit4;
	new_dentry = __lookup_hash(&new_last, new_path.dentry, lookup_flags | target_flags);
	error = PTR_ERR(new_dentry);
	if (IS_ERR(new_dentry))
		goto exit4;

	error = -EEXIST;
	if ((flags & RN_NOREPLACE) && d_is_positive(new_dentry))
		goto exit5;
	if (flags & RN_EXCHANGE) {
		error = -ENOENT;
		if (d_is_negative(new_dentry))
			goto exit5;
		error = -ENOTDIR;
		if (!d_is_dir(new_dentry) && new_last.name[new_last.len])
			goto exit5;
	}
	/* A trailing "/" names a directory. */
	if (!d_is_dir(old_dentry)) {
		error = -ENOTDIR;
		if (old_last.name[old_last.len])
			goto exit5;
		if (!(flags & RN_EXCHANGE) && new_last.name[new_last.len])
			goto exit5;
	}
	/* The source must not be an ancestor of the target, nor the target of the source. */
	error = -EINVAL;
	if (old_dentry == trap)
		goto exit5;
	if (!(flags & RN_EXCHANGE))
		error = -ENOTEMPTY;
	if (new_dentry == trap)
		goto exit5;

	error = security_path_rename(&old_path, old_dentry, &new_path, new_dentry, flags);
	if (error)
		goto exit5;
	error = vfs_rename(old_path.dentry->d_inode, old_dentry, new_path.dentry->d_inode, new_dentry, nullptr,
			   flags);
exit5:
	dput(new_dentry);
exit4:
	dput(old_dentry);
exit3:
	unlock_rename(new_path.dentry, old_path.dentry);
	mnt_drop_write(old_path.mnt);
exit2:
	if (retry_estale(error, lookup_flags))
		should_retry = true;
	path_put(&new_path);
	putname(to);
exit1:
	path_put(&old_path);
	putname(from);
	if (should_retry) {
		should_retry = false;
		lookup_flags |= LK_REVAL;
		goto retry;
	}
	return error;
}

extern "C" long sys_renameat2(int olddfd, const char __user *oldname, int newdfd, const char __user *newname,
			      unsigned int flags)
{
	return do_renameat2(olddfd, oldname, newdfd, newname, flags);
}

extern "C" long sys_renameat(int olddfd, const char __user *oldname, int newdfd, const char __user *newname)
{
	return do_renameat2(olddfd, oldname, newdfd, newname, 0);
}

extern "C" long sys_rename(const char __user *oldname, const char __user *newname)
{
	return do_renameat2(AT_FDCWD, oldname, AT_FDCWD, newname, 0);
}
