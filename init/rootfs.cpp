// SPDX-License-Identifier: GPL-2.0
/*
 * The root file-system type "rootfs": the tree the first mount of the
 * initial namespace is made of. Its directories live in the dentry cache
 * (the simple file-system library); it starts empty.
 */
#include <norva/init.h>
#include <norva/fs.h>
#include <norva/libfs.h>

/* The magic statfs reports for the in-memory root. */
#define ROOTFS_MAGIC 0x858458f6

static int rootfs_fill_super(struct super_block *sb, void *data, int silent)
{
	static const struct tree_descr no_files[] = { { "", nullptr, 0 } };

	return simple_fill_super(sb, ROOTFS_MAGIC, no_files);
}

static struct dentry *rootfs_mount(struct file_system_type *fs_type, int flags, const char *dev_name,
				   void *data)
{
	return mount_nodev(fs_type, flags, data, rootfs_fill_super);
}

static struct file_system_type rootfs_fs_type = {
	.name = "rootfs",
	.mount = rootfs_mount,
	.kill_sb = kill_litter_super,
};

extern "C" int __init init_rootfs(void)
{
	return register_filesystem(&rootfs_fs_type);
}
