// SPDX-License-Identifier: GPL-2.0
/*
 * Lookup entry points: whole lookups of a name, of its parent and of a
 * mount point, each run as passes of the walk engine with the retry rule
 * (a reference pass after ECHILD, a revalidating one after ESTALE), and
 * lookups of one name below a directory the caller holds.
 */
#include <norva/namei.h>
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/mount.h>
#include <norva/sched.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/bug.h>
#include "namei_internal.h"

/* ---- Passes ---- */

static const char *lookup_last(struct nameidata *nd, int *err)
{
	if (nd->last_type == LAST_NORM && last_has_trailing_slash(nd))
		nd->flags |= LK_FOLLOW | LK_DIRECTORY;
	nd->flags &= ~LK_PARENT;
	*err = walk_component(nd, 0);
	if (*err > 0)
		return trailing_symlink(nd);
	return nullptr;
}

static int handle_lookup_down(struct nameidata *nd)
{
	struct path path;
	int err = nd_leave_rcu(nd);

	if (err)
		return err;
	path = nd->path;
	dget(path.dentry);
	err = follow_managed(&path, nd);
	if (unlikely(err < 0))
		return err;
	path_to_nameidata(&path, nd);
	nd->inode = path.dentry->d_inode;
	return 0;
}

int path_lookupat(struct nameidata *nd, unsigned flags, struct path *path)
{
	const char *s = path_init(nd, flags);
	int err;

	if (unlikely(flags & LK_DOWN) && !IS_ERR(s)) {
		err = handle_lookup_down(nd);
		if (unlikely(err < 0))
			s = (const char *)ERR_PTR(err);
	}

	while (!(err = link_path_walk(s, nd))) {
		s = lookup_last(nd, &err);
		if (err <= 0)
			break;
	}
	if (!err)
		err = complete_walk(nd);

	if (!err && nd->flags & LK_DIRECTORY)
		if (!d_can_lookup(nd->path.dentry))
			err = -ENOTDIR;
	if (!err) {
		*path = nd->path;
		nd->path.mnt = nullptr;
		nd->path.dentry = nullptr;
	}
	terminate_walk(nd);
	return err;
}

static int path_parentat(struct nameidata *nd, unsigned flags, struct path *parent)
{
	const char *s = path_init(nd, flags);
	int err = link_path_walk(s, nd);

	if (!err)
		err = complete_walk(nd);
	if (!err) {
		*parent = nd->path;
		nd->path.mnt = nullptr;
		nd->path.dentry = nullptr;
	}
	terminate_walk(nd);
	return err;
}

/* The last component of an unmount: not revalidated; links only with LK_FOLLOW. */
static int mountpoint_last(struct nameidata *nd)
{
	int error = 0;
	struct dentry *dir = nd->path.dentry;
	struct path path;

	error = nd_leave_rcu(nd);
	if (error)
		return error;
	nd->flags &= ~LK_PARENT;

	if (unlikely(nd->last_type != LAST_NORM)) {
		error = handle_dots(nd, nd->last_type);
		if (error)
			return error;
		path.dentry = dget(nd->path.dentry);
	} else {
		path.dentry = d_lookup(dir, &nd->last);
		if (!path.dentry) {
			/* Mounted-on dentries are always cached: a miss is a link or no mount point. */
			path.dentry = lookup_slow(&nd->last, dir, nd->flags | LK_NO_REVAL);
			if (IS_ERR(path.dentry))
				return PTR_ERR(path.dentry);
		}
	}
	if (d_is_negative(path.dentry)) {
		dput(path.dentry);
		return -ENOENT;
	}
	path.mnt = nd->path.mnt;
	return step_into(nd, &path, 0, d_backing_inode(path.dentry), 0);
}

static int path_mountpoint(struct nameidata *nd, unsigned flags, struct path *path)
{
	const char *s = path_init(nd, flags);
	int err;

	while (!(err = link_path_walk(s, nd)) && (err = mountpoint_last(nd)) > 0) {
		s = trailing_symlink(nd);
	}
	if (!err) {
		*path = nd->path;
		nd->path.mnt = nullptr;
		nd->path.dentry = nullptr;
		follow_mount(path);
	}
	terminate_walk(nd);
	return err;
}

/* ---- Drivers ---- */

/* Run a pass with the retry rule: LK_RCU first, then references, then LK_REVAL. */
static int run_passes(struct nameidata *nd, unsigned flags, struct path *out,
		      int (*pass)(struct nameidata *, unsigned, struct path *))
{
	int retval = pass(nd, flags | LK_RCU, out);

	if (unlikely(retval == -ECHILD))
		retval = pass(nd, flags, out);
	if (unlikely(retval == -ESTALE))
		retval = pass(nd, flags | LK_REVAL, out);
	return retval;
}

static int filename_lookup(int dfd, struct filename *name, unsigned flags, struct path *path,
			   struct path *root)
{
	int retval;
	struct nameidata nd;

	if (IS_ERR(name))
		return PTR_ERR(name);
	if (unlikely(root)) {
		nd.root = *root;
		flags |= LK_ROOT;
	}
	set_nameidata(&nd, dfd, name);
	retval = run_passes(&nd, flags, path, path_lookupat);
	restore_nameidata();
	putname(name);
	return retval;
}

struct filename *filename_parentat(int dfd, struct filename *name, unsigned int flags, struct path *parent,
				   struct qstr *last, int *type)
{
	int retval;
	struct nameidata nd;

	if (IS_ERR(name))
		return name;
	set_nameidata(&nd, dfd, name);
	retval = run_passes(&nd, flags, parent, path_parentat);
	if (likely(!retval)) {
		*last = nd.last;
		*type = nd.last_type;
	} else {
		putname(name);
		name = (struct filename *)ERR_PTR(retval);
	}
	restore_nameidata();
	return name;
}

static int filename_mountpoint(int dfd, struct filename *name, struct path *path, unsigned int flags)
{
	struct nameidata nd;
	int error;

	if (IS_ERR(name))
		return PTR_ERR(name);
	set_nameidata(&nd, dfd, name);
	error = run_passes(&nd, flags, path, path_mountpoint);
	restore_nameidata();
	putname(name);
	return error;
}

/* ---- Entry points ---- */

extern "C" int kern_path(const char *name, unsigned int flags, struct path *path)
{
	return filename_lookup(AT_FDCWD, getname_kernel(name), flags, path, nullptr);
}
EXPORT_SYMBOL(kern_path);

extern "C" int vfs_path_lookup(struct dentry *dentry, struct vfsmount *mnt, const char *name,
			       unsigned int flags, struct path *path)
{
	struct path root = { mnt, dentry };

	return filename_lookup(AT_FDCWD, getname_kernel(name), flags, path, &root);
}
EXPORT_SYMBOL(vfs_path_lookup);

extern "C" int user_path_at_empty(int dfd, const char __user *name, unsigned flags, struct path *path,
				  int *empty)
{
	return filename_lookup(dfd, getname_flags(name, flags, empty), flags, path, nullptr);
}
EXPORT_SYMBOL(user_path_at_empty);

extern "C" int kern_path_mountpoint(int dfd, const char *name, struct path *path, unsigned int flags)
{
	return filename_mountpoint(dfd, getname_kernel(name), path, flags);
}
EXPORT_SYMBOL(kern_path_mountpoint);

extern "C" int user_path_mountpoint_at(int dfd, const char __user *name, unsigned int flags,
				       struct path *path)
{
	return filename_mountpoint(dfd, getname(name), path, flags);
}

/* ---- One name below a held directory ---- */

struct dentry *lookup_dcache(const struct qstr *name, struct dentry *dir, unsigned int flags)
{
	struct dentry *dentry = d_lookup(dir, name);

	if (dentry) {
		int error = d_revalidate(dentry, flags);
		if (unlikely(error <= 0)) {
			if (!error)
				d_invalidate(dentry);
			dput(dentry);
			return (struct dentry *)ERR_PTR(error);
		}
	}
	return dentry;
}

/* The caller holds base's i_rwsem exclusively. */
struct dentry *__lookup_hash(const struct qstr *name, struct dentry *base, unsigned int flags)
{
	struct dentry *dentry = lookup_dcache(name, base, flags);
	struct dentry *old;
	struct inode *dir = base->d_inode;

	if (dentry)
		return dentry;
	if (unlikely(IS_DEADDIR(dir)))
		return (struct dentry *)ERR_PTR(-ENOENT);
	dentry = d_alloc(base, name);
	if (unlikely(!dentry))
		return (struct dentry *)ERR_PTR(-ENOMEM);
	old = dir->i_op->lookup(dir, dentry, flags);
	if (unlikely(old)) {
		dput(dentry);
		dentry = old;
	}
	return dentry;
}

/* Returns with the parent's inode lock held on success: the caller unlocks. */
extern "C" struct dentry *kern_path_locked(const char *name, struct path *path) __no_thread_safety_analysis
{
	struct filename *filename;
	struct dentry *d;
	struct qstr last;
	int type;

	filename = filename_parentat(AT_FDCWD, getname_kernel(name), 0, path, &last, &type);
	if (IS_ERR(filename))
		return (struct dentry *)filename;
	if (unlikely(type != LAST_NORM)) {
		path_put(path);
		putname(filename);
		return (struct dentry *)ERR_PTR(-EINVAL);
	}
	inode_lock(path->dentry->d_inode);
	d = __lookup_hash(&last, path->dentry, 0);
	if (IS_ERR(d)) {
		inode_unlock(path->dentry->d_inode);
		path_put(path);
	}
	putname(filename);
	return d;
}

extern "C" int path_pts(struct path *path)
{
	struct dentry *child, *parent;
	struct qstr this_name;
	int ret;

	ret = path_parent_directory(path);
	if (ret)
		return ret;
	parent = path->dentry;
	this_name.name = (const unsigned char *)"pts";
	this_name.len = 3;
	child = d_hash_and_lookup(parent, &this_name);
	if (!child)
		return -ENOENT;
	path->dentry = child;
	dput(parent);
	follow_mount(path);
	return 0;
}

/* The checks every single-name lookup makes first. */
static int lookup_one_len_common(const char *name, struct dentry *base, int len, struct qstr *this_name)
{
	this_name->name = (const unsigned char *)name;
	this_name->len = len;
	this_name->hash = full_name_hash(base, name, len);
	if (!len)
		return -EACCES;
	if (unlikely(name[0] == '.')) {
		if (len < 2 || (len == 2 && name[1] == '.'))
			return -EACCES;
	}
	while (len--) {
		unsigned int c = *(const unsigned char *)name++;
		if (c == '/' || c == '\0')
			return -EACCES;
	}
	/* A file system with its own hash may rewrite the name. */
	if (base->d_flags & DF_OP_HASH) {
		int err = base->d_op->d_hash(base, this_name);
		if (err < 0)
			return err;
	}
	return inode_permission(base->d_inode, MASK_EXEC);
}

/* The common checks, for callers that hold base's lock: -errno or 0. */
static int lookup_one_len_locked(const char *name, struct dentry *base, int len, struct qstr *this_name)
{
	WARN_ON_ONCE(!rwsem_is_locked(&base->d_inode->i_rwsem));
	return lookup_one_len_common(name, base, len, this_name);
}

extern "C" struct dentry *try_lookup_one_len(const char *name, struct dentry *base, int len)
{
	struct qstr this_name;
	int err = lookup_one_len_locked(name, base, len, &this_name);

	if (err)
		return (struct dentry *)ERR_PTR(err);
	return lookup_dcache(&this_name, base, 0);
}
EXPORT_SYMBOL(try_lookup_one_len);

extern "C" struct dentry *lookup_one_len(const char *name, struct dentry *base, int len)
{
	struct dentry *dentry;
	struct qstr this_name;
	int err = lookup_one_len_locked(name, base, len, &this_name);

	if (err)
		return (struct dentry *)ERR_PTR(err);
	dentry = lookup_dcache(&this_name, base, 0);
	return dentry ? dentry : __lookup_slow(&this_name, base, 0);
}
EXPORT_SYMBOL(lookup_one_len);

extern "C" struct dentry *lookup_one_len_unlocked(const char *name, struct dentry *base, int len)
{
	struct qstr this_name;
	int err;
	struct dentry *ret;

	err = lookup_one_len_common(name, base, len, &this_name);
	if (err)
		return (struct dentry *)ERR_PTR(err);
	ret = lookup_dcache(&this_name, base, 0);
	if (!ret)
		ret = lookup_slow(&this_name, base, 0);
	return ret;
}
EXPORT_SYMBOL(lookup_one_len_unlocked);
