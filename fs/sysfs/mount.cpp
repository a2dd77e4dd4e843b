// SPDX-License-Identifier: GPL-2.0
/*
 * The sysfs hierarchy's root and the "sysfs" file-system type: a mount
 * shows the tree filtered by the mounting task's network namespace, one
 * super block per namespace.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/kernfs.h>
#include <norva/kobject_ns.h>
#include <norva/sysfs.h>

#define SYSFS_MAGIC 0x62656572

static struct kernfs_root *sysfs_root;
struct kernfs_node *sysfs_root_kn;

static struct dentry *sysfs_mount(struct file_system_type *fs_type, int flags, const char *dev_name, void *data)
{
	if (!(flags & SB_KERNMOUNT)) {
		if (!kobj_ns_current_may_mount(KOBJ_NS_TYPE_NET))
			return (struct dentry *)ERR_PTR(-EPERM);
	}
	void *ns = kobj_ns_grab_current(KOBJ_NS_TYPE_NET);
	bool new_sb = false;
	struct dentry *root = kernfs_mount_ns(fs_type, flags, sysfs_root, SYSFS_MAGIC, &new_sb, ns);
	/* A new super block keeps the namespace reference until it is killed. */
	if (IS_ERR(root) || !new_sb)
		kobj_ns_drop(KOBJ_NS_TYPE_NET, ns);
	else
		root->d_sb->s_iflags |= SB_I_USERNS_VISIBLE;
	return root;
}

static void sysfs_kill_sb(struct super_block *sb)
{
	void *ns = (void *)kernfs_super_ns(sb);
	kernfs_kill_sb(sb);
	kobj_ns_drop(KOBJ_NS_TYPE_NET, ns);
}

static struct file_system_type sysfs_fs_type = {
	.name = "sysfs",
	.fs_flags = FS_USERNS_MOUNT,
	.mount = sysfs_mount,
	.kill_sb = sysfs_kill_sb,
};

extern "C" int __init sysfs_init(void)
{
	if (sysfs_root_kn)
		return 0;
	kernfs_init();
	sysfs_root = kernfs_create_root(nullptr, KERNFS_ROOT_EXTRA_OPEN_PERM_CHECK, nullptr);
	if (IS_ERR(sysfs_root))
		return PTR_ERR(sysfs_root);
	sysfs_root_kn = sysfs_root->kn;
	int err = register_filesystem(&sysfs_fs_type);
	if (err) {
		kernfs_destroy_root(sysfs_root);
		sysfs_root_kn = nullptr;
		return err;
	}
	return 0;
}
