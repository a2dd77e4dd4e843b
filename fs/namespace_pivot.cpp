// SPDX-License-Identifier: GPL-2.0
/*
 * pivot_root(2): new_root becomes the caller's root mount and the old
 * root moves to put_old, below it.
 */
#include <norva/mount.h>
#include <norva/fs.h>
#include <norva/fs_struct.h>
#include <norva/dcache.h>
#include <norva/namei.h>
#include <norva/nsproxy.h>
#include <norva/capability.h>
#include <norva/security.h>
#include <norva/sched.h>
#include <norva/errno.h>
#include <uapi/norva/fcntl.h>
#include "mount.h"
#include "pnode.h"

extern "C" long sys_pivot_root(const char __user *new_root, const char __user *put_old)
{
	struct path new_path, old_path, parent_path, root_parent, root;
	struct mount *new_mnt, *root_mnt, *old_mnt;
	struct mountpoint *old_mp, *root_mp;
	int error;

	if (!may_mount())
		return -EPERM;

	error = user_path_at(AT_FDCWD, new_root, LK_FOLLOW | LK_DIRECTORY, &new_path);
	if (error)
		goto out0;

	error = user_path_at(AT_FDCWD, put_old, LK_FOLLOW | LK_DIRECTORY, &old_path);
	if (error)
		goto out1;

	error = security_sb_pivotroot(&old_path, &new_path);
	if (error)
		goto out2;

	get_fs_root(current->fs, &root);
	old_mp = lock_mount(&old_path);
	error = PTR_ERR(old_mp);
	if (IS_ERR(old_mp))
		goto out3;

	error = -EINVAL;
	new_mnt = real_mount(new_path.mnt);
	root_mnt = real_mount(root.mnt);
	old_mnt = real_mount(old_path.mnt);
	if (IS_MNT_SHARED(old_mnt) || IS_MNT_SHARED(new_mnt->mnt_parent) ||
	    IS_MNT_SHARED(root_mnt->mnt_parent))
		goto out4;
	if (!check_mnt(root_mnt) || !check_mnt(new_mnt))
		goto out4;
	if (new_mnt->mnt.mnt_flags & MNT_LOCKED)
		goto out4;
	error = -ENOENT;
	if (d_unlinked(new_path.dentry))
		goto out4;
	error = -EBUSY;
	if (new_mnt == root_mnt || old_mnt == root_mnt)
		goto out4; /* the loop would close on itself */
	error = -EINVAL;
	if (root.mnt->mnt_root != root.dentry)
		goto out4; /* not a mount's root */
	if (!mnt_has_parent(root_mnt))
		goto out4; /* not attached */
	root_mp = root_mnt->mnt_mp;
	if (new_path.mnt->mnt_root != new_path.dentry)
		goto out4; /* not a mount's root */
	if (!mnt_has_parent(new_mnt))
		goto out4; /* not attached */
	/* put_old must lie below new_root. */
	if (!is_path_reachable(old_mnt, old_path.dentry, &new_path))
		goto out4;
	/* And new_root below the current root. */
	if (!is_path_reachable(new_mnt, new_path.dentry, &root))
		goto out4;
	root_mp->m_count++; /* pin it so it won't go away */
	lock_mount_hash();
	detach_mnt(new_mnt, &parent_path);
	detach_mnt(root_mnt, &root_parent);
	if (root_mnt->mnt.mnt_flags & MNT_LOCKED) {
		new_mnt->mnt.mnt_flags |= MNT_LOCKED;
		root_mnt->mnt.mnt_flags &= ~MNT_LOCKED;
	}
	/* The old root goes on put_old, the new root where the old one was. */
	attach_mnt(root_mnt, old_mnt, old_mp);
	attach_mnt(new_mnt, real_mount(root_parent.mnt), root_mp);
	touch_mnt_namespace(current->nsproxy->mnt_ns);
	/* A mount that became the root no longer expires. */
	list_del_init(&new_mnt->mnt_expire);
	put_mountpoint(root_mp);
	unlock_mount_hash();
	chroot_fs_refs(&root, &new_path);
	error = 0;
out4:
	unlock_mount(old_mp);
	if (!error) {
		path_put(&root_parent);
		path_put(&parent_path);
	}
out3:
	path_put(&root);
out2:
	path_put(&old_path);
out1:
	path_put(&new_path);
out0:
	return error;
}
