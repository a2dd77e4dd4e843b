// SPDX-License-Identifier: GPL-2.0
/*
 * umount(2) with forced, lazy and expiring unmounts, the shrinking of a
 * mount's expirable submounts, and the expiry of automounts.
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
#include <norva/rwsem.h>
#include <norva/atomic.h>
#include <norva/guard.h>
#include <uapi/norva/mount.h>
#include <uapi/norva/fcntl.h>
#include "mount.h"
#include "pnode.h"

/* Move the unused expirable descendants of parent to graveyard; returns how many. */
static int select_submounts(struct mount *parent, struct list_head *graveyard)
{
	struct mount *this_parent = parent;
	struct list_head *next;
	int found = 0;

repeat:
	next = this_parent->mnt_mounts.next;
resume:
	while (next != &this_parent->mnt_mounts) {
		struct list_head *tmp = next;
		struct mount *mnt = list_entry(tmp, struct mount, mnt_child);

		next = tmp->next;
		if (!(mnt->mnt.mnt_flags & MNT_SHRINKABLE))
			continue;
		/* Descend first into a submount that has submounts of its own. */
		if (!list_empty(&mnt->mnt_mounts)) {
			this_parent = mnt;
			goto repeat;
		}
		if (!propagate_mount_busy(mnt, 1)) {
			list_move_tail(&mnt->mnt_expire, graveyard);
			found++;
		}
	}
	/* Back up to the parent and go on with its next child. */
	if (this_parent != parent) {
		next = this_parent->mnt_child.next;
		this_parent = this_parent->mnt_parent;
		goto resume;
	}
	return found;
}

/* Unmount mnt's unused expirable submounts (namespace_sem and the mount_lock writer lock held). */
static void shrink_submounts(struct mount *mnt)
{
	LIST_HEAD(graveyard);
	struct mount *m;

	while (select_submounts(mnt, &graveyard)) {
		while (!list_empty(&graveyard)) {
			m = list_first_entry(&graveyard, struct mount, mnt_expire);
			touch_mnt_namespace(m->mnt_ns);
			umount_tree(m, (enum umount_tree_flags)(UMOUNT_PROPAGATE | UMOUNT_SYNC));
		}
	}
}

/*
 * One pass over an expiry list: a mount marked on the previous pass and
 * unused since is unmounted, every other one is marked.
 */
extern "C" void mark_mounts_for_expiry(struct list_head *mounts)
{
	struct mount *mnt, *next;
	LIST_HEAD(graveyard);

	if (list_empty(mounts))
		return;

	namespace_lock();
	lock_mount_hash();
	list_for_each_entry_safe(mnt, next, mounts, mnt_expire) {
		if (!xchg(&mnt->mnt_expiry_mark, 1) || propagate_mount_busy(mnt, 1))
			continue;
		list_move(&mnt->mnt_expire, &graveyard);
	}
	while (!list_empty(&graveyard)) {
		mnt = list_first_entry(&graveyard, struct mount, mnt_expire);
		touch_mnt_namespace(mnt->mnt_ns);
		umount_tree(mnt, (enum umount_tree_flags)(UMOUNT_PROPAGATE | UMOUNT_SYNC));
	}
	unlock_mount_hash();
	namespace_unlock();
}

/* The mount of the caller's root directory is mnt. */
static bool is_callers_root_mount(struct mount *mnt)
{
	struct fs_struct *fs = current->fs;
	nv::guard<spinlock_t> g(&fs->lock);

	return &mnt->mnt == fs->root.mnt;
}

static int do_umount(struct mount *mnt, int flags)
{
	struct super_block *sb = mnt->mnt.mnt_sb;
	int retval;

	retval = security_sb_umount(&mnt->mnt, flags);
	if (retval)
		return retval;

	if (flags & MNT_EXPIRE) {
		/* The caller's own root does not expire. */
		if (is_callers_root_mount(mnt) || (flags & (MNT_FORCE | MNT_DETACH)))
			return -EINVAL;

		/* The namespace's reference and the caller's lookup: no one else. */
		lock_mount_hash();
		if (mnt_get_count(mnt) != 2) {
			unlock_mount_hash();
			return -EBUSY;
		}
		unlock_mount_hash();

		if (!xchg(&mnt->mnt_expiry_mark, 1))
			return -EAGAIN;
	}

	if ((flags & MNT_FORCE) && sb->s_op->umount_begin)
		sb->s_op->umount_begin(sb);

	/* The caller's root is not detached: it becomes read-only instead. */
	if (is_callers_root_mount(mnt) && !(flags & MNT_DETACH)) {
		if (!ns_capable(sb->s_user_ns, CAP_SYS_ADMIN))
			return -EPERM;
		down_write(&sb->s_umount);
		if (!sb_rdonly(sb))
			retval = do_remount_sb(sb, SB_RDONLY, nullptr, 0);
		up_write(&sb->s_umount);
		return retval;
	}

	namespace_lock();
	lock_mount_hash();

	/* Locked meanwhile: a copy that another namespace's unlock has not freed. */
	retval = -EINVAL;
	if (mnt->mnt.mnt_flags & MNT_LOCKED)
		goto out;

	mnt_ns_event_bump();
	if (flags & MNT_DETACH) {
		if (!list_empty(&mnt->mnt_list))
			umount_tree(mnt, UMOUNT_PROPAGATE);
		retval = 0;
	} else {
		shrink_submounts(mnt);
		retval = -EBUSY;
		if (!propagate_mount_busy(mnt, 2)) {
			if (!list_empty(&mnt->mnt_list))
				umount_tree(mnt, (enum umount_tree_flags)(UMOUNT_PROPAGATE | UMOUNT_SYNC));
			retval = 0;
		}
	}
out:
	unlock_mount_hash();
	namespace_unlock();
	return retval;
}

extern "C" int ksys_umount(const char __user *name, int flags)
{
	struct path path;
	struct mount *mnt;
	int retval;
	int lookup_flags = 0;

	if (flags & ~(MNT_FORCE | MNT_DETACH | MNT_EXPIRE | UMOUNT_NOFOLLOW))
		return -EINVAL;
	if (!may_mount())
		return -EPERM;

	if (!(flags & UMOUNT_NOFOLLOW))
		lookup_flags |= LK_FOLLOW;

	retval = user_path_mountpoint_at(AT_FDCWD, name, lookup_flags, &path);
	if (retval)
		goto out;
	mnt = real_mount(path.mnt);
	retval = -EINVAL;
	if (path.dentry != path.mnt->mnt_root)
		goto dput_and_out;
	if (!check_mnt(mnt))
		goto dput_and_out;
	if (mnt->mnt.mnt_flags & MNT_LOCKED)
		goto dput_and_out;
	retval = -EPERM;
	if ((flags & MNT_FORCE) && !capable(CAP_SYS_ADMIN))
		goto dput_and_out;

	retval = do_umount(mnt, flags);
dput_and_out:
	/* The path's own reference does not clear the expiry mark. */
	dput(path.dentry);
	mntput_no_expire(mnt);
out:
	return retval;
}

extern "C" long sys_umount(char __user *name, int flags)
{
	return ksys_umount(name, flags);
}
