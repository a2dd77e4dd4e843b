// SPDX-License-Identifier: GPL-2.0
/*
 * Permission checks: the mode bits with the capability overrides, the full
 * inode check (read-only and immutable states, devices, the security
 * module), the sticky-directory rule, the deletion and creation checks,
 * the checks of an open and the protected-creation and hard-link rules.
 */
#include <norva/namei.h>
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/mount.h>
#include <norva/cred.h>
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/bug.h>
#include <norva/guard.h>
#include <norva/posix_acl.h>
#include "namei_internal.h"

/* Mode bits the checks read. */
#define MODE_RWXG 0070
#define MODE_XUGO 0111
/* A victim a network file system renamed away while it was open. */
#define DF_NFSFS_RENAMED 0x1000

int sysctl_protected_symlinks = 1;
int sysctl_protected_hardlinks = 1;
int sysctl_protected_fifos;
int sysctl_protected_regular;

/* An inode whose owner or group has no kernel ID: writing it back would store garbage. */
static inline bool has_unmapped_id(const struct inode *inode)
{
	return !uid_valid(inode->i_uid) || !gid_valid(inode->i_gid);
}

/* The access ACL's answer; -EAGAIN when there is none. */
static int check_acl(struct inode *inode, int mask)
{
	struct posix_acl *acl;

	if (mask & MASK_NOT_BLOCK) {
		acl = get_cached_acl_rcu(inode, ACL_TYPE_ACCESS);
		if (!acl)
			return -EAGAIN;
		/* Not cached yet: reading it may sleep, so the walk retries in reference mode. */
		if (is_uncached_acl(acl))
			return -ECHILD;
		return posix_acl_permission(inode, acl, mask & ~MASK_NOT_BLOCK);
	}

	acl = get_acl(inode, ACL_TYPE_ACCESS);
	if (IS_ERR(acl))
		return PTR_ERR(acl);
	if (acl) {
		int error = posix_acl_permission(inode, acl, mask);
		posix_acl_release(acl);
		return error;
	}
	return -EAGAIN;
}

/*
 * The owner, group or other triplet of the mode that applies to the
 * caller; for anybody but the owner an access ACL decides first, when the
 * file system keeps them and the group bits are not all clear.
 */
static int acl_permission_check(struct inode *inode, int mask)
{
	unsigned int mode = inode->i_mode;

	if (likely(uid_eq(current_fsuid(), inode->i_uid))) {
		mode >>= 6;
	} else {
		if (IS_POSIXACL(inode) && (mode & MODE_RWXG)) {
			int error = check_acl(inode, mask);
			if (error != -EAGAIN)
				return error;
		}
		if (in_group_p(inode->i_gid))
			mode >>= 3;
	}
	/* Every requested bit must be in the triplet. */
	if ((mask & ~mode & (MASK_READ | MASK_WRITE | MASK_EXEC)) == 0)
		return 0;
	return -EACCES;
}

extern "C" int generic_permission(struct inode *inode, int mask)
{
	int ret = acl_permission_check(inode, mask);

	if (ret != -EACCES)
		return ret;

	if (S_ISDIR(inode->i_mode)) {
		/* Read and search of a directory without writing. */
		if (!(mask & MASK_WRITE))
			if (capable_wrt_inode_uidgid(inode, CAP_DAC_READ_SEARCH))
				return 0;
		if (capable_wrt_inode_uidgid(inode, CAP_DAC_OVERRIDE))
			return 0;
		return -EACCES;
	}

	/* Reading alone. */
	mask &= MASK_READ | MASK_WRITE | MASK_EXEC;
	if (mask == MASK_READ)
		if (capable_wrt_inode_uidgid(inode, CAP_DAC_READ_SEARCH))
			return 0;
	/* Execution is overridden only when some execute bit is set. */
	if (!(mask & MASK_EXEC) || (inode->i_mode & MODE_XUGO))
		if (capable_wrt_inode_uidgid(inode, CAP_DAC_OVERRIDE))
			return 0;
	return -EACCES;
}
EXPORT_SYMBOL(generic_permission);

/* The inode's own check, through the fast flag once it is known to have none. */
static inline int do_inode_permission(struct inode *inode, int mask)
{
	if (unlikely(!(inode->i_opflags & IOPF_FASTPERM))) {
		if (likely(inode->i_op->permission))
			return inode->i_op->permission(inode, mask);
		spin_lock(&inode->i_lock);
		inode->i_opflags |= IOPF_FASTPERM;
		spin_unlock(&inode->i_lock);
	}
	return generic_permission(inode, mask);
}

extern "C" int inode_permission(struct inode *inode, int mask)
{
	if (unlikely(mask & MASK_WRITE)) {
		umode_t mode = inode->i_mode;

		/* Devices, FIFOs and sockets may be written on a read-only file system. */
		if (sb_rdonly(inode->i_sb) && (S_ISREG(mode) || S_ISDIR(mode) || S_ISLNK(mode)))
			return -EROFS;
		if (IS_IMMUTABLE(inode))
			return -EPERM;
		/* Writing an inode whose ids do not map would store garbage. */
		if (has_unmapped_id(inode))
			return -EACCES;
	}

	/* No device control group or security module refuses inode access here. */
	return do_inode_permission(inode, mask);
}
EXPORT_SYMBOL(inode_permission);

extern "C" bool __check_sticky(struct inode *dir, struct inode *inode)
{
	kuid_t fsuid = current_fsuid();

	if (uid_eq(inode->i_uid, fsuid))
		return false;
	if (uid_eq(dir->i_uid, fsuid))
		return false;
	return !capable_wrt_inode_uidgid(inode, CAP_FOWNER);
}
EXPORT_SYMBOL(__check_sticky);

static inline bool check_sticky(struct inode *dir, struct inode *inode)
{
	if (!(dir->i_mode & S_ISVTX))
		return false;
	return __check_sticky(dir, inode);
}

extern "C" int may_delete(struct inode *dir, struct dentry *victim, bool isdir)
{
	struct inode *inode = d_backing_inode(victim);
	int error;

	if (d_is_negative(victim))
		return -ENOENT;
	BUG_ON(!inode);
	BUG_ON(victim->d_parent->d_inode != dir);

	/* Inode writeback is not safe when the uid or gid are invalid. */
	if (!uid_valid(inode->i_uid) || !gid_valid(inode->i_gid))
		return -EOVERFLOW;

	error = inode_permission(dir, MASK_WRITE | MASK_EXEC);
	if (error)
		return error;
	if (IS_APPEND(dir))
		return -EPERM;

	if (check_sticky(dir, inode) || IS_APPEND(inode) || IS_IMMUTABLE(inode) || IS_SWAPFILE(inode) ||
	    has_unmapped_id(inode))
		return -EPERM;
	if (isdir) {
		if (!d_is_dir(victim))
			return -ENOTDIR;
		if (IS_ROOT(victim))
			return -EBUSY;
	} else if (d_is_dir(victim)) {
		return -EISDIR;
	}
	if (IS_DEADDIR(dir))
		return -ENOENT;
	if (victim->d_flags & DF_NFSFS_RENAMED)
		return -EBUSY;
	return 0;
}

extern "C" int may_create(struct inode *dir, struct dentry *child)
{
	struct user_namespace *s_user_ns;

	if (child->d_inode)
		return -EEXIST;
	if (IS_DEADDIR(dir))
		return -ENOENT;
	s_user_ns = dir->i_sb->s_user_ns;
	if (!kuid_has_mapping(s_user_ns, current_fsuid()) || !kgid_has_mapping(s_user_ns, current_fsgid()))
		return -EOVERFLOW;
	return inode_permission(dir, MASK_WRITE | MASK_EXEC);
}

extern "C" bool may_open_dev(const struct path *path)
{
	return !(path->mnt->mnt_flags & MNT_NODEV) && !(path->mnt->mnt_sb->s_iflags & SB_I_NODEV);
}

extern "C" int may_open(const struct path *path, int acc_mode, int flag)
{
	struct dentry *dentry = path->dentry;
	struct inode *inode = dentry->d_inode;
	int error;

	if (!inode)
		return -ENOENT;

	switch (inode->i_mode & S_IFMT) {
	case S_IFLNK:
		return -ELOOP;
	case S_IFDIR:
		if (acc_mode & MASK_WRITE)
			return -EISDIR;
		break;
	case S_IFBLK:
	case S_IFCHR:
		if (!may_open_dev(path))
			return -EACCES;
		flag &= ~O_TRUNC;
		break;
	case S_IFIFO:
	case S_IFSOCK:
		flag &= ~O_TRUNC;
		break;
	}

	error = inode_permission(inode, MASK_OPEN | acc_mode);
	if (error)
		return error;

	/* An append-only file may be opened only for appending. */
	if (IS_APPEND(inode)) {
		if ((flag & O_ACCMODE) != O_RDONLY && !(flag & O_APPEND))
			return -EPERM;
		if (flag & O_TRUNC)
			return -EPERM;
	}

	/* O_NOATIME can only be set by the owner or superuser. */
	if (flag & O_NOATIME && !inode_owner_or_capable(inode))
		return -EPERM;
	return 0;
}

int may_create_in_sticky(umode_t dir_mode, kuid_t dir_uid, struct inode *const inode)
{
	if ((!sysctl_protected_fifos && S_ISFIFO(inode->i_mode)) ||
	    (!sysctl_protected_regular && S_ISREG(inode->i_mode)) || likely(!(dir_mode & S_ISVTX)) ||
	    uid_eq(inode->i_uid, dir_uid) || uid_eq(current_fsuid(), inode->i_uid))
		return 0;

	if (likely(dir_mode & 0002) ||
	    (dir_mode & 0020 && ((sysctl_protected_fifos >= 2 && S_ISFIFO(inode->i_mode)) ||
				 (sysctl_protected_regular >= 2 && S_ISREG(inode->i_mode)))))
		return -EACCES;
	return 0;
}

/* A safe source of a hard link: a plain regular file the caller may read and write. */
static bool safe_hardlink_source(struct inode *inode)
{
	umode_t mode = inode->i_mode;

	if (!S_ISREG(mode))
		return false;
	if (mode & S_ISUID)
		return false;
	if ((mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP))
		return false;
	if (inode_permission(inode, MASK_READ | MASK_WRITE))
		return false;
	return true;
}

extern "C" int may_linkat(struct path *link)
{
	struct inode *inode = link->dentry->d_inode;

	/* Inode writeback is not safe when the uid or gid are invalid. */
	if (!uid_valid(inode->i_uid) || !gid_valid(inode->i_gid))
		return -EOVERFLOW;
	if (!sysctl_protected_hardlinks)
		return 0;
	if (safe_hardlink_source(inode) || inode_owner_or_capable(inode))
		return 0;
	return -EPERM;
}
