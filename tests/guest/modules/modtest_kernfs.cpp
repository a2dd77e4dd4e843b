// SPDX-License-Identifier: GPL-2.0
/*
 * A test module with a kernfs hierarchy that supports file handles,
 * mountable as "kernfstest": a directory "d" with a file "f", a file
 * "victim", and a file "remove" whose write removes "victim".
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/kernfs.h>
#include <norva/module.h>
#include <norva/printk.h>
#include <norva/seq_file.h>

#define KERNFSTEST_MAGIC 0x6b667374

static struct kernfs_root *test_root;
static struct kernfs_node *victim;

static int show_name(struct seq_file *sf, void *v)
{
	struct kernfs_open_file *of = (struct kernfs_open_file *)sf->private_;

	seq_printf(sf, "%s\n", of->kn->name);
	return 0;
}

static ssize_t remove_victim(struct kernfs_open_file *of, char *buf, size_t bytes, loff_t off)
{
	if (victim) {
		kernfs_remove(victim);
		victim = nullptr;
	}
	return (ssize_t)bytes;
}

static const struct kernfs_ops name_ops = {
	.open = nullptr,
	.release = nullptr,
	.seq_show = show_name,
	.seq_start = nullptr,
	.seq_next = nullptr,
	.seq_stop = nullptr,
	.read = nullptr,
	.atomic_write_len = 0,
	.prealloc = false,
	.write = nullptr,
	.mmap = nullptr,
};

static const struct kernfs_ops remove_ops = {
	.open = nullptr,
	.release = nullptr,
	.seq_show = nullptr,
	.seq_start = nullptr,
	.seq_next = nullptr,
	.seq_stop = nullptr,
	.read = nullptr,
	.atomic_write_len = 0,
	.prealloc = false,
	.write = remove_victim,
	.mmap = nullptr,
};

static struct dentry *kernfstest_mount(struct file_system_type *fs_type, int flags, const char *dev_name,
				       void *data)
{
	return kernfs_mount(fs_type, flags, test_root, KERNFSTEST_MAGIC, nullptr);
}

static struct file_system_type kernfstest_fs_type = {
	.name = "kernfstest",
	.mount = kernfstest_mount,
	.kill_sb = kernfs_kill_sb,
	.owner = THIS_MODULE,
};

static struct kernfs_node *add_file(struct kernfs_node *parent, const char *name, umode_t mode,
				    const struct kernfs_ops *ops)
{
	return __kernfs_create_file(parent, name, mode, GLOBAL_ROOT_UID, GLOBAL_ROOT_GID, 0, ops, nullptr,
				    nullptr);
}

static int __init modtest_kernfs_init(void)
{
	struct kernfs_node *d, *kn;
	int err;

	test_root = kernfs_create_root(nullptr, KERNFS_ROOT_SUPPORT_EXPORTOP, nullptr);
	if (IS_ERR(test_root))
		return PTR_ERR(test_root);
	d = kernfs_create_dir(test_root->kn, "d", 0755, nullptr);
	err = IS_ERR(d) ? PTR_ERR(d) : 0;
	if (!err) {
		kn = add_file(d, "f", S_IFREG | 0444, &name_ops);
		err = IS_ERR(kn) ? PTR_ERR(kn) : 0;
	}
	if (!err) {
		victim = add_file(test_root->kn, "victim", S_IFREG | 0444, &name_ops);
		err = IS_ERR(victim) ? PTR_ERR(victim) : 0;
	}
	if (!err) {
		kn = add_file(test_root->kn, "remove", S_IFREG | 0200, &remove_ops);
		err = IS_ERR(kn) ? PTR_ERR(kn) : 0;
	}
	if (!err)
		err = register_filesystem(&kernfstest_fs_type);
	if (err) {
		kernfs_destroy_root(test_root);
		return err;
	}
	pr_info("modtest_kernfs: ready\n");
	return 0;
}

static void __exit modtest_kernfs_exit(void)
{
	unregister_filesystem(&kernfstest_fs_type);
	kernfs_destroy_root(test_root);
}

module_init(modtest_kernfs_init);
module_exit(modtest_kernfs_exit);
MODULE_LICENSE("GPL");
