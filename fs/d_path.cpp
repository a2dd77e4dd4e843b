// SPDX-License-Identifier: GPL-2.0
/*
 * Names of paths and dentries, rebuilt on demand by walking up through
 * parents and across mount points, right to left into the caller's
 * buffer; and getcwd.
 */
#include <norva/path.h>
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/fs_struct.h>
#include <norva/namei.h>
#include <norva/open.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/sprintf.h>
#include <norva/uaccess.h>
#include <norva/errno.h>
#include <norva/export.h>
#include "mount.h"

static int prepend(char **buffer, int *buflen, const char *str, int namelen)
{
	*buflen -= namelen;
	if (*buflen < 0)
		return -ENAMETOOLONG;
	*buffer -= namelen;
	memcpy(*buffer, str, namelen);
	return 0;
}

/*
 * "/" and a name that a rename may change under us: pointer and length
 * are read once each, and the copy stops at a NUL.
 */
static int prepend_name(char **buffer, int *buflen, const struct qstr *name)
{
	const char *dname = (const char *)READ_ONCE(name->name);
	u32 dlen = READ_ONCE(name->len);
	char *p;

	*buflen -= dlen + 1;
	if (*buflen < 0)
		return -ENAMETOOLONG;
	p = *buffer -= dlen + 1;
	*p++ = '/';
	while (dlen--) {
		char c = *dname++;
		if (!c)
			break;
		*p++ = c;
	}
	return 0;
}

/*
 * Walk from path up to root. 0: reached root; 1: reached the global root
 * of a mounted tree; 2: reached the root of a mount in no namespace; 3: a
 * file-system root that is not its mount's root; or -ENAMETOOLONG.
 */
static int prepend_path_once(const struct path *path, const struct path *root, char **buffer,
			     int *buflen)
{
	struct dentry *dentry = path->dentry;
	struct vfsmount *vfsmnt = path->mnt;
	struct mount *mnt = real_mount(vfsmnt);
	char *bptr = *buffer;
	int blen = *buflen;
	int error = 0;

	while (dentry != root->dentry || vfsmnt != root->mnt) {
		struct dentry *parent;

		if (dentry == vfsmnt->mnt_root || IS_ROOT(dentry)) {
			struct mount *parent_mnt = READ_ONCE(mnt->mnt_parent);
			/* Escaped its mount: name nothing. */
			if (dentry != vfsmnt->mnt_root) {
				bptr = *buffer;
				blen = *buflen;
				error = 3;
				break;
			}
			if (mnt != parent_mnt) {
				dentry = READ_ONCE(mnt->mnt_mountpoint);
				mnt = parent_mnt;
				vfsmnt = &mnt->mnt;
				continue;
			}
			if (!error)
				error = is_mounted(vfsmnt) ? 1 : 2;
			break;
		}
		parent = dentry->d_parent;
		error = prepend_name(&bptr, &blen, &dentry->d_name);
		if (error)
			break;
		dentry = parent;
	}
	*buffer = bptr;
	*buflen = blen;
	return error;
}

static int prepend_path(const struct path *path, const struct path *root, char **buffer, int *buflen)
{
	char *bptr = *buffer;
	int blen = *buflen;
	unsigned m_seq, seq;
	int error;

	rcu_read_lock();
	m_seq = read_seqbegin(&mount_lock);
	seq = read_seqbegin(&rename_lock);
	error = prepend_path_once(path, root, &bptr, &blen);
	if (read_seqretry(&rename_lock, seq) || read_seqretry(&mount_lock, m_seq)) {
		/* A move or a mount change raced the walk: again, with both held. */
		bptr = *buffer;
		blen = *buflen;
		write_seqlock(&mount_lock);
		write_seqlock(&rename_lock);
		error = prepend_path_once(path, root, &bptr, &blen);
		write_sequnlock(&rename_lock);
		write_sequnlock(&mount_lock);
	}
	rcu_read_unlock();

	/* The root itself is named "/". */
	if (error >= 0 && bptr == *buffer) {
		if (--blen < 0)
			error = -ENAMETOOLONG;
		else
			*--bptr = '/';
	}
	*buffer = bptr;
	*buflen = blen;
	return error;
}

extern "C" char *__d_path(const struct path *path, const struct path *root, char *buf, int buflen)
{
	char *res = buf + buflen;
	int error;

	prepend(&res, &buflen, "\0", 1);
	error = prepend_path(path, root, &res, &buflen);
	if (error < 0)
		return (char *)ERR_PTR(error);
	if (error > 0)
		return nullptr;
	return res;
}

extern "C" char *d_absolute_path(const struct path *path, char *buf, int buflen)
{
	struct path root = {};
	char *res = buf + buflen;
	int error;

	prepend(&res, &buflen, "\0", 1);
	error = prepend_path(path, &root, &res, &buflen);
	if (error > 1)
		error = -EINVAL;
	if (error < 0)
		return (char *)ERR_PTR(error);
	return res;
}

/* " (deleted)" for an unlinked dentry. */
static int path_with_deleted(const struct path *path, const struct path *root, char **buf, int *buflen)
{
	prepend(buf, buflen, "\0", 1);
	if (d_unlinked(path->dentry)) {
		int error = prepend(buf, buflen, " (deleted)", 10);
		if (error)
			return error;
	}
	return prepend_path(path, root, buf, buflen);
}

extern "C" char *d_path(const struct path *path, char *buf, int buflen)
{
	char *res = buf + buflen;
	struct path root;
	int error;

	/*
	 * Pseudo dentries name themselves; a pseudo file system mounted by a
	 * user is named by its mount instead.
	 */
	if (path->dentry->d_op && path->dentry->d_op->d_dname &&
	    (!IS_ROOT(path->dentry) || path->dentry != path->mnt->mnt_root))
		return path->dentry->d_op->d_dname(path->dentry, buf, buflen);

	rcu_read_lock();
	get_fs_root_rcu(current->fs, &root);
	error = path_with_deleted(path, &root, &res, &buflen);
	rcu_read_unlock();

	if (error < 0)
		res = (char *)ERR_PTR(error);
	return res;
}
EXPORT_SYMBOL(d_path);

extern "C" char *dynamic_dname(struct dentry *dentry, char *buffer, int buflen, const char *fmt, ...)
{
	va_list args;
	char temp[64];
	int sz;

	va_start(args, fmt);
	sz = vsnprintf(temp, sizeof(temp), fmt, args) + 1;
	va_end(args);

	if (sz > (int)sizeof(temp) || sz > buflen)
		return (char *)ERR_PTR(-ENAMETOOLONG);

	buffer += buflen - sz;
	return (char *)memcpy(buffer, temp, sz);
}

extern "C" char *simple_dname(struct dentry *dentry, char *buffer, int buflen)
{
	char *end = buffer + buflen;

	if (prepend(&end, &buflen, " (deleted)", 11) ||
	    prepend(&end, &buflen, (const char *)dentry->d_name.name, dentry->d_name.len) ||
	    prepend(&end, &buflen, "/", 1))
		end = (char *)ERR_PTR(-ENAMETOOLONG);
	return end;
}

/* The walk within one file system, ignoring mounts. */
/* rename_lock is taken only for the second pass, and released at its end. */
static char *__dentry_path(struct dentry *d, char *buf, int buflen) __no_thread_safety_analysis
{
	struct dentry *dentry;
	char *end, *retval;
	int len, seq = 0;
	int error = 0;

	if (buflen < 2)
		goto Elong;

	rcu_read_lock();
restart:
	dentry = d;
	end = buf + buflen;
	len = buflen;
	prepend(&end, &len, "\0", 1);
	/* The root itself is named "/". */
	retval = end - 1;
	*retval = '/';
	if (!(seq & 1))
		seq = read_seqbegin(&rename_lock);
	else
		write_seqlock(&rename_lock);
	while (!IS_ROOT(dentry)) {
		struct dentry *parent = dentry->d_parent;

		error = prepend_name(&end, &len, &dentry->d_name);
		if (error)
			break;
		retval = end;
		dentry = parent;
	}
	if (!(seq & 1)) {
		if (read_seqretry(&rename_lock, seq)) {
			seq = 1;
			goto restart;
		}
	} else {
		write_sequnlock(&rename_lock);
	}
	rcu_read_unlock();
	if (error)
		goto Elong;
	return retval;
Elong:
	return (char *)ERR_PTR(-ENAMETOOLONG);
}

extern "C" char *dentry_path_raw(struct dentry *dentry, char *buf, int buflen)
{
	return __dentry_path(dentry, buf, buflen);
}
EXPORT_SYMBOL(dentry_path_raw);

extern "C" char *dentry_path(struct dentry *dentry, char *buf, int buflen)
{
	char *p = nullptr;
	char *retval;

	if (d_unlinked(dentry)) {
		p = buf + buflen;
		if (prepend(&p, &buflen, "//deleted", 10) != 0)
			goto Elong;
		/* The next NUL lands on the first "/" of "//deleted". */
		buflen++;
	}
	retval = __dentry_path(dentry, buf, buflen);
	if (!IS_ERR(retval) && p)
		*p = '/'; /* restore the "/" the NUL overwrote */
	return retval;
Elong:
	return (char *)ERR_PTR(-ENAMETOOLONG);
}

extern "C" long sys_getcwd(char __user *buf, unsigned long size)
{
	int error;
	struct path pwd, root;
	char *page = (char *)kmem_cache_alloc(names_cachep, GFP_KERNEL);

	if (!page)
		return -ENOMEM;

	rcu_read_lock();
	get_fs_root_and_pwd_rcu(current->fs, &root, &pwd);

	error = -ENOENT;
	if (!d_unlinked(pwd.dentry)) {
		unsigned long len;
		char *cwd = page + PATH_MAX;
		int buflen = PATH_MAX;

		prepend(&cwd, &buflen, "\0", 1);
		error = prepend_path(&pwd, &root, &cwd, &buflen);
		rcu_read_unlock();

		if (error < 0)
			goto out;

		/* Not below the root: say so. */
		if (error > 0) {
			error = prepend(&cwd, &buflen, "(unreachable)", 13);
			if (error)
				goto out;
		}

		error = -ERANGE;
		len = PATH_MAX + page - cwd;
		if (len <= size) {
			error = len;
			if (copy_to_user(buf, cwd, len))
				error = -EFAULT;
		}
	} else {
		rcu_read_unlock();
	}
out:
	kmem_cache_free(names_cachep, page);
	return error;
}
