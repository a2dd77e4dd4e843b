// SPDX-License-Identifier: GPL-2.0
/*
 * The RAM file system ("ramfs"): everything but inode creation and the
 * mount option comes from the simple file-system library and the generic
 * page-cache operations. Its pages are unevictable and never written back.
 */
#include <norva/dcache.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/libfs.h>
#include <norva/namei.h>
#include <norva/pagemap.h>
#include <norva/parser.h>
#include <norva/ramfs.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/time.h>

#define RAMFS_MAGIC 0x858458f6
#define RAMFS_DEFAULT_MODE 0755

struct ramfs_mount_opts {
	umode_t mode;
};

struct ramfs_fs_info {
	struct ramfs_mount_opts mount_opts;
};

/* Defined below, after the operations it names. */
extern const struct inode_operations ramfs_dir_inode_operations;

static const struct address_space_operations ramfs_aops = {
	.readpage = simple_readpage,
	.set_page_dirty = __set_page_dirty_no_writeback,
	.write_begin = simple_write_begin,
	.write_end = simple_write_end,
};

extern "C" {

struct inode *ramfs_get_inode(struct super_block *sb, const struct inode *dir, umode_t mode,
			      dev_t dev)
{
	struct inode *inode = new_inode(sb);

	if (!inode)
		return nullptr;
	inode->i_ino = get_next_ino();
	inode_init_owner(inode, dir, mode);
	inode->i_mapping->a_ops = &ramfs_aops;
	mapping_set_gfp_mask(inode->i_mapping, GFP_HIGHUSER);
	mapping_set_unevictable(inode->i_mapping);
	inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	switch (mode & S_IFMT) {
	default:
		init_special_inode(inode, mode, dev);
		break;
	case S_IFREG:
		inode->i_op = &ramfs_file_inode_operations;
		inode->i_fop = &ramfs_file_operations;
		break;
	case S_IFDIR:
		inode->i_op = &ramfs_dir_inode_operations;
		inode->i_fop = &simple_dir_operations;
		/* The entry in its parent and its own ".". */
		inc_nlink(inode);
		break;
	case S_IFLNK:
		inode->i_op = &page_symlink_inode_operations;
		/* Link bodies are read through the kernel's own mapping of the page. */
		mapping_set_gfp_mask(inode->i_mapping, GFP_USER);
		break;
	}
	return inode;
}

} /* extern "C" */

/* Pins the new dentry: the entry stays in memory until it is unlinked. */
static void ramfs_attach(struct inode *dir, struct dentry *dentry, struct inode *inode)
{
	d_instantiate(dentry, inode);
	dget(dentry);
	dir->i_mtime = dir->i_ctime = current_time(dir);
}

static int ramfs_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev)
{
	struct inode *inode = ramfs_get_inode(dir->i_sb, dir, mode, dev);

	if (!inode)
		return -ENOSPC;
	ramfs_attach(dir, dentry, inode);
	return 0;
}

static int ramfs_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	int retval = ramfs_mknod(dir, dentry, mode | S_IFDIR, 0);

	if (!retval)
		inc_nlink(dir);
	return retval;
}

static int ramfs_create(struct inode *dir, struct dentry *dentry, umode_t mode, bool excl)
{
	return ramfs_mknod(dir, dentry, mode | S_IFREG, 0);
}

static int ramfs_symlink(struct inode *dir, struct dentry *dentry, const char *symname)
{
	struct inode *inode = ramfs_get_inode(dir->i_sb, dir, S_IFLNK | S_IRWXUGO, 0);
	int error;

	if (!inode)
		return -ENOSPC;
	error = page_symlink(inode, symname, strlen(symname) + 1);
	if (error) {
		iput(inode);
		return error;
	}
	ramfs_attach(dir, dentry, inode);
	return 0;
}

const struct inode_operations ramfs_dir_inode_operations = {
	.lookup = simple_lookup,
	.create = ramfs_create,
	.link = simple_link,
	.unlink = simple_unlink,
	.symlink = ramfs_symlink,
	.mkdir = ramfs_mkdir,
	.rmdir = simple_rmdir,
	.mknod = ramfs_mknod,
	.rename = simple_rename,
};

static int ramfs_show_options(struct seq_file *m, struct dentry *root)
{
	struct ramfs_fs_info *fsi = (struct ramfs_fs_info *)root->d_sb->s_fs_info;

	if (fsi->mount_opts.mode != RAMFS_DEFAULT_MODE)
		seq_printf(m, ",mode=%o", fsi->mount_opts.mode);
	return 0;
}

static const struct super_operations ramfs_ops = {
	.drop_inode = generic_delete_inode,
	.statfs = simple_statfs,
	.show_options = ramfs_show_options,
};

enum { Opt_mode, Opt_err };

static const match_table_t tokens = {
	{ Opt_mode, "mode=%o" },
	{ Opt_err, nullptr },
};

/* "mode=" sets the root's permissions; every other option is ignored. */
static int ramfs_parse_options(char *data, struct ramfs_mount_opts *opts)
{
	substring_t args[MAX_OPT_ARGS];
	char *p;

	opts->mode = RAMFS_DEFAULT_MODE;
	while ((p = strsep(&data, ",")) != nullptr) {
		int option;

		if (!*p)
			continue;
		if (match_token(p, tokens, args) == Opt_mode) {
			if (match_octal(&args[0], &option))
				return -EINVAL;
			opts->mode = option & S_IALLUGO;
		}
	}
	return 0;
}

extern "C" {

int ramfs_fill_super(struct super_block *sb, void *data, int silent)
{
	struct ramfs_fs_info *fsi;
	struct inode *inode;
	int err;

	fsi = (struct ramfs_fs_info *)kzalloc(sizeof(*fsi), GFP_KERNEL);
	sb->s_fs_info = fsi;
	if (!fsi)
		return -ENOMEM;
	err = ramfs_parse_options((char *)data, &fsi->mount_opts);
	if (err)
		return err;

	sb->s_maxbytes = MAX_LFS_FILESIZE;
	sb->s_blocksize = PAGE_SIZE;
	sb->s_blocksize_bits = PAGE_SHIFT;
	sb->s_magic = RAMFS_MAGIC;
	sb->s_op = &ramfs_ops;
	sb->s_time_gran = 1;

	inode = ramfs_get_inode(sb, nullptr, S_IFDIR | fsi->mount_opts.mode, 0);
	sb->s_root = d_make_root(inode);
	if (!sb->s_root)
		return -ENOMEM;
	return 0;
}

} /* extern "C" */

static struct dentry *ramfs_mount(struct file_system_type *fs_type, int flags, const char *dev_name,
				  void *data)
{
	return mount_nodev(fs_type, flags, data, ramfs_fill_super);
}

static void ramfs_kill_sb(struct super_block *sb)
{
	kfree(sb->s_fs_info);
	kill_litter_super(sb);
}

static struct file_system_type ramfs_fs_type = {
	.name = "ramfs",
	.fs_flags = FS_USERNS_MOUNT,
	.mount = ramfs_mount,
	.kill_sb = ramfs_kill_sb,
};

extern "C" int __init init_ramfs_fs(void)
{
	static bool once;

	if (once)
		return 0;
	once = true;
	return register_filesystem(&ramfs_fs_type);
}
fs_initcall(init_ramfs_fs);
