// SPDX-License-Identifier: GPL-2.0
/*
 * Opening a name: the walk, then the last component of an open with
 * creation, exclusive creation, truncation, the protected-creation rule,
 * atomic opens, unnamed temporary files and path-only opens. Ends in
 * vfs_open or finish_open, which bind the file to its inode.
 */
#include <norva/fsnotify.h>
#include <norva/namei.h>
#include <norva/open.h>
#include <norva/fs.h>
#include <norva/security.h>
#include <norva/filelock.h>
#include <norva/file.h>
#include <norva/dcache.h>
#include <norva/mount.h>
#include <norva/fs_struct.h>
#include <norva/cred.h>
#include <norva/sched.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/bug.h>
#include "namei_internal.h"

int may_o_create(const struct path *dir, struct dentry *dentry, umode_t mode)
{
	struct user_namespace *s_user_ns = dir->dentry->d_sb->s_user_ns;

	if (!kuid_has_mapping(s_user_ns, current_fsuid()) || !kgid_has_mapping(s_user_ns, current_fsgid()))
		return -EOVERFLOW;
	return inode_permission(dir->dentry->d_inode, MASK_WRITE | MASK_EXEC);
}

/* An access mode of 3 (ioctl only) reaches the file system as read-write. */
static inline int open_to_namei_flags(int flag)
{
	if ((flag & O_ACCMODE) == 3)
		flag--;
	return flag;
}

/* The file system opens (and maybe creates) in one step. */
static int atomic_open(struct nameidata *nd, struct dentry *dentry, struct path *path, struct file *file,
		       const struct open_flags *op, int open_flag, umode_t mode)
{
	struct dentry *const DENTRY_NOT_SET = (struct dentry *)-1UL;
	struct inode *dir = nd->path.dentry->d_inode;
	int error;

	if (!(~open_flag & (O_EXCL | O_CREAT))) /* both O_EXCL and O_CREAT */
		open_flag &= ~O_TRUNC;
	if (nd->flags & LK_DIRECTORY)
		open_flag |= O_DIRECTORY;

	file->f_path.dentry = DENTRY_NOT_SET;
	file->f_path.mnt = nd->path.mnt;
	error = dir->i_op->atomic_open(dir, dentry, file, open_to_namei_flags(open_flag), mode);
	d_lookup_done(dentry);
	if (!error) {
		if (file->f_mode & FM_OPENED) {
			int acc_mode = op->acc_mode;
			if (file->f_mode & FM_CREATED) {
				WARN_ON(!(open_flag & O_CREAT));
				acc_mode = 0;
			}
			error = may_open(&file->f_path, acc_mode, open_flag);
			if (WARN_ON(error > 0))
				error = -EINVAL;
		} else if (WARN_ON(file->f_path.dentry == DENTRY_NOT_SET)) {
			error = -EIO;
		} else {
			if (file->f_path.dentry) {
				dput(dentry);
				dentry = file->f_path.dentry;
			}
			if (unlikely(d_is_negative(dentry))) {
				error = -ENOENT;
			} else {
				path->dentry = dentry;
				path->mnt = nd->path.mnt;
				return 0;
			}
		}
	}
	dput(dentry);
	return error;
}

/* Find or create the last component, under the directory lock. */
static int lookup_open(struct nameidata *nd, struct path *path, struct file *file,
		       const struct open_flags *op, bool got_write)
{
	struct dentry *dir = nd->path.dentry;
	struct inode *dir_inode = dir->d_inode;
	int open_flag = op->open_flag;
	struct dentry *dentry;
	int error, create_error = 0;
	umode_t mode = op->mode;
	DECLARE_WAIT_QUEUE_HEAD(wq);

	if (unlikely(IS_DEADDIR(dir_inode)))
		return -ENOENT;

	file->f_mode &= ~FM_CREATED;
	dentry = d_lookup(dir, &nd->last);
	for (;;) {
		if (!dentry) {
			dentry = d_alloc_parallel(dir, &nd->last, &wq);
			if (IS_ERR(dentry))
				return PTR_ERR(dentry);
		}
		if (d_in_lookup(dentry))
			break;

		error = d_revalidate(dentry, nd->flags);
		if (likely(error > 0))
			break;
		if (error)
			goto out_dput;
		d_invalidate(dentry);
		dput(dentry);
		dentry = nullptr;
	}
	if (dentry->d_inode) {
		/* Cached positive dentry: will open in the ordinary path. */
		goto out_no_open;
	}

	/*
	 * Whether creating needs write access is known only after the lookup:
	 * an O_CREAT open of an existing file succeeds without it. So a
	 * refused creation only clears O_CREAT and keeps its error, which
	 * wins if the name turns out not to exist.
	 */
	if (open_flag & O_CREAT) {
		if (!(dir->d_inode->i_sb->s_flags & SB_POSIXACL))
			mode &= ~current_umask();
		if (unlikely(!got_write)) {
			create_error = -EROFS;
			open_flag &= ~O_CREAT;
			if (open_flag & (O_EXCL | O_TRUNC))
				goto no_open;
			/* No side effects, safe to clear O_CREAT. */
		} else {
			create_error = may_o_create(&nd->path, dentry, mode);
			if (create_error) {
				open_flag &= ~O_CREAT;
				if (open_flag & O_EXCL)
					goto no_open;
			}
		}
	} else if ((open_flag & (O_TRUNC | O_WRONLY | O_RDWR)) && unlikely(!got_write)) {
		/* No O_CREAT and write access needed without it: the ordinary path decides. */
		goto no_open;
	}

	if (dir_inode->i_op->atomic_open) {
		error = atomic_open(nd, dentry, path, file, op, open_flag, mode);
		if (unlikely(error == -ENOENT) && create_error)
			error = create_error;
		return error;
	}

no_open:
	if (d_in_lookup(dentry)) {
		struct dentry *res = dir_inode->i_op->lookup(dir_inode, dentry, nd->flags);
		d_lookup_done(dentry);
		if (unlikely(res)) {
			if (IS_ERR(res)) {
				error = PTR_ERR(res);
				goto out_dput;
			}
			dput(dentry);
			dentry = res;
		}
	}

	/* Negative dentry, just create the file. */
	if (!dentry->d_inode && (open_flag & O_CREAT)) {
		file->f_mode |= FM_CREATED;
		if (!dir_inode->i_op->create) {
			error = -EACCES;
			goto out_dput;
		}
		error = dir_inode->i_op->create(dir_inode, dentry, mode, open_flag & O_EXCL);
		if (error)
			goto out_dput;
		fsnotify_create(dir_inode, dentry);
	}
	if (unlikely(create_error) && !dentry->d_inode) {
		error = create_error;
		goto out_dput;
	}
out_no_open:
	path->dentry = dentry;
	path->mnt = nd->path.mnt;
	return 0;

out_dput:
	dput(dentry);
	return error;
}

/*
 * Truncation at open: the file is already open. A mandatory lock on it
 * refuses; the size goes to 0 through the attribute-change path.
 */
static int handle_truncate(struct file *filp)
{
	const struct path *path = &filp->f_path;
	struct inode *inode = path->dentry->d_inode;
	int error = get_write_access(inode);

	if (error)
		return error;
	if (mandatory_lock(inode))
		error = locks_mandatory_locked(filp);
	if (!error)
		error = security_path_truncate(path);
	if (!error)
		error = do_truncate(path->dentry, 0, IAV_MTIME | IAV_CTIME | IAV_OPEN, filp);
	put_write_access(inode);
	return error;
}

/* The last component of an open. 1: a link was pushed and must be followed. */
/* The directory lock is exclusive for O_CREAT and shared otherwise, taken and released in one place. */
static int do_last(struct nameidata *nd, struct file *file, const struct open_flags *op)
	__no_thread_safety_analysis
{
	struct dentry *dir = nd->path.dentry;
	kuid_t dir_uid = dir->d_inode->i_uid;
	umode_t dir_mode = dir->d_inode->i_mode;
	int open_flag = op->open_flag;
	bool will_truncate = (open_flag & O_TRUNC) != 0;
	bool got_write = false;
	int acc_mode = op->acc_mode;
	unsigned seq;
	struct inode *inode;
	struct path path;
	int error;

	nd->flags &= ~LK_PARENT;
	nd->flags |= op->intent;

	if (nd->last_type != LAST_NORM) {
		error = handle_dots(nd, nd->last_type);
		if (unlikely(error))
			return error;
		goto finish_open;
	}

	if (!(open_flag & O_CREAT)) {
		if (last_has_trailing_slash(nd))
			nd->flags |= LK_FOLLOW | LK_DIRECTORY;
		error = lookup_fast(nd, &path, &inode, &seq);
		if (likely(error > 0))
			goto finish_lookup;
		if (error < 0)
			return error;
		BUG_ON(nd->inode != dir->d_inode);
	} else {
		/* Create: the dentry must be looked up under the lock. */
		error = complete_walk(nd);
		if (error)
			return error;
		/* A trailing slash: O_CREAT makes no directories. */
		if (unlikely(last_has_trailing_slash(nd)))
			return -EISDIR;
	}

	if (open_flag & (O_CREAT | O_TRUNC | O_WRONLY | O_RDWR)) {
		error = mnt_want_write(nd->path.mnt);
		if (!error)
			got_write = true;
		/* The lookup decides which error wins. */
	}
	if (open_flag & O_CREAT)
		inode_lock(dir->d_inode);
	else
		inode_lock_shared(dir->d_inode);
	error = lookup_open(nd, &path, file, op, got_write);
	if (open_flag & O_CREAT)
		inode_unlock(dir->d_inode);
	else
		inode_unlock_shared(dir->d_inode);

	if (error)
		goto out;

	if (file->f_mode & FM_OPENED) {
		if ((file->f_mode & FM_CREATED) || !S_ISREG(file_inode(file)->i_mode))
			will_truncate = false;
		goto opened;
	}

	if (file->f_mode & FM_CREATED) {
		/* Don't check for write permission, don't truncate. */
		open_flag &= ~O_TRUNC;
		will_truncate = false;
		acc_mode = 0;
		path_to_nameidata(&path, nd);
		goto finish_open_created;
	}

	/* Mount crossing and links: write access is taken again where needed. */
	if (got_write) {
		mnt_drop_write(nd->path.mnt);
		got_write = false;
	}

	error = follow_managed(&path, nd);
	if (unlikely(error < 0))
		return error;

	if (unlikely(d_is_negative(path.dentry))) {
		path_to_nameidata(&path, nd);
		return -ENOENT;
	}

	/* An existing name with O_EXCL: a dangling link is not followed either. */
	if (unlikely((open_flag & (O_EXCL | O_CREAT)) == (O_EXCL | O_CREAT))) {
		path_to_nameidata(&path, nd);
		return -EEXIST;
	}

	seq = 0;
	inode = d_backing_inode(path.dentry);
finish_lookup:
	error = step_into(nd, &path, 0, inode, seq);
	if (unlikely(error))
		return error;
finish_open:
	error = complete_walk(nd);
	if (error)
		return error;
	error = -EISDIR;
	if ((open_flag & O_CREAT) && d_is_dir(nd->path.dentry))
		goto out;
	if (open_flag & O_CREAT) {
		error = may_create_in_sticky(dir_mode, dir_uid, d_backing_inode(nd->path.dentry));
		if (unlikely(error))
			goto out;
	}
	error = -ENOTDIR;
	if ((nd->flags & LK_DIRECTORY) && !d_can_lookup(nd->path.dentry))
		goto out;
	if (!d_is_reg(nd->path.dentry))
		will_truncate = false;

	if (will_truncate) {
		error = mnt_want_write(nd->path.mnt);
		if (error)
			goto out;
		got_write = true;
	}
finish_open_created:
	error = may_open(&nd->path, acc_mode, open_flag);
	if (error)
		goto out;
	BUG_ON(file->f_mode & FM_OPENED);
	error = vfs_open(&nd->path, file);
	if (error)
		goto out;
opened:
	if (!error && will_truncate)
		error = handle_truncate(file);
out:
	if (unlikely(error > 0)) {
		WARN_ON(1);
		error = -EINVAL;
	}
	if (got_write)
		mnt_drop_write(nd->path.mnt);
	return error;
}

extern "C" struct dentry *vfs_tmpfile(struct dentry *dentry, umode_t mode, int open_flag)
{
	struct dentry *child = nullptr;
	struct inode *dir = dentry->d_inode;
	struct inode *inode;
	int error;
	struct qstr slash_name;

	slash_name.hash_len = hashlen_create(0, 1);
	slash_name.name = (const unsigned char *)"/";
	error = inode_permission(dir, MASK_WRITE | MASK_EXEC);
	if (error)
		goto out_err;
	error = -EOPNOTSUPP;
	if (!dir->i_op->tmpfile)
		goto out_err;
	error = -ENOMEM;
	child = d_alloc(dentry, &slash_name);
	if (unlikely(!child))
		goto out_err;
	error = dir->i_op->tmpfile(dir, child, mode);
	if (error)
		goto out_err;
	error = -ENOENT;
	inode = child->d_inode;
	if (unlikely(!inode))
		goto out_err;
	if (!(open_flag & O_EXCL)) {
		spin_lock(&inode->i_lock);
		inode->i_state |= INODE_LINKABLE;
		spin_unlock(&inode->i_lock);
	}
	return child;

out_err:
	dput(child);
	return (struct dentry *)ERR_PTR(error);
}
EXPORT_SYMBOL(vfs_tmpfile);

static int do_tmpfile(struct nameidata *nd, unsigned flags, const struct open_flags *op, struct file *file)
{
	struct dentry *child;
	struct path path;
	int error = path_lookupat(nd, flags | LK_DIRECTORY, &path);

	if (unlikely(error))
		return error;
	error = mnt_want_write(path.mnt);
	if (unlikely(error))
		goto out;
	child = vfs_tmpfile(path.dentry, op->mode, op->open_flag);
	error = PTR_ERR(child);
	if (IS_ERR(child))
		goto out2;
	dput(path.dentry);
	path.dentry = child;
	/* The inode is new: no access check. */
	error = may_open(&path, 0, op->open_flag);
	if (error)
		goto out2;
	file->f_path.mnt = path.mnt;
	error = finish_open(file, child, nullptr);
out2:
	mnt_drop_write(path.mnt);
out:
	path_put(&path);
	return error;
}

static int do_o_path(struct nameidata *nd, unsigned flags, struct file *file)
{
	struct path path;
	int error = path_lookupat(nd, flags, &path);

	if (!error) {
		error = vfs_open(&path, file);
		path_put(&path);
	}
	return error;
}

static struct file *path_openat(struct nameidata *nd, const struct open_flags *op, unsigned flags)
{
	struct file *file;
	int error;

	file = alloc_empty_file(op->open_flag, current_cred());
	if (IS_ERR(file))
		return file;

	if (unlikely(file->f_flags & __O_TMPFILE)) {
		error = do_tmpfile(nd, flags, op, file);
	} else if (unlikely(file->f_flags & O_PATH)) {
		error = do_o_path(nd, flags, file);
	} else {
		const char *s = path_init(nd, flags);
		while (!(error = link_path_walk(s, nd)) && (error = do_last(nd, file, op)) > 0) {
			/* A link's body is walked as a plain lookup. */
			nd->flags &= ~(LK_OPEN | LK_CREATE | LK_EXCL);
			s = trailing_symlink(nd);
		}
		terminate_walk(nd);
	}
	if (likely(!error)) {
		if (likely(file->f_mode & FM_OPENED))
			return file;
		WARN_ON(1);
		error = -EINVAL;
	}
	fput(file);
	if (error == -EOPENSTALE) {
		if (flags & LK_RCU)
			error = -ECHILD;
		else
			error = -ESTALE;
	}
	return (struct file *)ERR_PTR(error);
}

extern "C" struct file *do_filp_open(int dfd, struct filename *pathname, const struct open_flags *op)
{
	struct nameidata nd;
	int flags = op->lookup_flags;
	struct file *filp;

	set_nameidata(&nd, dfd, pathname);
	filp = path_openat(&nd, op, flags | LK_RCU);
	if (unlikely(filp == ERR_PTR(-ECHILD)))
		filp = path_openat(&nd, op, flags);
	if (unlikely(filp == ERR_PTR(-ESTALE)))
		filp = path_openat(&nd, op, flags | LK_REVAL);
	restore_nameidata();
	return filp;
}

extern "C" struct file *do_file_open_root(struct dentry *dentry, struct vfsmount *mnt, const char *name,
					  const struct open_flags *op)
{
	struct nameidata nd;
	struct file *file;
	struct filename *filename;
	int flags = op->lookup_flags | LK_ROOT;

	nd.root.mnt = mnt;
	nd.root.dentry = dentry;

	if (d_is_symlink(dentry) && op->intent & LK_OPEN)
		return (struct file *)ERR_PTR(-ELOOP);

	filename = getname_kernel(name);
	if (IS_ERR(filename))
		return (struct file *)filename;

	set_nameidata(&nd, -1, filename);
	file = path_openat(&nd, op, flags | LK_RCU);
	if (unlikely(file == ERR_PTR(-ECHILD)))
		file = path_openat(&nd, op, flags);
	if (unlikely(file == ERR_PTR(-ESTALE)))
		file = path_openat(&nd, op, flags | LK_REVAL);
	restore_nameidata();
	putname(filename);
	return file;
}
