// SPDX-License-Identifier: GPL-2.0
/*
 * File-system statistics: the super block's statfs with the mount's
 * flags added, fitted into the 32-bit statfs record (or refused with
 * EOVERFLOW) or copied whole into statfs64; ustat by device number.
 */
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/kdev_t.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/security.h>
#include <norva/statfs.h>
#include <norva/string.h>
#include <norva/syscalls.h>
#include <norva/uaccess.h>
#include <uapi/norva/statfs.h>
#include "namei_internal.h"

static int flags_by_mnt(int mnt_flags)
{
	int flags = 0;

	if (mnt_flags & MNT_READONLY)
		flags |= ST_RDONLY;
	if (mnt_flags & MNT_NOSUID)
		flags |= ST_NOSUID;
	if (mnt_flags & MNT_NODEV)
		flags |= ST_NODEV;
	if (mnt_flags & MNT_NOEXEC)
		flags |= ST_NOEXEC;
	if (mnt_flags & MNT_NOATIME)
		flags |= ST_NOATIME;
	if (mnt_flags & MNT_NODIRATIME)
		flags |= ST_NODIRATIME;
	if (mnt_flags & MNT_RELATIME)
		flags |= ST_RELATIME;
	return flags;
}

static int flags_by_sb(unsigned long s_flags)
{
	int flags = 0;

	if (s_flags & SB_SYNCHRONOUS)
		flags |= ST_SYNCHRONOUS;
	if (s_flags & SB_MANDLOCK)
		flags |= ST_MANDLOCK;
	if (s_flags & SB_RDONLY)
		flags |= ST_RDONLY;
	return flags;
}

static int calculate_f_flags(struct vfsmount *mnt)
{
	return ST_VALID | flags_by_mnt(mnt->mnt_flags) | flags_by_sb(mnt->mnt_sb->s_flags);
}

extern "C" int statfs_by_dentry(struct dentry *dentry, struct kstatfs *buf)
{
	int retval;

	if (!dentry->d_sb->s_op->statfs)
		return -ENOSYS;
	memset(buf, 0, sizeof(*buf));
	retval = security_sb_statfs(dentry);
	if (retval)
		return retval;
	retval = dentry->d_sb->s_op->statfs(dentry, buf);
	if (retval == 0 && buf->f_frsize == 0)
		buf->f_frsize = buf->f_bsize;
	return retval;
}

extern "C" int vfs_statfs(const struct path *path, struct kstatfs *buf)
{
	int error = statfs_by_dentry(path->dentry, buf);

	if (!error)
		buf->f_flags = calculate_f_flags(path->mnt);
	return error;
}
EXPORT_SYMBOL(vfs_statfs);

extern "C" int user_statfs(const char __user *pathname, struct kstatfs *st)
{
	struct path path;
	unsigned int lookup_flags = LK_FOLLOW | LK_AUTOMOUNT;
	int error;

retry:
	error = user_path_at(AT_FDCWD, pathname, lookup_flags, &path);
	if (!error) {
		error = vfs_statfs(&path, st);
		path_put(&path);
		if (retry_estale(error, lookup_flags)) {
			lookup_flags |= LK_REVAL;
			goto retry;
		}
	}
	return error;
}

/* Descriptors opened only for the path are accepted. */
extern "C" int fd_statfs(int fd, struct kstatfs *st)
{
	struct fd f = fdget_raw(fd);
	int error = -EBADF;

	if (f.file) {
		error = vfs_statfs(&f.file->f_path, st);
		fdput(f);
	}
	return error;
}

static int do_statfs_native(struct kstatfs *st, struct statfs __user *p)
{
	struct statfs buf;

	/* A count that does not fit 32 bits is refused, not cut. */
	if ((st->f_blocks | st->f_bfree | st->f_bavail) & 0xFFFFFFFF00000000ULL)
		return -EOVERFLOW;
	if (st->f_bsize < 0 || st->f_frsize < 0)
		return -EOVERFLOW;
	/* All ones means unknown and passes as 0xFFFFFFFF. */
	if (st->f_files != ~0ULL && (st->f_files & 0xFFFFFFFF00000000ULL))
		return -EOVERFLOW;
	if (st->f_ffree != ~0ULL && (st->f_ffree & 0xFFFFFFFF00000000ULL))
		return -EOVERFLOW;

	memset(&buf, 0, sizeof(buf));
	buf.f_type = st->f_type;
	buf.f_bsize = st->f_bsize;
	buf.f_blocks = (u32)st->f_blocks;
	buf.f_bfree = (u32)st->f_bfree;
	buf.f_bavail = (u32)st->f_bavail;
	buf.f_files = (u32)st->f_files;
	buf.f_ffree = (u32)st->f_ffree;
	buf.f_fsid.val[0] = st->f_fsid.val[0];
	buf.f_fsid.val[1] = st->f_fsid.val[1];
	buf.f_namelen = st->f_namelen;
	buf.f_frsize = st->f_frsize;
	buf.f_flags = st->f_flags;
	if (copy_to_user(p, &buf, sizeof(buf)))
		return -EFAULT;
	return 0;
}

static int do_statfs64(struct kstatfs *st, struct statfs64 __user *p)
{
	struct statfs64 buf;

	memset(&buf, 0, sizeof(buf));
	buf.f_type = st->f_type;
	buf.f_bsize = st->f_bsize;
	buf.f_blocks = st->f_blocks;
	buf.f_bfree = st->f_bfree;
	buf.f_bavail = st->f_bavail;
	buf.f_files = st->f_files;
	buf.f_ffree = st->f_ffree;
	buf.f_fsid.val[0] = st->f_fsid.val[0];
	buf.f_fsid.val[1] = st->f_fsid.val[1];
	buf.f_namelen = st->f_namelen;
	buf.f_frsize = st->f_frsize;
	buf.f_flags = st->f_flags;
	if (copy_to_user(p, &buf, sizeof(buf)))
		return -EFAULT;
	return 0;
}

extern "C" long sys_statfs(const char __user *pathname, struct statfs __user *buf)
{
	struct kstatfs st;
	int error = user_statfs(pathname, &st);

	return error ? error : do_statfs_native(&st, buf);
}

/* The entry wrapper has already turned a size of 88 into 84. */
extern "C" long sys_statfs64(const char __user *pathname, size_t sz, struct statfs64 __user *buf)
{
	struct kstatfs st;
	int error;

	if (sz != sizeof(*buf))
		return -EINVAL;
	error = user_statfs(pathname, &st);
	return error ? error : do_statfs64(&st, buf);
}

extern "C" long sys_fstatfs(unsigned int fd, struct statfs __user *buf)
{
	struct kstatfs st;
	int error = fd_statfs((int)fd, &st);

	return error ? error : do_statfs_native(&st, buf);
}

extern "C" long sys_fstatfs64(unsigned int fd, size_t sz, struct statfs64 __user *buf)
{
	struct kstatfs st;
	int error;

	if (sz != sizeof(*buf))
		return -EINVAL;
	error = fd_statfs((int)fd, &st);
	return error ? error : do_statfs64(&st, buf);
}

extern "C" long sys_ustat(unsigned int dev, struct ustat __user *ubuf)
{
	struct super_block *s = user_get_super(new_decode_dev(dev));
	struct ustat tmp;
	struct kstatfs sbuf;
	int err;

	if (!s)
		return -EINVAL;
	err = statfs_by_dentry(s->s_root, &sbuf);
	drop_super(s);
	if (err)
		return err;

	memset(&tmp, 0, sizeof(tmp));
	tmp.f_tfree = (int)sbuf.f_bfree;
	tmp.f_tinode = (unsigned long)sbuf.f_ffree;
	return copy_to_user(ubuf, &tmp, sizeof(tmp)) ? -EFAULT : 0;
}
