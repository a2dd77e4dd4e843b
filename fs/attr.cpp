// SPDX-License-Identifier: GPL-2.0
/*
 * Attribute changes, the least of them: notify_change as the write path's
 * privilege removal needs it (clearing set-user-ID and set-group-ID, the
 * change time), handing the request to the inode's setattr. Without a
 * setattr the mode and times are copied here; other changes of such an
 * inode are refused until the attribute calls are built.
 */
#include <norva/bug.h>
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/security.h>

static int copy_mode_and_times(struct inode *inode, const struct iattr *attr)
{
	unsigned int ia_valid = attr->ia_valid;

	if (ia_valid & (IAV_UID | IAV_GID | IAV_SIZE))
		return -EOPNOTSUPP;
	if (ia_valid & IAV_ATIME)
		inode->i_atime = attr->ia_atime;
	if (ia_valid & IAV_MTIME)
		inode->i_mtime = attr->ia_mtime;
	if (ia_valid & IAV_CTIME)
		inode->i_ctime = attr->ia_ctime;
	if (ia_valid & IAV_MODE)
		inode->i_mode = attr->ia_mode;
	mark_inode_dirty(inode);
	return 0;
}

extern "C" int notify_change(struct dentry *dentry, struct iattr *attr,
			     struct inode **delegated_inode)
{
	struct inode *inode = dentry->d_inode;
	umode_t mode = inode->i_mode;
	struct timespec64 now;
	unsigned int ia_valid = attr->ia_valid;
	int error;

	if (ia_valid & (IAV_MODE | IAV_UID | IAV_GID | IAV_TIMES_SET)) {
		if (IS_IMMUTABLE(inode) || IS_APPEND(inode))
			return -EPERM;
	}
	if ((ia_valid & IAV_MODE) && is_sxid(attr->ia_mode))
		inode->i_flags &= ~IFLAG_NOSEC;

	now = current_time(inode);
	attr->ia_ctime = now;
	if (!(ia_valid & IAV_ATIME_SET))
		attr->ia_atime = now;
	if (!(ia_valid & IAV_MTIME_SET))
		attr->ia_mtime = now;
	if (ia_valid & IAV_KILL_PRIV) {
		error = security_inode_need_killpriv(dentry);
		if (error < 0)
			return error;
		if (error == 0)
			ia_valid = attr->ia_valid &= ~IAV_KILL_PRIV;
	}

	BUG_ON((ia_valid & (IAV_KILL_SUID | IAV_KILL_SGID)) && (ia_valid & IAV_MODE));
	if (ia_valid & IAV_KILL_SUID) {
		if (mode & S_ISUID) {
			ia_valid = attr->ia_valid |= IAV_MODE;
			attr->ia_mode = (inode->i_mode & ~S_ISUID);
		}
	}
	if (ia_valid & IAV_KILL_SGID) {
		if ((mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP)) {
			if (!(ia_valid & IAV_MODE)) {
				ia_valid = attr->ia_valid |= IAV_MODE;
				attr->ia_mode = inode->i_mode;
			}
			attr->ia_mode &= ~S_ISGID;
		}
	}
	if (!(attr->ia_valid & ~(IAV_KILL_SUID | IAV_KILL_SGID)))
		return 0;

	if (inode->i_op->setattr)
		return inode->i_op->setattr(dentry, attr);
	return copy_mode_and_times(inode, attr);
}
EXPORT_SYMBOL(notify_change);
