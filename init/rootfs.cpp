// SPDX-License-Identifier: GPL-2.0
/*
 * The root file-system type "rootfs": the tree the first mount of the
 * initial namespace is made of. It is a ramfs (tmpfs is not built, so the
 * choice of tmpfs for it is never made); only the first mount succeeds.
 */
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/ramfs.h>

static struct dentry *rootfs_mount(struct file_system_type *fs_type, int flags, const char *dev_name,
				   void *data)
{
	static unsigned long once;

	if (test_and_set_bit(0, &once))
		return (struct dentry *)ERR_PTR(-ENODEV);
	return mount_nodev(fs_type, flags, data, ramfs_fill_super);
}

static struct file_system_type rootfs_fs_type = {
	.name = "rootfs",
	.mount = rootfs_mount,
	.kill_sb = kill_litter_super,
};

extern "C" int __init init_rootfs(void)
{
	int err = register_filesystem(&rootfs_fs_type);

	if (err)
		return err;
	err = init_ramfs_fs();
	if (err)
		unregister_filesystem(&rootfs_fs_type);
	return err;
}
