// SPDX-License-Identifier: GPL-2.0
/*
 * File capabilities as exec reads them: the "security.capability"
 * attribute of the program (revision 1, 2 or 3, little-endian words), and
 * whether it applies to the executing task at all (switched on, a mount
 * that allows set-user-ID programs, a file system in the task's user
 * namespace or an ancestor of it, a root ID of the task's namespace chain).
 */
#include <norva/binfmts.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/mount.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/user_namespace.h>

#include <norva/xattr.h>

#include "commoncap.h"

/* This processor is little-endian: stored words are read as they are. */
#define le32_to_cpu(x) ((u32)(x))

extern "C" {

/* The attribute as stored: little-endian words. */
struct vfs_ns_cap_data {
	__le32 magic_etc;
	struct {
		__le32 permitted;
		__le32 inheritable;
	} data[2];
	__le32 rootid;
};
static_assert(sizeof(struct vfs_ns_cap_data) == XATTR_CAPS_SZ_3);

/* Whether kuid is uid 0 of the caller's user namespace or of one of its ancestors. */
static bool rootid_owns_currentns(kuid_t kroot)
{
	if (!uid_valid(kroot))
		return false;
	for (struct user_namespace *ns = current_user_ns();; ns = ns->parent) {
		if (uid_eq(make_kuid(ns, 0), kroot))
			return true;
		if (ns == &init_user_ns)
			break;
	}
	return false;
}

int get_vfs_caps_from_disk(const struct dentry *dentry, struct cpu_vfs_cap_data *cpu_caps)
{
	struct inode *inode = d_inode(dentry);
	struct vfs_ns_cap_data data;
	unsigned int tocopy, magic_etc;
	uid_t rootid = 0;
	kuid_t rootkuid;
	ssize_t size;

	memset(cpu_caps, 0, sizeof(*cpu_caps));
	if (!inode)
		return -ENODATA;
	size = __vfs_getxattr((struct dentry *)dentry, inode, XATTR_NAME_CAPS, &data, XATTR_CAPS_SZ_3);
	if (size == -ENODATA || size == -EOPNOTSUPP)
		return -ENODATA;
	if (size < 0)
		return (int)size;
	if (size < (ssize_t)sizeof(magic_etc))
		return -EINVAL;

	cpu_caps->magic_etc = magic_etc = le32_to_cpu(data.magic_etc);
	switch (magic_etc & VFS_CAP_REVISION_MASK) {
	case VFS_CAP_REVISION_1:
		if (size != XATTR_CAPS_SZ_1)
			return -EINVAL;
		tocopy = 1;
		break;
	case VFS_CAP_REVISION_2:
		if (size != XATTR_CAPS_SZ_2)
			return -EINVAL;
		tocopy = 2;
		break;
	case VFS_CAP_REVISION_3:
		if (size != XATTR_CAPS_SZ_3)
			return -EINVAL;
		tocopy = 2;
		rootid = le32_to_cpu(data.rootid);
		break;
	default:
		return -EINVAL;
	}
	/* A record for another namespace's root does not apply here. */
	rootkuid = make_kuid(inode->i_sb->s_user_ns, rootid);
	if (!rootid_owns_currentns(rootkuid))
		return -ENODATA;
	for (unsigned int i = 0; i < tocopy; i++) {
		cpu_caps->permitted.cap[i] = le32_to_cpu(data.data[i].permitted);
		cpu_caps->inheritable.cap[i] = le32_to_cpu(data.data[i].inheritable);
	}
	cpu_caps->permitted.cap[1] &= CAP_LAST_U32_VALID_MASK;
	cpu_caps->inheritable.cap[1] &= CAP_LAST_U32_VALID_MASK;
	return 0;
}

int bprm_read_file_caps(struct norva_binprm *bprm, struct cpu_vfs_cap_data *caps)
{
	const struct path *path = &bprm->file->f_path;

	memset(caps, 0, sizeof(*caps));
	if (!file_caps_enabled)
		return -ENODATA;
	if (path->mnt->mnt_flags & MNT_NOSUID)
		return -ENODATA;
	if (!in_userns(path->mnt->mnt_sb->s_user_ns, current_cred()->user_ns))
		return -ENODATA;
	return get_vfs_caps_from_disk(path->dentry, caps);
}

bool privileged_wrt_inode_uidgid(struct user_namespace *ns, const struct inode *inode)
{
	return kuid_has_mapping(ns, inode->i_uid) && kgid_has_mapping(ns, inode->i_gid);
}

bool capable_wrt_inode_uidgid(const struct inode *inode, int cap)
{
	struct user_namespace *ns = current_user_ns();

	return ns_capable(ns, cap) && privileged_wrt_inode_uidgid(ns, inode);
}

/* A value that may be stored: revision 2 of 20 bytes or revision 3 of 24. */
static bool valid_caps_header(size_t size, const struct vfs_ns_cap_data *cap)
{
	u32 revision;

	if (size != XATTR_CAPS_SZ_2 && size != XATTR_CAPS_SZ_3)
		return false;
	revision = le32_to_cpu(cap->magic_etc) & VFS_CAP_REVISION_MASK;
	return (size == XATTR_CAPS_SZ_2 && revision == VFS_CAP_REVISION_2) ||
	       (size == XATTR_CAPS_SZ_3 && revision == VFS_CAP_REVISION_3);
}

int cap_convert_nscap(struct dentry *dentry, void **ivalue, size_t size)
{
	const struct vfs_ns_cap_data *cap = (const struct vfs_ns_cap_data *)*ivalue;
	struct inode *inode = dentry->d_inode;
	struct user_namespace *task_ns = current_user_ns(), *fs_ns;
	struct vfs_ns_cap_data *nscap;
	uid_t rootid = 0, nsrootid;
	kuid_t kroot;
	u32 nsmagic;

	if (!cap || !inode || !valid_caps_header(size, cap))
		return -EINVAL;
	if (!capable_wrt_inode_uidgid(inode, CAP_SETFCAP))
		return -EPERM;
	fs_ns = inode->i_sb->s_user_ns;
	if (size == XATTR_CAPS_SZ_2 && ns_capable(fs_ns, CAP_SETFCAP))
		return (int)size;

	if (size == XATTR_CAPS_SZ_3)
		rootid = le32_to_cpu(cap->rootid);
	kroot = make_kuid(task_ns, rootid);
	if (!uid_valid(kroot))
		return -EINVAL;
	nsrootid = from_kuid(fs_ns, kroot);
	if (nsrootid == (uid_t)-1)
		return -EINVAL;

	nscap = (struct vfs_ns_cap_data *)kmalloc(sizeof(*nscap), GFP_ATOMIC);
	if (!nscap)
		return -ENOMEM;
	nsmagic = VFS_CAP_REVISION_3;
	if (le32_to_cpu(cap->magic_etc) & VFS_CAP_FLAGS_EFFECTIVE)
		nsmagic |= VFS_CAP_FLAGS_EFFECTIVE;
	nscap->magic_etc = nsmagic;
	memcpy(nscap->data, cap->data, sizeof(nscap->data));
	nscap->rootid = nsrootid;
	kvfree(*ivalue);
	*ivalue = nscap;
	return XATTR_CAPS_SZ_3;
}

static bool is_security_name(const char *name)
{
	return !strncmp(name, XATTR_SECURITY_PREFIX, XATTR_SECURITY_PREFIX_LEN);
}

int cap_inode_setxattr(struct dentry *dentry, const char *name, const void *value, size_t size,
		       int flags)
{
	if (!is_security_name(name) || strcmp(name, XATTR_NAME_CAPS) == 0)
		return 0;
	return ns_capable(dentry->d_sb->s_user_ns, CAP_SYS_ADMIN) ? 0 : -EPERM;
}

int cap_inode_removexattr(struct dentry *dentry, const char *name)
{
	if (!is_security_name(name))
		return 0;
	if (strcmp(name, XATTR_NAME_CAPS) == 0) {
		if (!dentry->d_inode)
			return -EINVAL;
		return capable_wrt_inode_uidgid(dentry->d_inode, CAP_SETFCAP) ? 0 : -EPERM;
	}
	return ns_capable(dentry->d_sb->s_user_ns, CAP_SYS_ADMIN) ? 0 : -EPERM;
}

} /* extern "C" */
