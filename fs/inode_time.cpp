// SPDX-License-Identifier: GPL-2.0
/*
 * Inode times and privilege removal: timestamps truncated to the super
 * block's granularity, access-time updates under the atime rules of the
 * mount, modification-time updates before writes, and the clearing of
 * set-user-ID and set-group-ID bits on files that are written.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/mount.h>
#include <norva/printk.h>
#include <norva/security.h>
#include <norva/timekeeping.h>
#include "internal.h"

#define NSEC_PER_SEC_GRAN 1000000000U

static int update_time(struct inode *inode, struct timespec64 *time, int flags)
{
	if (inode->i_op->update_time)
		return inode->i_op->update_time(inode, time, flags);
	return generic_update_time(inode, time, flags);
}

/* Increments i_version if someone has read it since it last changed. */
static bool inode_maybe_inc_iversion(struct inode *inode)
{
	s64 cur, old;

	cur = atomic64_read(&inode->i_version);
	for (;;) {
		if (!(cur & 1))
			return false;
		old = atomic64_cmpxchg(&inode->i_version, cur, (cur & ~1LL) + 2);
		if (old == cur)
			return true;
		cur = old;
	}
}

static bool timespec64_before(const struct timespec64 *a, const struct timespec64 *b)
{
	return a->tv_sec < b->tv_sec || (a->tv_sec == b->tv_sec && a->tv_nsec < b->tv_nsec);
}

extern "C" {

struct timespec64 timespec64_trunc(struct timespec64 t, unsigned int gran)
{
	if (gran == 1) {
		/* nothing */
	} else if (gran == NSEC_PER_SEC_GRAN) {
		t.tv_nsec = 0;
	} else if (gran > 1 && gran < NSEC_PER_SEC_GRAN) {
		t.tv_nsec -= t.tv_nsec % gran;
	} else {
		WARN(1, "illegal file time granularity: %u", gran);
	}
	return t;
}
EXPORT_SYMBOL(timespec64_trunc);

struct timespec64 current_time(struct inode *inode)
{
	struct timespec64 now;

	ktime_get_coarse_real_ts64(&now);
	if (unlikely(!inode->i_sb)) {
		WARN(1, "current_time() called with uninitialized super_block in the inode");
		return now;
	}
	return timespec64_trunc(now, inode->i_sb->s_time_gran);
}
EXPORT_SYMBOL(current_time);

int generic_update_time(struct inode *inode, struct timespec64 *time, int flags)
{
	int iflags = I_DIRTY_TIME;
	bool dirty = false;

	if (flags & S_ATIME)
		inode->i_atime = *time;
	if (flags & S_VERSION)
		dirty = inode_maybe_inc_iversion(inode);
	if (flags & S_CTIME)
		inode->i_ctime = *time;
	if (flags & S_MTIME)
		inode->i_mtime = *time;
	if ((flags & (S_ATIME | S_CTIME | S_MTIME)) && !(inode->i_sb->s_flags & SB_LAZYTIME))
		dirty = true;
	if (dirty)
		iflags |= I_DIRTY_SYNC;
	__mark_inode_dirty(inode, iflags);
	return 0;
}
EXPORT_SYMBOL(generic_update_time);

bool atime_needs_update(const struct path *path, struct inode *inode)
{
	struct vfsmount *mnt = path->mnt;
	struct timespec64 now;

	if (inode->i_flags & IFLAG_NOATIME)
		return false;
	/* Unmapped owner: the update could not be written back faithfully. */
	if (!uid_valid(inode->i_uid) || !gid_valid(inode->i_gid))
		return false;
	if (IS_NOATIME(inode))
		return false;
	if ((inode->i_sb->s_flags & SB_NODIRATIME) && S_ISDIR(inode->i_mode))
		return false;
	if (mnt->mnt_flags & MNT_NOATIME)
		return false;
	if ((mnt->mnt_flags & MNT_NODIRATIME) && S_ISDIR(inode->i_mode))
		return false;

	now = current_time(inode);
	if (mnt->mnt_flags & MNT_RELATIME) {
		/* Once a day at most, unless the file changed since the last access. */
		if (!timespec64_before(&inode->i_atime, &inode->i_mtime) &&
		    !timespec64_before(&inode->i_atime, &inode->i_ctime) &&
		    (s32)(now.tv_sec - inode->i_atime.tv_sec) < 24 * 60 * 60)
			return false;
	}
	if (timespec64_equal(&inode->i_atime, &now))
		return false;
	return true;
}

void touch_atime(const struct path *path)
{
	struct vfsmount *mnt = path->mnt;
	struct inode *inode = d_inode(path->dentry);
	struct timespec64 now;

	if (!atime_needs_update(path, inode))
		return;
	if (!__sb_start_write(inode->i_sb, SB_FREEZE_WRITE, false))
		return;
	if (__mnt_want_write(mnt) != 0)
		goto skip_update;
	now = current_time(inode);
	update_time(inode, &now, S_ATIME);
	__mnt_drop_write(mnt);
skip_update:
	__sb_end_write(inode->i_sb, SB_FREEZE_WRITE);
}
EXPORT_SYMBOL(touch_atime);

int file_update_time(struct file *file)
{
	struct inode *inode = file_inode(file);
	struct timespec64 now;
	int sync_it = 0;
	int ret;

	if (IS_NOCMTIME(inode))
		return 0;

	now = current_time(inode);
	if (!timespec64_equal(&inode->i_mtime, &now))
		sync_it = S_MTIME;
	if (!timespec64_equal(&inode->i_ctime, &now))
		sync_it |= S_CTIME;
	if ((inode->i_sb->s_flags & SB_I_VERSION) && (atomic64_read(&inode->i_version) & 1))
		sync_it |= S_VERSION;
	if (!sync_it)
		return 0;

	if (__mnt_want_write_file(file))
		return 0;
	ret = update_time(inode, &now, sync_it);
	__mnt_drop_write_file(file);
	return ret;
}
EXPORT_SYMBOL(file_update_time);

int should_remove_suid(struct dentry *dentry)
{
	umode_t mode = d_inode(dentry)->i_mode;
	int kill = 0;

	if (unlikely(mode & S_ISUID))
		kill = IAV_KILL_SUID;
	if (unlikely((mode & S_ISGID) && (mode & S_IXGRP)))
		kill |= IAV_KILL_SGID;
	if (unlikely(kill && !capable(CAP_FSETID) && S_ISREG(mode)))
		return kill;
	return 0;
}
EXPORT_SYMBOL(should_remove_suid);

int dentry_needs_remove_privs(struct dentry *dentry)
{
	struct inode *inode = d_inode(dentry);
	int mask = 0;
	int ret;

	if (IS_NOSEC(inode))
		return 0;
	mask = should_remove_suid(dentry);
	ret = security_inode_need_killpriv(dentry);
	if (ret < 0)
		return ret;
	if (ret)
		mask |= IAV_KILL_PRIV;
	return mask;
}

int file_remove_privs(struct file *file)
{
	struct dentry *dentry = file_dentry(file);
	struct inode *inode = file_inode(file);
	int kill;
	int error = 0;

	if (dentry->d_flags & DF_OP_REAL)
		dentry = dentry->d_op->d_real(dentry, NULL);
	if (IS_NOSEC(inode) || !S_ISREG(inode->i_mode))
		return 0;

	kill = dentry_needs_remove_privs(dentry);
	if (kill < 0)
		return kill;
	if (kill) {
		struct iattr newattrs = {};

		newattrs.ia_valid = (unsigned int)kill | IAV_FORCE;
		error = notify_change(dentry, &newattrs, NULL);
	}
	if (!error && !is_sxid(inode->i_mode) && (inode->i_sb->s_flags & SB_NOSEC))
		inode->i_flags |= IFLAG_NOSEC;
	return error;
}
EXPORT_SYMBOL(file_remove_privs);

} /* extern "C" */
