// SPDX-License-Identifier: GPL-2.0
/*
 * Setting file times: utimensat, futimesat and utimes over do_utimes.
 * Without explicit times (or with UTIME_NOW in both) the change is a
 * touch, which anyone with write permission may make; explicit times need
 * ownership (setattr_prepare).
 */
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/stat.h>
#include <norva/syscalls.h>
#include <norva/time64.h>
#include <norva/uaccess.h>
#include <uapi/norva/stat.h>
#include <uapi/norva/time.h>
#include "namei_internal.h"

static bool nsec_valid(long nsec)
{
	if (nsec == UTIME_OMIT || nsec == UTIME_NOW)
		return true;
	return nsec >= 0 && nsec <= 999999999;
}

static int utimes_common(const struct path *path, struct timespec64 *times)
{
	struct inode *inode = path->dentry->d_inode;
	struct iattr newattrs;
	int error = mnt_want_write(path->mnt);

	if (error)
		return error;
	if (times && times[0].tv_nsec == UTIME_NOW && times[1].tv_nsec == UTIME_NOW)
		times = nullptr;

	newattrs.ia_valid = IAV_CTIME | IAV_MTIME | IAV_ATIME;
	if (times) {
		if (times[0].tv_nsec == UTIME_OMIT) {
			newattrs.ia_valid &= ~IAV_ATIME;
		} else if (times[0].tv_nsec != UTIME_NOW) {
			newattrs.ia_atime = times[0];
			newattrs.ia_valid |= IAV_ATIME_SET;
		}
		if (times[1].tv_nsec == UTIME_OMIT) {
			newattrs.ia_valid &= ~IAV_MTIME;
		} else if (times[1].tv_nsec != UTIME_NOW) {
			newattrs.ia_mtime = times[1];
			newattrs.ia_valid |= IAV_MTIME_SET;
		}
		newattrs.ia_valid |= IAV_TIMES_SET;
	} else {
		newattrs.ia_valid |= IAV_TOUCH;
	}
	inode_lock(inode);
	error = notify_change(path->dentry, &newattrs, nullptr);
	inode_unlock(inode);
	mnt_drop_write(path->mnt);
	return error;
}

extern "C" long do_utimes(int dfd, const char __user *filename, struct timespec64 *times, int flags)
{
	int error = -EINVAL;

	if (times && (!nsec_valid(times[0].tv_nsec) || !nsec_valid(times[1].tv_nsec)))
		goto out;
	if (flags & ~AT_SYMLINK_NOFOLLOW)
		goto out;

	if (filename == nullptr && dfd != AT_FDCWD) {
		struct fd f;

		if (flags & AT_SYMLINK_NOFOLLOW)
			goto out;
		f = fdget(dfd);
		error = -EBADF;
		if (!f.file)
			goto out;
		error = utimes_common(&f.file->f_path, times);
		fdput(f);
	} else {
		struct path path;
		unsigned int lookup_flags = 0;

		if (!(flags & AT_SYMLINK_NOFOLLOW))
			lookup_flags |= LK_FOLLOW;
retry:
		error = user_path_at(dfd, filename, lookup_flags, &path);
		if (error)
			goto out;
		error = utimes_common(&path, times);
		path_put(&path);
		if (retry_estale(error, lookup_flags)) {
			lookup_flags |= LK_REVAL;
			goto retry;
		}
	}
out:
	return error;
}

extern "C" long sys_utimensat(int dfd, const char __user *filename, const struct timespec __user *utimes,
			      int flags)
{
	struct timespec64 tstimes[2];

	if (utimes) {
		struct timespec t[2];

		if (copy_from_user(t, utimes, sizeof(t)))
			return -EFAULT;
		/* Nothing to change: the name is not even looked at. */
		if (t[0].tv_nsec == UTIME_OMIT && t[1].tv_nsec == UTIME_OMIT)
			return 0;
		for (int i = 0; i < 2; i++) {
			tstimes[i].tv_sec = t[i].tv_sec;
			tstimes[i].tv_nsec = t[i].tv_nsec;
		}
	}
	return do_utimes(dfd, filename, utimes ? tstimes : nullptr, flags);
}

extern "C" long do_futimesat(int dfd, const char __user *filename, struct timeval __user *utimes)
{
	struct timeval times[2];
	struct timespec64 tstimes[2];

	if (utimes) {
		if (copy_from_user(&times, utimes, sizeof(times)))
			return -EFAULT;
		/* UTIME_NOW and UTIME_OMIT are nanosecond values only. */
		if (times[0].tv_usec >= 1000000 || times[0].tv_usec < 0 || times[1].tv_usec >= 1000000 ||
		    times[1].tv_usec < 0)
			return -EINVAL;
		for (int i = 0; i < 2; i++) {
			tstimes[i].tv_sec = times[i].tv_sec;
			tstimes[i].tv_nsec = 1000 * times[i].tv_usec;
		}
	}
	return do_utimes(dfd, filename, utimes ? tstimes : nullptr, 0);
}

extern "C" long sys_futimesat(int dfd, const char __user *filename, struct timeval __user *utimes)
{
	return do_futimesat(dfd, filename, utimes);
}

extern "C" long sys_utimes(const char __user *filename, struct timeval __user *utimes)
{
	return do_futimesat(AT_FDCWD, filename, utimes);
}
