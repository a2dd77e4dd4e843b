// SPDX-License-Identifier: GPL-2.0
/*
 * The root file-system type "rootfs": the tree the first mount of the
 * initial namespace is made of. Without "root=", and with "rootfstype="
 * absent or naming tmpfs, it is a tmpfs; otherwise a ramfs. Only the first
 * mount succeeds.
 */
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/ramfs.h>
#include <norva/shmem_fs.h>
#include <norva/string.h>
#include "do_mounts.h"

static bool is_tmpfs;

static struct dentry *rootfs_mount(struct file_system_type *fs_type, int flags, const char *dev_name,
				   void *data)
{
	static unsigned long once;

	if (test_and_set_bit(0, &once))
		return (struct dentry *)ERR_PTR(-ENODEV);
	return mount_nodev(fs_type, flags, data, is_tmpfs ? shmem_fill_super : ramfs_fill_super);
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
	if (!saved_root_name[0] && (!root_fs_names || strstr(root_fs_names, "tmpfs"))) {
		err = shmem_init();
		is_tmpfs = true;
	} else {
		err = init_ramfs_fs();
	}
	if (err)
		unregister_filesystem(&rootfs_fs_type);
	return err;
}
