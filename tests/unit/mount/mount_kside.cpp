// SPDX-License-Identifier: GPL-2.0
/*
 * The mount tests' kernel side: the mount calls entered as from user
 * space, and stand-ins for the services they reach that the path tests'
 * world does not have (namespace capabilities, super-block remounts, user
 * strings).
 */
#include <norva/fs.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/fs_struct.h>
#include <norva/capability.h>
#include <norva/nsproxy.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <norva/err.h>
#include <uapi/norva/fcntl.h>
#include <asm/page.h>
#include <norva/errno.h>
#include "../../../fs/mount.h"
#include "mount_kside.h"

/* One user namespace: a capability in it is a capability of the task. */
extern "C" bool ns_capable(struct user_namespace *ns, int cap)
{
	return capable(cap);
}

/* Remounts change only the read-only bit; going read-only waits for no writer. */
extern "C" int do_remount_sb(struct super_block *sb, int sb_flags, void *data, int force)
{
	if ((sb_flags & SB_RDONLY) && !sb_rdonly(sb)) {
		int err = sb_prepare_remount_readonly(sb);

		if (err)
			return err;
		sb->s_readonly_remount = 0;
	}
	sb->s_flags = (sb->s_flags & ~SB_RDONLY) | (sb_flags & SB_RDONLY);
	return 0;
}

extern "C" char *strndup_user(const char __user *s, long n)
{
	long length = strnlen_user(s, n);
	char *p;

	if (!length)
		return (char *)ERR_PTR(-EFAULT);
	if (length > n)
		return (char *)ERR_PTR(-EINVAL);
	p = (char *)kmalloc(length, GFP_KERNEL);
	if (!p)
		return (char *)ERR_PTR(-ENOMEM);
	if (copy_from_user(p, s, length)) {
		kfree(p);
		return (char *)ERR_PTR(-EFAULT);
	}
	p[length - 1] = '\0';
	return p;
}

static int finish(long r)
{
	pt_run_task_work();
	return (int)r;
}

/*
 * A string as a user buffer: the user copies read whole words, so each
 * string goes into a zeroed page of its own first.
 */
static const char *user_str(int slot, const char *s)
{
	static char pages[3][PAGE_SIZE];

	if (!s)
		return nullptr;
	memset(pages[slot], 0, PAGE_SIZE);
	strscpy(pages[slot], s, PAGE_SIZE);
	return pages[slot];
}

int mt_mount(const char *dev, const char *dir, const char *type, unsigned long flags, const void *data)
{
	return finish(ksys_mount(user_str(0, dev), user_str(1, dir), user_str(2, type), flags,
				 (void *)data));
}

int mt_umount(const char *name, int flags)
{
	return finish(ksys_umount(user_str(0, name), flags));
}

int mt_pivot_root(const char *new_root, const char *put_old)
{
	return finish(sys_pivot_root(user_str(0, new_root), user_str(1, put_old)));
}

int mt_copy_options(const void *data, char *out, int len)
{
	void *page = copy_mount_options(data);

	if (IS_ERR(page))
		return PTR_ERR(page);
	memcpy(out, page, len);
	kfree(page);
	return 0;
}

void mt_set_mount_max(int max)
{
	sysctl_mount_max = max;
}

int mt_ns_mounts(void)
{
	return (int)current->nsproxy->mnt_ns->mounts;
}

int mt_sb_readonly(const char *name)
{
	struct path path;
	int err = kern_path(name, LK_FOLLOW, &path);

	if (err)
		return err;
	err = sb_rdonly(path.mnt->mnt_sb) ? 1 : 0;
	path_put(&path);
	return err;
}

void mt_root_to_ns_root(void)
{
	struct mount *root = current->nsproxy->mnt_ns->root;
	struct path path = { &root->mnt, root->mnt.mnt_root };

	set_fs_root(current->fs, &path);
	set_fs_pwd(current->fs, &path);
}

int mt_collect_count(const char *name)
{
	struct path path;
	struct vfsmount *tree;
	int n = 0;
	int err = kern_path(name, LK_FOLLOW, &path);

	if (err)
		return err;
	tree = collect_mounts(&path);
	path_put(&path);
	if (IS_ERR(tree))
		return PTR_ERR(tree);
	for (struct mount *p = real_mount(tree); p; p = next_mnt(p, real_mount(tree))) {
		if (p->mnt_ns || p->mnt_group_id)
			return -EINVAL; /* a copy in a namespace or a peer group */
		n++;
	}
	drop_collected_mounts(tree);
	pt_run_task_work();
	return n;
}

int mt_clone_private(const char *name)
{
	struct path path;
	struct vfsmount *m;
	int err = kern_path(name, LK_FOLLOW, &path);

	if (err)
		return err;
	m = clone_private_mount(&path);
	path_put(&path);
	if (IS_ERR(m))
		return PTR_ERR(m);
	err = (real_mount(m)->mnt_ns || real_mount(m)->mnt_group_id) ? -EINVAL : 0;
	mntput(m);
	pt_run_task_work();
	return err;
}

int mt_detach_mounts(const char *name)
{
	struct path path;
	struct mount *m;
	struct dentry *d;
	int err = kern_path_mountpoint(AT_FDCWD, name, &path, 0);

	if (err)
		return err;
	/* Down the stack of mounts to the dentry they all cover. */
	m = real_mount(path.mnt);
	while (mnt_has_parent(m) && m->mnt_mountpoint == m->mnt_parent->mnt.mnt_root)
		m = m->mnt_parent;
	d = dget(m->mnt_mountpoint);
	path_put(&path);
	__detach_mounts(d);
	dput(d);
	pt_run_task_work();
	return 0;
}
