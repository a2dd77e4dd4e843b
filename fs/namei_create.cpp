// SPDX-License-Identifier: GPL-2.0
/*
 * Making names: the negative dentry of a new name with its parent locked
 * (filename_create), the creation operations (vfs_create, vfs_mkdir,
 * vfs_mknod, vfs_symlink, vfs_link, vfs_whiteout, vfs_mkobj) and the
 * system calls that drive them. Every check precedes the file system's
 * call, so a refused creation changes nothing.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/fs_struct.h>
#include <norva/fsnotify.h>
#include <norva/kdev_t.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/security.h>
#include <norva/syscalls.h>
#include "namei_internal.h"

extern "C" struct dentry *filename_create(int dfd, struct filename *name, struct path *path,
					  unsigned int lookup_flags) __no_thread_safety_analysis
{
	struct dentry *dentry = (struct dentry *)ERR_PTR(-EEXIST);
	bool is_dir = lookup_flags & LK_DIRECTORY;
	struct qstr last;
	int type, err2, error;

	/* LK_DIRECTORY only decides whether a trailing "/" is allowed. */
	lookup_flags &= LK_REVAL;
	name = filename_parentat(dfd, name, lookup_flags, path, &last, &type);
	if (IS_ERR(name))
		return (struct dentry *)name;

	/* "/", "." and ".." (or names ending in them) exist already. */
	if (unlikely(type != LAST_NORM))
		goto out;

	/* An existing name is EEXIST even on a read-only mount: the error waits. */
	err2 = mnt_want_write(path->mnt);
	inode_lock(path->dentry->d_inode);
	dentry = __lookup_hash(&last, path->dentry, lookup_flags | LK_CREATE | LK_EXCL);
	if (IS_ERR(dentry))
		goto unlock;

	error = -EEXIST;
	if (d_is_positive(dentry))
		goto fail;
	if (unlikely(!is_dir && last.name[last.len])) {
		error = -ENOENT;
		goto fail;
	}
	if (unlikely(err2)) {
		error = err2;
		goto fail;
	}
	putname(name);
	return dentry;
fail:
	dput(dentry);
	dentry = (struct dentry *)ERR_PTR(error);
unlock:
	inode_unlock(path->dentry->d_inode);
	if (!err2)
		mnt_drop_write(path->mnt);
out:
	path_put(path);
	putname(name);
	return dentry;
}

extern "C" struct dentry *kern_path_create(int dfd, const char *pathname, struct path *path,
					   unsigned int lookup_flags)
{
	return filename_create(dfd, getname_kernel(pathname), path, lookup_flags);
}
EXPORT_SYMBOL(kern_path_create);

extern "C" struct dentry *user_path_create(int dfd, const char __user *pathname, struct path *path,
					   unsigned int lookup_flags)
{
	return filename_create(dfd, getname(pathname), path, lookup_flags);
}
EXPORT_SYMBOL(user_path_create);

extern "C" void done_path_create(struct path *path, struct dentry *dentry) __no_thread_safety_analysis
{
	dput(dentry);
	inode_unlock(path->dentry->d_inode);
	mnt_drop_write(path->mnt);
	path_put(path);
}
EXPORT_SYMBOL(done_path_create);

/* ---- The operations ---- */

extern "C" int vfs_create(struct inode *dir, struct dentry *dentry, umode_t mode, bool want_excl)
{
	int error = may_create(dir, dentry);

	if (error)
		return error;
	if (!dir->i_op->create)
		return -EACCES;
	mode &= S_IALLUGO;
	mode |= S_IFREG;
	error = security_inode_create(dir, dentry, mode);
	if (error)
		return error;
	error = dir->i_op->create(dir, dentry, mode, want_excl);
	if (!error)
		fsnotify_create(dir, dentry);
	return error;
}
EXPORT_SYMBOL(vfs_create);

extern "C" int vfs_mkobj(struct dentry *dentry, umode_t mode, int (*f)(struct dentry *, umode_t, void *),
			 void *arg)
{
	struct inode *dir = dentry->d_parent->d_inode;
	int error = may_create(dir, dentry);

	if (error)
		return error;
	mode &= S_IALLUGO;
	mode |= S_IFREG;
	error = security_inode_create(dir, dentry, mode);
	if (error)
		return error;
	return f(dentry, mode, arg);
}
EXPORT_SYMBOL(vfs_mkobj);

extern "C" int vfs_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	int error = may_create(dir, dentry);
	unsigned int max_links = dir->i_sb->s_max_links;

	if (error)
		return error;
	if (!dir->i_op->mkdir)
		return -EPERM;
	mode &= (S_IRWXUGO | S_ISVTX);
	error = security_inode_mkdir(dir, dentry, mode);
	if (error)
		return error;
	if (max_links && dir->i_nlink >= max_links)
		return -EMLINK;
	error = dir->i_op->mkdir(dir, dentry, mode);
	if (!error)
		fsnotify_create(dir, dentry);
	return error;
}
EXPORT_SYMBOL(vfs_mkdir);

extern "C" int vfs_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev)
{
	int error = may_create(dir, dentry);

	if (error)
		return error;
	if ((S_ISCHR(mode) || S_ISBLK(mode)) && !capable(CAP_MKNOD))
		return -EPERM;
	if (!dir->i_op->mknod)
		return -EPERM;
	error = security_inode_mknod(dir, dentry, mode, dev);
	if (error)
		return error;
	error = dir->i_op->mknod(dir, dentry, mode, dev);
	if (!error)
		fsnotify_create(dir, dentry);
	return error;
}
EXPORT_SYMBOL(vfs_mknod);

extern "C" int vfs_symlink(struct inode *dir, struct dentry *dentry, const char *oldname)
{
	int error = may_create(dir, dentry);

	if (error)
		return error;
	if (!dir->i_op->symlink)
		return -EPERM;
	error = security_inode_symlink(dir, dentry, oldname);
	if (error)
		return error;
	error = dir->i_op->symlink(dir, dentry, oldname);
	if (!error)
		fsnotify_create(dir, dentry);
	return error;
}
EXPORT_SYMBOL(vfs_symlink);

/* A whiteout is a character device 0/0; no hook and no notification. */
extern "C" int vfs_whiteout(struct inode *dir, struct dentry *dentry)
{
	if (!dir->i_op->mknod)
		return -EPERM;
	return dir->i_op->mknod(dir, dentry, S_IFCHR, 0);
}
EXPORT_SYMBOL(vfs_whiteout);

/*
 * Delegations (leases held for other clients) are broken here before a
 * change; there is no lease code yet, so no inode carries one and nothing
 * is ever stored in *delegated_inode.
 */
extern "C" int vfs_link(struct dentry *old_dentry, struct inode *dir, struct dentry *new_dentry,
			struct inode **delegated_inode)
{
	struct inode *inode = old_dentry->d_inode;
	unsigned int max_links = dir->i_sb->s_max_links;
	int error;

	if (!inode)
		return -ENOENT;
	error = may_create(dir, new_dentry);
	if (error)
		return error;
	if (dir->i_sb != inode->i_sb)
		return -EXDEV;
	if (IS_APPEND(inode) || IS_IMMUTABLE(inode))
		return -EPERM;
	/* Writing such an inode back could not record its owner. */
	if (!uid_valid(inode->i_uid) || !gid_valid(inode->i_gid))
		return -EPERM;
	if (!dir->i_op->link)
		return -EPERM;
	if (S_ISDIR(inode->i_mode))
		return -EPERM;
	error = security_inode_link(old_dentry, dir, new_dentry);
	if (error)
		return error;

	inode_lock(inode);
	/* An unlinked file gets no new name, unless it is a linkable temporary file. */
	if (inode->i_nlink == 0 && !(inode->i_state & INODE_LINKABLE))
		error = -ENOENT;
	else if (max_links && inode->i_nlink >= max_links)
		error = -EMLINK;
	else
		error = dir->i_op->link(old_dentry, dir, new_dentry);
	if (!error && (inode->i_state & INODE_LINKABLE)) {
		spin_lock(&inode->i_lock);
		inode->i_state &= ~INODE_LINKABLE;
		spin_unlock(&inode->i_lock);
	}
	inode_unlock(inode);
	if (!error)
		fsnotify_link(dir, inode, new_dentry);
	return error;
}
EXPORT_SYMBOL(vfs_link);

/* ---- System calls ---- */

static int may_mknod(umode_t mode)
{
	switch (mode & S_IFMT) {
	case S_IFREG:
	case S_IFCHR:
	case S_IFBLK:
	case S_IFIFO:
	case S_IFSOCK:
	case 0: /* zero mode translates to S_IFREG */
		return 0;
	case S_IFDIR:
		return -EPERM;
	default:
		return -EINVAL;
	}
}

/* Without ACLs on the parent's file system the umask applies here. */
static umode_t apply_umask(const struct path *parent, umode_t mode)
{
	if (!(parent->dentry->d_inode->i_sb->s_flags & SB_POSIXACL))
		mode &= ~current_umask();
	return mode;
}

extern "C" long do_mknodat(int dfd, const char __user *filename, umode_t mode, unsigned int dev)
{
	struct dentry *dentry;
	struct path path;
	unsigned int lookup_flags = 0;
	int error = may_mknod(mode);

	if (error)
		return error;
retry:
	dentry = user_path_create(dfd, filename, &path, lookup_flags);
	if (IS_ERR(dentry))
		return PTR_ERR(dentry);

	mode = apply_umask(&path, mode);
	error = security_path_mknod(&path, dentry, mode, dev);
	if (error)
		goto out;
	switch (mode & S_IFMT) {
	case 0:
	case S_IFREG:
		error = vfs_create(path.dentry->d_inode, dentry, mode, true);
		break;
	case S_IFCHR:
	case S_IFBLK:
		error = vfs_mknod(path.dentry->d_inode, dentry, mode, new_decode_dev(dev));
		break;
	case S_IFIFO:
	case S_IFSOCK:
		error = vfs_mknod(path.dentry->d_inode, dentry, mode, 0);
		break;
	}
out:
	done_path_create(&path, dentry);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= LK_REVAL;
		goto retry;
	}
	return error;
}

extern "C" long sys_mknodat(int dfd, const char __user *filename, umode_t mode, unsigned int dev)
{
	return do_mknodat(dfd, filename, mode, dev);
}

extern "C" long sys_mknod(const char __user *filename, umode_t mode, unsigned int dev)
{
	return do_mknodat(AT_FDCWD, filename, mode, dev);
}

extern "C" long do_mkdirat(int dfd, const char __user *pathname, umode_t mode)
{
	struct dentry *dentry;
	struct path path;
	unsigned int lookup_flags = LK_DIRECTORY;
	int error;

retry:
	dentry = user_path_create(dfd, pathname, &path, lookup_flags);
	if (IS_ERR(dentry))
		return PTR_ERR(dentry);

	mode = apply_umask(&path, mode);
	error = security_path_mkdir(&path, dentry, mode);
	if (!error)
		error = vfs_mkdir(path.dentry->d_inode, dentry, mode);
	done_path_create(&path, dentry);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= LK_REVAL;
		goto retry;
	}
	return error;
}

extern "C" long sys_mkdirat(int dfd, const char __user *pathname, umode_t mode)
{
	return do_mkdirat(dfd, pathname, mode);
}

extern "C" long sys_mkdir(const char __user *pathname, umode_t mode)
{
	return do_mkdirat(AT_FDCWD, pathname, mode);
}

extern "C" long do_symlinkat(const char __user *oldname, int newdfd, const char __user *newname)
{
	struct filename *from = getname(oldname);
	struct dentry *dentry;
	struct path path;
	unsigned int lookup_flags = 0;
	int error;

	if (IS_ERR(from))
		return PTR_ERR(from);
retry:
	dentry = user_path_create(newdfd, newname, &path, lookup_flags);
	error = PTR_ERR(dentry);
	if (IS_ERR(dentry))
		goto out_putname;

	error = security_path_symlink(&path, dentry, from->name);
	if (!error)
		error = vfs_symlink(path.dentry->d_inode, dentry, from->name);
	done_path_create(&path, dentry);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= LK_REVAL;
		goto retry;
	}
out_putname:
	putname(from);
	return error;
}

extern "C" long sys_symlinkat(const char __user *oldname, int newdfd, const char __user *newname)
{
	return do_symlinkat(oldname, newdfd, newname);
}

extern "C" long sys_symlink(const char __user *oldname, const char __user *newname)
{
	return do_symlinkat(oldname, AT_FDCWD, newname);
}

extern "C" int do_linkat(int olddfd, const char __user *oldname, int newdfd, const char __user *newname,
			 int flags)
{
	struct dentry *new_dentry;
	struct path old_path, new_path;
	unsigned int how = 0;
	int error;

	if ((flags & ~(AT_SYMLINK_FOLLOW | ATF_EMPTY_PATH)) != 0)
		return -EINVAL;
	/* Linking a descriptor's file by an empty name gives it a name anywhere: privileged. */
	if (flags & ATF_EMPTY_PATH) {
		if (!capable(CAP_DAC_READ_SEARCH))
			return -ENOENT;
		how = LK_EMPTY;
	}
	if (flags & AT_SYMLINK_FOLLOW)
		how |= LK_FOLLOW;
retry:
	error = user_path_at(olddfd, oldname, how, &old_path);
	if (error)
		return error;

	new_dentry = user_path_create(newdfd, newname, &new_path, how & LK_REVAL);
	error = PTR_ERR(new_dentry);
	if (IS_ERR(new_dentry))
		goto out;

	error = -EXDEV;
	if (old_path.mnt != new_path.mnt)
		goto out_dput;
	error = may_linkat(&old_path);
	if (unlikely(error))
		goto out_dput;
	error = security_path_link(old_path.dentry, &new_path, new_dentry);
	if (error)
		goto out_dput;
	error = vfs_link(old_path.dentry, new_path.dentry->d_inode, new_dentry, nullptr);
out_dput:
	done_path_create(&new_path, new_dentry);
	if (retry_estale(error, how)) {
		path_put(&old_path);
		how |= LK_REVAL;
		goto retry;
	}
out:
	path_put(&old_path);
	return error;
}

extern "C" long sys_linkat(int olddfd, const char __user *oldname, int newdfd, const char __user *newname,
			   int flags)
{
	return do_linkat(olddfd, oldname, newdfd, newname, flags);
}

extern "C" long sys_link(const char __user *oldname, const char __user *newname)
{
	return do_linkat(AT_FDCWD, oldname, AT_FDCWD, newname, 0);
}
