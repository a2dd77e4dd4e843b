// SPDX-License-Identifier: GPL-2.0
/*
 * Attribute changes: notify_change, through which every change of owner,
 * group, mode, size or times goes, and the checks and copy that file
 * systems build their setattr from (setattr_prepare, inode_newsize_ok,
 * setattr_copy). Every check precedes the file system's call.
 */
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/fsnotify.h>
#include <norva/pagemap.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/namei.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <norva/signal.h>
#include <norva/uidgid.h>
#include <norva/user_namespace.h>
#include <uapi/norva/resource.h>

static bool chown_ok(const struct inode *inode, kuid_t uid)
{
	if (uid_eq(current_fsuid(), inode->i_uid) && uid_eq(uid, inode->i_uid))
		return true;
	if (capable_wrt_inode_uidgid(inode, CAP_CHOWN))
		return true;
	if (uid_eq(inode->i_uid, INVALID_UID) && ns_capable(inode->i_sb->s_user_ns, CAP_CHOWN))
		return true;
	return false;
}

static bool chgrp_ok(const struct inode *inode, kgid_t gid)
{
	if (uid_eq(current_fsuid(), inode->i_uid) && (in_group_p(gid) || gid_eq(gid, inode->i_gid)))
		return true;
	if (capable_wrt_inode_uidgid(inode, CAP_CHOWN))
		return true;
	if (gid_eq(inode->i_gid, INVALID_GID) && ns_capable(inode->i_sb->s_user_ns, CAP_CHOWN))
		return true;
	return false;
}

extern "C" int inode_newsize_ok(const struct inode *inode, loff_t offset)
{
	if (inode->i_size < offset) {
		unsigned long limit = rlimit(RLIMIT_FSIZE);

		if (limit != RLIM_INFINITY && offset > (loff_t)limit) {
			send_sig(SIGXFSZ, current, 0);
			return -EFBIG;
		}
		if (offset > inode->i_sb->s_maxbytes)
			return -EFBIG;
	} else {
		/* The swap code maps an active swap file's blocks directly. */
		if (IS_SWAPFILE(inode))
			return -ETXTBSY;
	}
	return 0;
}
EXPORT_SYMBOL(inode_newsize_ok);

extern "C" int setattr_prepare(struct dentry *dentry, struct iattr *attr)
{
	struct inode *inode = dentry->d_inode;
	unsigned int ia_valid = attr->ia_valid;

	if (ia_valid & IAV_SIZE) {
		int error = inode_newsize_ok(inode, attr->ia_size);
		if (error)
			return error;
	}
	if (ia_valid & IAV_FORCE)
		goto kill_priv;

	if ((ia_valid & IAV_UID) && !chown_ok(inode, attr->ia_uid))
		return -EPERM;
	if ((ia_valid & IAV_GID) && !chgrp_ok(inode, attr->ia_gid))
		return -EPERM;
	if (ia_valid & IAV_MODE) {
		if (!inode_owner_or_capable(inode))
			return -EPERM;
		/* Set-group-ID only for a member of the group the file will have. */
		if (!in_group_p((ia_valid & IAV_GID) ? attr->ia_gid : inode->i_gid) &&
		    !capable_wrt_inode_uidgid(inode, CAP_FSETID))
			attr->ia_mode &= ~S_ISGID;
	}
	if (ia_valid & (IAV_MTIME_SET | IAV_ATIME_SET | IAV_TIMES_SET)) {
		if (!inode_owner_or_capable(inode))
			return -EPERM;
	}
kill_priv:
	if (ia_valid & IAV_KILL_PRIV) {
		int error = security_inode_killpriv(dentry);
		if (error)
			return error;
	}
	return 0;
}
EXPORT_SYMBOL(setattr_prepare);

extern "C" void setattr_copy(struct inode *inode, const struct iattr *attr)
{
	unsigned int ia_valid = attr->ia_valid;
	u32 gran = inode->i_sb->s_time_gran;

	if (ia_valid & IAV_UID)
		inode->i_uid = attr->ia_uid;
	if (ia_valid & IAV_GID)
		inode->i_gid = attr->ia_gid;
	if (ia_valid & IAV_ATIME)
		inode->i_atime = timespec64_trunc(attr->ia_atime, gran);
	if (ia_valid & IAV_MTIME)
		inode->i_mtime = timespec64_trunc(attr->ia_mtime, gran);
	if (ia_valid & IAV_CTIME)
		inode->i_ctime = timespec64_trunc(attr->ia_ctime, gran);
	if (ia_valid & IAV_MODE) {
		umode_t mode = attr->ia_mode;

		if (!in_group_p(inode->i_gid) && !capable_wrt_inode_uidgid(inode, CAP_FSETID))
			mode &= ~S_ISGID;
		inode->i_mode = mode;
	}
}
EXPORT_SYMBOL(setattr_copy);

/* The setattr of in-memory file systems, and of inodes without one. */
extern "C" int simple_setattr(struct dentry *dentry, struct iattr *iattr)
{
	struct inode *inode = dentry->d_inode;
	int error = setattr_prepare(dentry, iattr);

	if (error)
		return error;
	if (iattr->ia_valid & IAV_SIZE)
		truncate_setsize(inode, iattr->ia_size);
	setattr_copy(inode, iattr);
	mark_inode_dirty(inode);
	return 0;
}
EXPORT_SYMBOL(simple_setattr);

extern "C" int notify_change(struct dentry *dentry, struct iattr *attr, struct inode **delegated_inode)
{
	struct inode *inode = dentry->d_inode;
	umode_t mode = inode->i_mode;
	struct timespec64 now;
	unsigned int ia_valid = attr->ia_valid;
	int error;

	WARN_ON_ONCE(!rwsem_is_locked(&inode->i_rwsem));

	if (ia_valid & (IAV_MODE | IAV_UID | IAV_GID | IAV_TIMES_SET)) {
		if (IS_IMMUTABLE(inode) || IS_APPEND(inode))
			return -EPERM;
	}
	/* Touching the times needs write permission from anyone but the owner. */
	if (ia_valid & IAV_TOUCH) {
		if (IS_IMMUTABLE(inode))
			return -EPERM;
		if (!inode_owner_or_capable(inode)) {
			error = inode_permission(inode, MASK_WRITE);
			if (error)
				return error;
		}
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

	/* Ids the super block cannot store are refused before anything changes. */
	if ((ia_valid & IAV_UID) && !kuid_has_mapping(inode->i_sb->s_user_ns, attr->ia_uid))
		return -EOVERFLOW;
	if ((ia_valid & IAV_GID) && !kgid_has_mapping(inode->i_sb->s_user_ns, attr->ia_gid))
		return -EOVERFLOW;
	if (!(ia_valid & IAV_UID) && !uid_valid(inode->i_uid))
		return -EOVERFLOW;
	if (!(ia_valid & IAV_GID) && !gid_valid(inode->i_gid))
		return -EOVERFLOW;

	error = security_inode_setattr(dentry, attr);
	if (error)
		return error;
	/* No lease code: no inode holds a delegation to break. */
	if (inode->i_op->setattr)
		error = inode->i_op->setattr(dentry, attr);
	else
		error = simple_setattr(dentry, attr);
	if (!error)
		fsnotify_change(dentry, ia_valid);
	return error;
}
EXPORT_SYMBOL(notify_change);
