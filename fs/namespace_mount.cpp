// SPDX-License-Identifier: GPL-2.0
/*
 * mount(2): the flag word decoded into one operation (remount, bind, a
 * change of propagation type, move or a new mount), and the attach of new
 * and automounted mounts.
 */
#include <norva/mount.h>
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/namei.h>
#include <norva/proc_ns.h>
#include <norva/libfs.h>
#include <norva/nsproxy.h>
#include <norva/capability.h>
#include <norva/security.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <norva/errno.h>
#include <norva/err.h>
#include <norva/gfp.h>
#include <norva/guard.h>
#include <norva/printk.h>
#include <norva/rwsem.h>
#include <asm/memory.h>
#include <asm/page.h>
#include <uapi/norva/mount.h>
#include "mount.h"
#include "pnode.h"

/* The super-block bits a mount(2) flag word passes on. */
#define MS_SB_FLAGS                                                                     \
	(MS_RDONLY | MS_SYNCHRONOUS | MS_MANDLOCK | MS_DIRSYNC | MS_SILENT | MS_POSIXACL | \
	 MS_I_VERSION | MS_LAZYTIME)

/* The access-time flags that a remount may name. */
#define MS_ATIME_FLAGS (MS_NOATIME | MS_NODIRATIME | MS_RELATIME | MS_STRICTATIME)

#define MS_PROPAGATION (MS_SHARED | MS_SLAVE | MS_PRIVATE | MS_UNBINDABLE)

static bool is_root_of_mount(const struct path *path)
{
	return path->mnt->mnt_root == path->dentry;
}

static bool has_locked_children(struct mount *mnt, struct dentry *dentry)
{
	struct mount *child;

	list_for_each_entry(child, &mnt->mnt_mounts, mnt_child) {
		if (!is_subdir(child->mnt_mountpoint, dentry))
			continue;
		if (child->mnt.mnt_flags & MNT_LOCKED)
			return true;
	}
	return false;
}

/* ---- Copying the arguments ---- */

extern "C" char *copy_mount_string(const void __user *data)
{
	return data ? strndup_user((const char __user *)data, PAGE_SIZE) : nullptr;
}

/*
 * A page of options, copied up to the first byte that cannot be read and
 * zero-filled beyond it; -EFAULT when not even the first byte reads.
 */
extern "C" void *copy_mount_options(const void __user *data)
{
	unsigned long size, left, addr = (unsigned long)data;
	char *copy;

	if (!data)
		return nullptr;
	copy = (char *)kmalloc(PAGE_SIZE, GFP_KERNEL);
	if (!copy)
		return ERR_PTR(-ENOMEM);

	/* The copy stops short of the end of user space. */
	size = PAGE_SIZE;
	if (addr < TASK_SIZE && TASK_SIZE - addr < PAGE_SIZE)
		size = TASK_SIZE - addr;

	left = copy_from_user(copy, data, size);
	if (left) {
		unsigned long i;

		for (i = 0; i < size; i++) {
			if (copy_from_user(copy + i, (const char __user *)data + i, 1))
				break;
		}
		if (!i) {
			kfree(copy);
			return ERR_PTR(-EFAULT);
		}
		size = i;
	}
	if (size < PAGE_SIZE)
		memset(copy + size, 0, PAGE_SIZE - size);
	return copy;
}

/* ---- Remount ---- */

static bool can_change_locked_flags(struct mount *mnt, unsigned int mnt_flags)
{
	unsigned int fl = mnt->mnt.mnt_flags;

	if ((fl & MNT_LOCK_READONLY) && !(mnt_flags & MNT_READONLY))
		return false;
	if ((fl & MNT_LOCK_NODEV) && !(mnt_flags & MNT_NODEV))
		return false;
	if ((fl & MNT_LOCK_NOSUID) && !(mnt_flags & MNT_NOSUID))
		return false;
	if ((fl & MNT_LOCK_NOEXEC) && !(mnt_flags & MNT_NOEXEC))
		return false;
	if ((fl & MNT_LOCK_ATIME) && ((fl & MNT_ATIME_MASK) != (mnt_flags & MNT_ATIME_MASK)))
		return false;
	return true;
}

/* Make this one mount read-only: -EBUSY while anyone writes through it. */
static int mnt_make_readonly(struct mount *mnt)
{
	int ret = 0;

	lock_mount_hash();
	mnt->mnt.mnt_flags |= MNT_WRITE_HOLD;
	/* Pairs with __mnt_want_write: a writer sees the hold or is counted. */
	smp_mb();
	if (mnt_get_writers(mnt) > 0)
		ret = -EBUSY;
	else
		mnt->mnt.mnt_flags |= MNT_READONLY;
	smp_wmb();
	mnt->mnt.mnt_flags &= ~MNT_WRITE_HOLD;
	unlock_mount_hash();
	return ret;
}

static void __mnt_unmake_readonly(struct mount *mnt)
{
	lock_mount_hash();
	mnt->mnt.mnt_flags &= ~MNT_READONLY;
	unlock_mount_hash();
}

static int change_mount_flags(struct vfsmount *mnt, int ms_flags)
{
	int readonly_request = ms_flags & MS_RDONLY;

	if (readonly_request == __mnt_is_readonly(mnt))
		return 0;
	if (readonly_request)
		return mnt_make_readonly(real_mount(mnt));
	__mnt_unmake_readonly(real_mount(mnt));
	return 0;
}

static int do_remount(struct path *path, int ms_flags, int sb_flags, int mnt_flags, void *data)
{
	struct super_block *sb = path->mnt->mnt_sb;
	struct mount *mnt = real_mount(path->mnt);
	int err;

	if (!check_mnt(mnt))
		return -EINVAL;
	if (!is_root_of_mount(path))
		return -EINVAL;
	if (!can_change_locked_flags(mnt, mnt_flags))
		return -EPERM;

	err = security_sb_remount(sb, data);
	if (err)
		return err;

	down_write(&sb->s_umount);
	if (ms_flags & MS_BIND)
		err = change_mount_flags(path->mnt, ms_flags);
	else if (!ns_capable(sb->s_user_ns, CAP_SYS_ADMIN))
		err = -EPERM;
	else
		err = do_remount_sb(sb, sb_flags, data, 0);
	if (!err) {
		lock_mount_hash();
		mnt_flags |= mnt->mnt.mnt_flags & ~MNT_USER_SETTABLE_MASK;
		mnt->mnt.mnt_flags = mnt_flags;
		touch_mnt_namespace(mnt->mnt_ns);
		unlock_mount_hash();
	}
	up_write(&sb->s_umount);
	return err;
}

/* ---- Bind ---- */

static int do_loopback(struct path *path, const char *old_name, int recurse)
{
	struct path old_path;
	struct mount *mnt = nullptr, *old, *parent;
	struct mountpoint *mp;
	int err;

	if (!old_name || !*old_name)
		return -EINVAL;
	err = kern_path(old_name, LK_FOLLOW | LK_AUTOMOUNT, &old_path);
	if (err)
		return err;

	err = -EINVAL;
	if (mnt_ns_loop(old_path.dentry))
		goto out;

	mp = lock_mount(path);
	err = PTR_ERR(mp);
	if (IS_ERR(mp))
		goto out;

	old = real_mount(old_path.mnt);
	parent = real_mount(path->mnt);

	err = -EINVAL;
	if (IS_MNT_UNBINDABLE(old))
		goto out2;
	/* A namespace file may be bound from outside the caller's namespace. */
	if (!check_mnt(parent) || (!check_mnt(old) && !is_nsfs_dentry(old_path.dentry)))
		goto out2;
	if (!recurse && has_locked_children(old, old_path.dentry))
		goto out2;

	if (recurse)
		mnt = copy_tree(old, old_path.dentry, CL_COPY_MNT_NS_FILE);
	else
		mnt = clone_mnt(old, old_path.dentry, 0);

	if (IS_ERR(mnt)) {
		err = PTR_ERR(mnt);
		goto out2;
	}

	mnt->mnt.mnt_flags &= ~MNT_LOCKED;

	err = graft_tree(mnt, parent, mp);
	if (err) {
		lock_mount_hash();
		umount_tree(mnt, UMOUNT_SYNC);
		unlock_mount_hash();
	}
out2:
	unlock_mount(mp);
out:
	path_put(&old_path);
	return err;
}

/* ---- Change of propagation type ---- */

/* The one propagation type of the flags, or 0 when there is not exactly one. */
static int flags_to_propagation_type(int ms_flags)
{
	int type = ms_flags & ~(MS_REC | MS_SILENT);

	if (!type || (type & ~MS_PROPAGATION) || (type & (type - 1)))
		return 0;
	return type;
}

static int do_change_type(struct path *path, int ms_flags)
{
	struct mount *m;
	struct mount *mnt = real_mount(path->mnt);
	int recurse = ms_flags & MS_REC;
	int type;
	int err = 0;

	if (!is_root_of_mount(path))
		return -EINVAL;

	type = flags_to_propagation_type(ms_flags);
	if (!type)
		return -EINVAL;

	namespace_lock();
	if (type == MS_SHARED) {
		err = invent_group_ids(mnt, recurse);
		if (err)
			goto out_unlock;
	}

	lock_mount_hash();
	for (m = mnt; m; m = (recurse ? next_mnt(m, mnt) : nullptr))
		change_mnt_propagation(m, type);
	unlock_mount_hash();

out_unlock:
	namespace_unlock();
	return err;
}

/* ---- Move ---- */

static bool tree_contains_unbindable(struct mount *mnt)
{
	struct mount *p;

	for (p = mnt; p; p = next_mnt(p, mnt)) {
		if (IS_MNT_UNBINDABLE(p))
			return true;
	}
	return false;
}

static int do_move_mount(struct path *path, const char *old_name)
{
	struct path old_path, parent_path;
	struct mount *p;
	struct mount *old;
	struct mountpoint *mp;
	int err;

	if (!old_name || !*old_name)
		return -EINVAL;
	err = kern_path(old_name, LK_FOLLOW, &old_path);
	if (err)
		return err;

	mp = lock_mount(path);
	err = PTR_ERR(mp);
	if (IS_ERR(mp))
		goto out;

	old = real_mount(old_path.mnt);
	p = real_mount(path->mnt);

	err = -EINVAL;
	if (!check_mnt(p) || !check_mnt(old))
		goto out1;
	if (old->mnt.mnt_flags & MNT_LOCKED)
		goto out1;
	if (!is_root_of_mount(&old_path))
		goto out1;
	if (!mnt_has_parent(old))
		goto out1;
	if (d_is_dir(path->dentry) != d_is_dir(old_path.dentry))
		goto out1;
	/* A mount whose parent is shared cannot leave the peers' view. */
	if (IS_MNT_SHARED(old->mnt_parent))
		goto out1;
	/* An unbindable mount cannot be copied to the peers of a shared one. */
	if (IS_MNT_SHARED(p) && tree_contains_unbindable(old))
		goto out1;

	err = -ELOOP;
	for (; mnt_has_parent(p); p = p->mnt_parent)
		if (p == old)
			goto out1;

	err = attach_recursive_mnt(old, real_mount(path->mnt), mp, &parent_path);
	if (err)
		goto out1;

	/* A moved mount no longer expires. */
	list_del_init(&old->mnt_expire);
out1:
	unlock_mount(mp);
	if (!err)
		path_put(&parent_path);
out:
	path_put(&old_path);
	return err;
}

/* ---- New mounts ---- */

static struct vfsmount *fs_set_subtype(struct vfsmount *mnt, const char *fstype)
{
	const char *subtype = strchr(fstype, '.');
	int err;

	if (subtype) {
		subtype++;
		err = -EINVAL;
		if (!subtype[0])
			goto err;
	} else {
		subtype = "";
	}
	mnt->mnt_sb->s_subtype = kstrdup(subtype, GFP_KERNEL);
	err = -ENOMEM;
	if (!mnt->mnt_sb->s_subtype)
		goto err;
	return mnt;
err:
	mntput(mnt);
	return (struct vfsmount *)ERR_PTR(err);
}

static bool mnt_already_visible(struct mnt_namespace *ns, struct vfsmount *new_mnt, int *new_mnt_flags)
{
	int new_flags = *new_mnt_flags;
	struct mount *mnt;
	bool visible = false;

	namespace_lock();
	list_for_each_entry(mnt, &ns->list, mnt_list) {
		struct mount *child;
		int mnt_flags;

		if (mnt->mnt.mnt_sb->s_type != new_mnt->mnt_sb->s_type)
			continue;
		/* Only a mount of the file system's very root counts. */
		if (mnt->mnt.mnt_root != mnt->mnt.mnt_sb->s_root)
			continue;

		mnt_flags = mnt->mnt.mnt_flags;
		if (sb_rdonly(mnt->mnt.mnt_sb))
			mnt_flags |= MNT_LOCK_READONLY;
		if ((mnt_flags & MNT_LOCK_READONLY) && !(new_flags & MNT_READONLY))
			continue;
		if ((mnt_flags & MNT_LOCK_ATIME) &&
		    ((mnt_flags & MNT_ATIME_MASK) != (new_flags & MNT_ATIME_MASK)))
			continue;

		/* Every locked mount on it must cover only a permanently empty directory. */
		list_for_each_entry(child, &mnt->mnt_mounts, mnt_child) {
			struct inode *inode = child->mnt_mountpoint->d_inode;

			if (!(child->mnt.mnt_flags & MNT_LOCKED))
				continue;
			if (!is_empty_dir_inode(inode))
				goto next;
		}
		*new_mnt_flags |= mnt_flags & (MNT_LOCK_READONLY | MNT_LOCK_ATIME);
		visible = true;
		goto found;
	next:;
	}
found:
	namespace_unlock();
	return visible;
}

/* A mount in a user namespace must not show more than the caller already sees. */
static bool mount_too_revealing(struct vfsmount *mnt, int *new_mnt_flags)
{
	const unsigned long required_iflags = SB_I_NOEXEC | SB_I_NODEV;
	struct mnt_namespace *ns = current->nsproxy->mnt_ns;
	unsigned long s_iflags;

	if (ns->user_ns == &init_user_ns)
		return false;
	s_iflags = mnt->mnt_sb->s_iflags;
	if (!(s_iflags & SB_I_USERNS_VISIBLE))
		return false;
	if ((s_iflags & required_iflags) != required_iflags) {
		WARN_ONCE(1, "Expected s_iflags to contain 0x%lx\n", required_iflags);
		return true;
	}
	return !mnt_already_visible(ns, mnt, new_mnt_flags);
}

static int do_new_mount(struct path *path, const char *fstype, int sb_flags, int mnt_flags,
			const char *name, void *data)
{
	struct file_system_type *type;
	struct vfsmount *mnt;
	int err;

	if (!fstype)
		return -EINVAL;
	type = get_fs_type(fstype);
	if (!type)
		return -ENODEV;

	mnt = vfs_kern_mount(type, sb_flags, name, data);
	if (!IS_ERR(mnt) && (type->fs_flags & FS_HAS_SUBTYPE) && !mnt->mnt_sb->s_subtype) {
		struct super_block *sb = mnt->mnt_sb;

		down_write(&sb->s_umount);
		mnt = fs_set_subtype(mnt, fstype);
		up_write(&sb->s_umount);
	}
	put_filesystem(type);
	if (IS_ERR(mnt))
		return PTR_ERR(mnt);

	if (mount_too_revealing(mnt, &mnt_flags)) {
		mntput(mnt);
		return -EPERM;
	}

	err = do_add_mount(real_mount(mnt), path, mnt_flags);
	if (err)
		mntput(mnt);
	return err;
}

/* ---- mount(2) ---- */

extern "C" long do_mount(const char *dev_name, const char __user *dir_name, const char *type_page,
			 unsigned long flags, void *data_page)
{
	struct path path;
	unsigned int mnt_flags = 0;
	int sb_flags;
	int retval;

	/* The old calling convention's marker is dropped first. */
	if ((flags & MS_MGC_MSK) == MS_MGC_VAL)
		flags &= ~MS_MGC_MSK;

	if (data_page)
		((char *)data_page)[PAGE_SIZE - 1] = 0;

	if (flags & MS_NOUSER)
		return -EINVAL;

	retval = user_path_at(AT_FDCWD, dir_name, LK_FOLLOW, &path);
	if (retval)
		return retval;

	retval = security_sb_mount(dev_name, &path, type_page, flags, data_page);
	if (retval)
		goto dput_out;

	retval = -EPERM;
	if (!may_mount())
		goto dput_out;
	if (flags & MS_MANDLOCK) {
		printk_once(KERN_WARNING
			    "======================================================\n"
			    "WARNING: the mand mount option is being deprecated and\n"
			    "         will be removed in v5.15!\n"
			    "======================================================\n");
		if (!capable(CAP_SYS_ADMIN))
			goto dput_out;
	}

	if (!(flags & MS_NOATIME))
		mnt_flags |= MNT_RELATIME;
	if (flags & MS_NOSUID)
		mnt_flags |= MNT_NOSUID;
	if (flags & MS_NODEV)
		mnt_flags |= MNT_NODEV;
	if (flags & MS_NOEXEC)
		mnt_flags |= MNT_NOEXEC;
	if (flags & MS_NOATIME)
		mnt_flags |= MNT_NOATIME;
	if (flags & MS_NODIRATIME)
		mnt_flags |= MNT_NODIRATIME;
	if (flags & MS_STRICTATIME)
		mnt_flags &= ~(MNT_RELATIME | MNT_NOATIME);
	if (flags & MS_RDONLY)
		mnt_flags |= MNT_READONLY;

	/* A remount that names no access-time flag keeps the mount's. */
	if ((flags & MS_REMOUNT) && !(flags & MS_ATIME_FLAGS)) {
		mnt_flags &= ~MNT_ATIME_MASK;
		mnt_flags |= path.mnt->mnt_flags & MNT_ATIME_MASK;
	}

	sb_flags = flags & MS_SB_FLAGS;

	if (flags & MS_REMOUNT)
		retval = do_remount(&path, flags, sb_flags, mnt_flags, data_page);
	else if (flags & MS_BIND)
		retval = do_loopback(&path, dev_name, flags & MS_REC);
	else if (flags & MS_PROPAGATION)
		retval = do_change_type(&path, flags);
	else if (flags & MS_MOVE)
		retval = do_move_mount(&path, dev_name);
	else
		retval = do_new_mount(&path, type_page, sb_flags, mnt_flags, dev_name, data_page);
dput_out:
	path_put(&path);
	return retval;
}

extern "C" int ksys_mount(const char __user *dev_name, const char __user *dir_name, const char __user *type,
			  unsigned long flags, void __user *data)
{
	char *kernel_type;
	char *kernel_dev;
	void *options;
	int ret;

	kernel_type = copy_mount_string(type);
	ret = PTR_ERR(kernel_type);
	if (IS_ERR(kernel_type))
		goto out_type;

	kernel_dev = copy_mount_string(dev_name);
	ret = PTR_ERR(kernel_dev);
	if (IS_ERR(kernel_dev))
		goto out_dev;

	options = copy_mount_options(data);
	ret = PTR_ERR(options);
	if (IS_ERR(options))
		goto out_data;

	ret = (int)do_mount(kernel_dev, dir_name, kernel_type, flags, options);

	kfree(options);
out_data:
	kfree(kernel_dev);
out_dev:
	kfree(kernel_type);
out_type:
	return ret;
}

extern "C" long sys_mount(char __user *dev_name, char __user *dir_name, char __user *type,
			  unsigned long flags, void __user *data)
{
	return ksys_mount(dev_name, dir_name, type, flags, data);
}
