// SPDX-License-Identifier: GPL-2.0
/*
 * Reporting attributes: kstat filled from an inode or by the file
 * system's getattr, converted into the three user layouts (stat, stat64,
 * statx); readlink; the byte accounting of i_blocks and i_bytes.
 */
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/delayed_call.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/kdev_t.h>
#include <norva/libfs.h>
#include <norva/namei.h>
#include <norva/security.h>
#include <norva/stat.h>
#include <norva/string.h>
#include <norva/syscalls.h>
#include <norva/uaccess.h>
#include <norva/user_namespace.h>
#include <asm/page.h>
#include <uapi/norva/stat.h>
#include "namei_internal.h"

extern "C" void generic_fillattr(struct inode *inode, struct kstat *stat)
{
	stat->dev = inode->i_sb->s_dev;
	stat->ino = inode->i_ino;
	stat->mode = inode->i_mode;
	stat->nlink = inode->i_nlink;
	stat->uid = inode->i_uid;
	stat->gid = inode->i_gid;
	stat->rdev = inode->i_rdev;
	stat->size = i_size_read(inode);
	stat->atime = inode->i_atime;
	stat->mtime = inode->i_mtime;
	stat->ctime = inode->i_ctime;
	stat->blksize = 1U << inode->i_blkbits;
	stat->blocks = inode->i_blocks;

	if (inode->i_sb->s_flags & (SB_RDONLY | SB_NOATIME))
		stat->result_mask &= ~SXM_ATIME;
	if (inode->i_flags & IFLAG_AUTOMOUNT)
		stat->attributes |= SXA_AUTOMOUNT;
}
EXPORT_SYMBOL(generic_fillattr);

/* The getattr of in-memory file systems: the blocks are the cached pages. */
extern "C" int simple_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
			      unsigned int query_flags)
{
	struct inode *inode = path->dentry->d_inode;

	generic_fillattr(inode, stat);
	stat->blocks = (u64)inode->i_mapping->nrpages << (PAGE_SHIFT - 9);
	return 0;
}
EXPORT_SYMBOL(simple_getattr);

extern "C" int vfs_getattr_nosec(const struct path *path, struct kstat *stat, u32 request_mask,
				 unsigned int query_flags)
{
	struct inode *inode = path->dentry->d_inode;

	memset(stat, 0, sizeof(*stat));
	stat->result_mask |= SXM_BASIC_STATS;
	request_mask &= SXM_ALL;
	query_flags &= ATF_STATX_SYNC_TYPE;
	if (inode->i_op->getattr)
		return inode->i_op->getattr(path, stat, request_mask, query_flags);
	generic_fillattr(inode, stat);
	return 0;
}
EXPORT_SYMBOL(vfs_getattr_nosec);

extern "C" int vfs_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
			   unsigned int query_flags)
{
	int retval = security_inode_getattr(path);

	if (retval)
		return retval;
	return vfs_getattr_nosec(path, stat, request_mask, query_flags);
}
EXPORT_SYMBOL(vfs_getattr);

extern "C" int vfs_statx_fd(unsigned int fd, struct kstat *stat, u32 request_mask, unsigned int query_flags)
{
	struct fd f;
	int error = -EBADF;

	if (query_flags & ~ATF_STATX_SYNC_TYPE)
		return -EINVAL;
	f = fdget_raw(fd);
	if (f.file) {
		error = vfs_getattr(&f.file->f_path, stat, request_mask, query_flags);
		fdput(f);
	}
	return error;
}
EXPORT_SYMBOL(vfs_statx_fd);

extern "C" int vfs_statx(int dfd, const char __user *filename, int flags, struct kstat *stat,
			 u32 request_mask)
{
	struct path path;
	unsigned int lookup_flags = 0;
	int error;

	if (flags & ~(AT_SYMLINK_NOFOLLOW | ATF_NO_AUTOMOUNT | ATF_EMPTY_PATH | ATF_STATX_SYNC_TYPE))
		return -EINVAL;
	if (!(flags & AT_SYMLINK_NOFOLLOW))
		lookup_flags |= LK_FOLLOW;
	if (!(flags & ATF_NO_AUTOMOUNT))
		lookup_flags |= LK_AUTOMOUNT;
	if (flags & ATF_EMPTY_PATH)
		lookup_flags |= LK_EMPTY;
retry:
	error = user_path_at(dfd, filename, lookup_flags, &path);
	if (error)
		return error;
	error = vfs_getattr(&path, stat, request_mask, flags);
	path_put(&path);
	if (retry_estale(error, lookup_flags)) {
		lookup_flags |= LK_REVAL;
		goto retry;
	}
	return error;
}
EXPORT_SYMBOL(vfs_statx);

/* ---- User layouts ---- */

static int copy_record(void __user *to, const void *from, unsigned long n)
{
	if (!access_ok(to, n) || copy_to_user(to, from, n))
		return -EFAULT;
	return 0;
}

static unsigned short high2lowuid(uid_t uid) { return uid > 65535 ? (unsigned short)overflowuid : uid; }
static unsigned short high2lowgid(gid_t gid) { return gid > 65535 ? (unsigned short)overflowgid : gid; }

static int cp_new_stat(const struct kstat *stat, struct stat __user *statbuf)
{
	struct stat tmp;

	if (stat->size > MAX_NON_LFS)
		return -EOVERFLOW;
	if (stat->ino > 0xFFFFFFFFULL)
		return -EOVERFLOW;
	if (stat->nlink > 0xFFFF)
		return -EOVERFLOW;

	memset(&tmp, 0, sizeof(tmp));
	tmp.st_dev = new_encode_dev(stat->dev);
	tmp.st_ino = (unsigned long)stat->ino;
	tmp.st_mode = stat->mode;
	tmp.st_nlink = (unsigned short)stat->nlink;
	tmp.st_uid = high2lowuid(from_kuid_munged(current_user_ns(), stat->uid));
	tmp.st_gid = high2lowgid(from_kgid_munged(current_user_ns(), stat->gid));
	tmp.st_rdev = new_encode_dev(stat->rdev);
	tmp.st_size = (unsigned long)stat->size;
	tmp.st_blksize = stat->blksize;
	tmp.st_blocks = (unsigned long)stat->blocks;
	tmp.st_atime = (unsigned long)stat->atime.tv_sec;
	tmp.st_atime_nsec = stat->atime.tv_nsec;
	tmp.st_mtime = (unsigned long)stat->mtime.tv_sec;
	tmp.st_mtime_nsec = stat->mtime.tv_nsec;
	tmp.st_ctime = (unsigned long)stat->ctime.tv_sec;
	tmp.st_ctime_nsec = stat->ctime.tv_nsec;
	return copy_record(statbuf, &tmp, sizeof(tmp));
}

static int cp_new_stat64(const struct kstat *stat, struct stat64 __user *statbuf)
{
	struct stat64 tmp;

	memset(&tmp, 0, sizeof(tmp));
	tmp.st_dev = new_encode_dev(stat->dev);
	tmp.__st_ino = (unsigned long)stat->ino;
	tmp.st_ino = stat->ino;
	tmp.st_mode = stat->mode;
	tmp.st_nlink = stat->nlink;
	tmp.st_uid = from_kuid_munged(current_user_ns(), stat->uid);
	tmp.st_gid = from_kgid_munged(current_user_ns(), stat->gid);
	tmp.st_rdev = new_encode_dev(stat->rdev);
	tmp.st_size = stat->size;
	tmp.st_blksize = stat->blksize;
	tmp.st_blocks = stat->blocks;
	tmp.st_atime = (unsigned long)stat->atime.tv_sec;
	tmp.st_atime_nsec = stat->atime.tv_nsec;
	tmp.st_mtime = (unsigned long)stat->mtime.tv_sec;
	tmp.st_mtime_nsec = stat->mtime.tv_nsec;
	tmp.st_ctime = (unsigned long)stat->ctime.tv_sec;
	tmp.st_ctime_nsec = stat->ctime.tv_nsec;
	return copy_record(statbuf, &tmp, sizeof(tmp));
}

static void cp_timestamp(struct statx_timestamp *to, const struct timespec64 *from)
{
	to->tv_sec = from->tv_sec;
	to->tv_nsec = (u32)from->tv_nsec;
}

static int cp_statx(const struct kstat *stat, struct statx __user *buffer)
{
	struct statx tmp;

	memset(&tmp, 0, sizeof(tmp));
	tmp.stx_mask = stat->result_mask;
	tmp.stx_blksize = stat->blksize;
	tmp.stx_attributes = stat->attributes;
	tmp.stx_nlink = stat->nlink;
	tmp.stx_uid = from_kuid_munged(current_user_ns(), stat->uid);
	tmp.stx_gid = from_kgid_munged(current_user_ns(), stat->gid);
	tmp.stx_mode = stat->mode;
	tmp.stx_ino = stat->ino;
	tmp.stx_size = stat->size;
	tmp.stx_blocks = stat->blocks;
	tmp.stx_attributes_mask = stat->attributes_mask;
	cp_timestamp(&tmp.stx_atime, &stat->atime);
	cp_timestamp(&tmp.stx_btime, &stat->btime);
	cp_timestamp(&tmp.stx_ctime, &stat->ctime);
	cp_timestamp(&tmp.stx_mtime, &stat->mtime);
	tmp.stx_rdev_major = MAJOR(stat->rdev);
	tmp.stx_rdev_minor = MINOR(stat->rdev);
	tmp.stx_dev_major = MAJOR(stat->dev);
	tmp.stx_dev_minor = MINOR(stat->dev);
	return copy_record(buffer, &tmp, sizeof(tmp));
}

/* ---- System calls ---- */

template <typename Rec>
static long stat_path(int dfd, const char __user *filename, int flags, Rec __user *statbuf,
		      int (*cp)(const struct kstat *, Rec __user *))
{
	struct kstat stat;
	int error = vfs_statx(dfd, filename, flags | ATF_NO_AUTOMOUNT, &stat, SXM_BASIC_STATS);

	return error ? error : cp(&stat, statbuf);
}

template <typename Rec>
static long stat_fd(unsigned int fd, Rec __user *statbuf, int (*cp)(const struct kstat *, Rec __user *))
{
	struct kstat stat;
	int error = vfs_statx_fd(fd, &stat, SXM_BASIC_STATS, 0);

	return error ? error : cp(&stat, statbuf);
}

extern "C" long sys_newstat(const char __user *filename, struct stat __user *statbuf)
{
	return stat_path(AT_FDCWD, filename, 0, statbuf, cp_new_stat);
}

extern "C" long sys_newlstat(const char __user *filename, struct stat __user *statbuf)
{
	return stat_path(AT_FDCWD, filename, AT_SYMLINK_NOFOLLOW, statbuf, cp_new_stat);
}

extern "C" long sys_newfstat(unsigned int fd, struct stat __user *statbuf)
{
	return stat_fd(fd, statbuf, cp_new_stat);
}

extern "C" long sys_stat64(const char __user *filename, struct stat64 __user *statbuf)
{
	return stat_path(AT_FDCWD, filename, 0, statbuf, cp_new_stat64);
}

extern "C" long sys_lstat64(const char __user *filename, struct stat64 __user *statbuf)
{
	return stat_path(AT_FDCWD, filename, AT_SYMLINK_NOFOLLOW, statbuf, cp_new_stat64);
}

extern "C" long sys_fstat64(unsigned long fd, struct stat64 __user *statbuf)
{
	return stat_fd((unsigned int)fd, statbuf, cp_new_stat64);
}

extern "C" long sys_fstatat64(int dfd, const char __user *filename, struct stat64 __user *statbuf, int flag)
{
	return stat_path(dfd, filename, flag, statbuf, cp_new_stat64);
}

extern "C" long sys_statx(int dfd, const char __user *filename, unsigned int flags, unsigned int mask,
			  struct statx __user *buffer)
{
	struct kstat stat;
	int error;

	if (mask & SXM_RESERVED)
		return -EINVAL;
	if ((flags & ATF_STATX_SYNC_TYPE) == ATF_STATX_SYNC_TYPE)
		return -EINVAL;
	error = vfs_statx(dfd, filename, (int)flags, &stat, mask);
	return error ? error : cp_statx(&stat, buffer);
}

/* ---- Link bodies ---- */

extern "C" int readlink_copy(char __user *buffer, int buflen, const char *link)
{
	int len = PTR_ERR(link);

	if (IS_ERR(link))
		return len;
	len = (int)strlen(link);
	if ((unsigned int)len > (unsigned int)buflen)
		len = buflen;
	if (copy_to_user(buffer, link, len))
		len = -EFAULT;
	return len;
}
EXPORT_SYMBOL(readlink_copy);

extern "C" int vfs_readlink(struct dentry *dentry, char __user *buffer, int buflen)
{
	struct inode *inode = dentry->d_inode;
	DEFINE_DELAYED_CALL(done);
	const char *link;
	int res;

	if (unlikely(!(inode->i_opflags & IOPF_DEFAULT_READLINK))) {
		if (unlikely(inode->i_op->readlink))
			return inode->i_op->readlink(dentry, buffer, buflen);
		if (!d_is_symlink(dentry))
			return -EINVAL;
		spin_lock(&inode->i_lock);
		inode->i_opflags |= IOPF_DEFAULT_READLINK;
		spin_unlock(&inode->i_lock);
	}

	link = inode->i_link;
	if (!link) {
		link = inode->i_op->get_link(dentry, inode, &done);
		if (IS_ERR(link))
			return PTR_ERR(link);
	}
	res = readlink_copy(buffer, buflen, link);
	do_delayed_call(&done);
	return res;
}
EXPORT_SYMBOL(vfs_readlink);

extern "C" int do_readlinkat(int dfd, const char __user *pathname, char __user *buf, int bufsiz)
{
	struct path path;
	unsigned int lookup_flags = LK_EMPTY;
	int error, empty = 0;

	if (bufsiz <= 0)
		return -EINVAL;
retry:
	error = user_path_at_empty(dfd, pathname, lookup_flags, &path, &empty);
	if (!error) {
		struct inode *inode = path.dentry->d_inode;

		error = empty ? -ENOENT : -EINVAL;
		if (d_is_symlink(path.dentry) || inode->i_op->readlink) {
			error = security_inode_readlink(path.dentry);
			if (!error) {
				touch_atime(&path);
				error = vfs_readlink(path.dentry, buf, bufsiz);
			}
		}
		path_put(&path);
		if (retry_estale(error, lookup_flags)) {
			lookup_flags |= LK_REVAL;
			goto retry;
		}
	}
	return error;
}

extern "C" long sys_readlinkat(int dfd, const char __user *pathname, char __user *buf, int bufsiz)
{
	return do_readlinkat(dfd, pathname, buf, bufsiz);
}

extern "C" long sys_readlink(const char __user *path, char __user *buf, int bufsiz)
{
	return do_readlinkat(AT_FDCWD, path, buf, bufsiz);
}

/* ---- Byte accounting ---- */

extern "C" void __inode_add_bytes(struct inode *inode, loff_t bytes)
{
	inode->i_blocks += bytes >> 9;
	bytes &= 511;
	inode->i_bytes += bytes;
	if (inode->i_bytes >= 512) {
		inode->i_blocks++;
		inode->i_bytes -= 512;
	}
}
EXPORT_SYMBOL(__inode_add_bytes);

extern "C" void inode_add_bytes(struct inode *inode, loff_t bytes)
{
	spin_lock(&inode->i_lock);
	__inode_add_bytes(inode, bytes);
	spin_unlock(&inode->i_lock);
}
EXPORT_SYMBOL(inode_add_bytes);

extern "C" void __inode_sub_bytes(struct inode *inode, loff_t bytes)
{
	inode->i_blocks -= bytes >> 9;
	bytes &= 511;
	if (inode->i_bytes < bytes) {
		inode->i_blocks--;
		inode->i_bytes += 512;
	}
	inode->i_bytes -= bytes;
}
EXPORT_SYMBOL(__inode_sub_bytes);

extern "C" void inode_sub_bytes(struct inode *inode, loff_t bytes)
{
	spin_lock(&inode->i_lock);
	__inode_sub_bytes(inode, bytes);
	spin_unlock(&inode->i_lock);
}
EXPORT_SYMBOL(inode_sub_bytes);

extern "C" loff_t __inode_get_bytes(struct inode *inode)
{
	return (((loff_t)inode->i_blocks) << 9) + inode->i_bytes;
}

extern "C" loff_t inode_get_bytes(struct inode *inode)
{
	loff_t ret;

	spin_lock(&inode->i_lock);
	ret = __inode_get_bytes(inode);
	spin_unlock(&inode->i_lock);
	return ret;
}
EXPORT_SYMBOL(inode_get_bytes);

extern "C" void inode_set_bytes(struct inode *inode, loff_t bytes)
{
	inode->i_blocks = bytes >> 9;
	inode->i_bytes = bytes & 511;
}
EXPORT_SYMBOL(inode_set_bytes);
