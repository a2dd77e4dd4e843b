// SPDX-License-Identifier: GPL-2.0
/*
 * The VFS entry points the unpacker calls, for its host tests: each
 * translates the kernel's flags and records into the in-memory tree's
 * plain interface (fake_vfs.h).
 */
#include <norva/err.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/namei.h>
#include <norva/kdev_t.h>
#include <norva/slab.h>
#include <norva/stat.h>
#include <norva/string.h>
#include <norva/syscalls.h>
#include <norva/time64.h>
#include <uapi/norva/errno.h>
#include <uapi/norva/fcntl.h>

#include "fake_vfs.h"

extern "C" {

struct filename *getname_kernel(const char *name)
{
	size_t len = strlen(name) + 1;
	struct filename *f =
		static_cast<struct filename *>(kzalloc(sizeof(*f) + len, GFP_KERNEL));
	if (!f)
		return static_cast<struct filename *>(ERR_PTR(-ENOMEM));
	memcpy(const_cast<char *>(f->iname), name, len);
	f->name = f->iname;
	f->refcnt = 1;
	return f;
}

void putname(struct filename *name)
{
	kfree(name);
}

void flush_delayed_fput(void) {}

long do_sys_open(int dfd, const char __user *filename, int flags, umode_t mode)
{
	if (dfd != AT_FDCWD || (flags & O_ACCMODE) != O_WRONLY)
		return -EINVAL;
	return fakefs_open(filename, !!(flags & O_CREAT), !!(flags & O_TRUNC),
			   !!(flags & O_NOFOLLOW), mode);
}

long do_mkdirat(int dfd, const char __user *pathname, umode_t mode)
{
	return dfd == AT_FDCWD ? fakefs_mkdir(pathname, mode) : -EINVAL;
}

long do_mknodat(int dfd, const char __user *filename, umode_t mode, unsigned int dev)
{
	return dfd == AT_FDCWD ? fakefs_mknod(filename, mode, new_decode_dev(dev)) : -EINVAL;
}

long do_symlinkat(const char __user *oldname, int newdfd, const char __user *newname)
{
	return newdfd == AT_FDCWD ? fakefs_symlink(oldname, newname) : -EINVAL;
}

int do_linkat(int olddfd, const char __user *oldname, int newdfd, const char __user *newname,
	      int flags)
{
	if (olddfd != AT_FDCWD || newdfd != AT_FDCWD || (flags & ~AT_SYMLINK_FOLLOW))
		return -EINVAL;
	return fakefs_link(oldname, newname, !!(flags & AT_SYMLINK_FOLLOW));
}

long do_rmdir(int dfd, const char __user *pathname)
{
	return dfd == AT_FDCWD ? fakefs_rmdir(pathname) : -EINVAL;
}

long do_unlinkat(int dfd, struct filename *name)
{
	if (IS_ERR(name))
		return PTR_ERR(name);
	long ret = dfd == AT_FDCWD ? fakefs_unlink(name->name) : -EINVAL;
	putname(name);
	return ret;
}

int do_fchownat(int dfd, const char __user *filename, uid_t user, gid_t group, int flag)
{
	if (dfd != AT_FDCWD || (flag & ~AT_SYMLINK_NOFOLLOW))
		return -EINVAL;
	return fakefs_chown(filename, user, group, !(flag & AT_SYMLINK_NOFOLLOW));
}

long do_fchmodat(int dfd, const char __user *filename, umode_t mode)
{
	return dfd == AT_FDCWD ? fakefs_chmod(filename, mode) : -EINVAL;
}

long do_utimes(int dfd, const char __user *filename, struct timespec64 *times, int flags)
{
	if (dfd != AT_FDCWD || !filename || !times || (flags & ~AT_SYMLINK_NOFOLLOW))
		return -EINVAL;
	return fakefs_utimes(filename, times[0].tv_sec, times[1].tv_sec,
			     !(flags & AT_SYMLINK_NOFOLLOW));
}

int vfs_statx(int dfd, const char __user *filename, int flags, struct kstat *stat, u32 request_mask)
{
	struct fakefs_attr a;
	if (dfd != AT_FDCWD || (flags & ~AT_SYMLINK_NOFOLLOW))
		return -EINVAL;
	int ret = fakefs_stat(filename, !(flags & AT_SYMLINK_NOFOLLOW), &a);
	if (ret)
		return ret;
	memset(stat, 0, sizeof(*stat));
	stat->result_mask = SXM_BASIC_STATS;
	stat->mode = a.mode;
	stat->nlink = a.nlink;
	stat->uid = KUIDT_INIT(a.uid);
	stat->gid = KGIDT_INIT(a.gid);
	stat->rdev = a.rdev;
	stat->size = a.size;
	stat->mtime.tv_sec = a.mtime;
	return 0;
}

int ksys_fchown(unsigned int fd, uid_t user, gid_t group)
{
	return fakefs_fchown(fd, user, group);
}

int ksys_fchmod(unsigned int fd, umode_t mode)
{
	return fakefs_fchmod(fd, mode);
}

long do_sys_ftruncate(unsigned int fd, loff_t length, int small)
{
	return fakefs_ftruncate(fd, length);
}

ssize_t ksys_write(unsigned int fd, const char __user *buf, size_t count)
{
	return fakefs_write(fd, buf, count);
}

int ksys_close(unsigned int fd)
{
	return fakefs_close(fd);
}

}
