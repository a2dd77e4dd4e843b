// SPDX-License-Identifier: GPL-2.0
/*
 * debugfs: the tree of debugging entries. The first creation mounts the
 * file system internally and each entry pins that mount; all mounts share
 * the one super block, whose root takes the mount options (uid=, gid=,
 * mode=).
 */
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/debugfs.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/kobject.h>
#include <norva/libfs.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/parser.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/sysfs.h>
#include <norva/time.h>
#include <norva/user_namespace.h>

#include "internal.h"

#define DEBUGFS_MAGIC 0x64626720
#define DEBUGFS_DEFAULT_MODE 0700

static struct vfsmount *debugfs_mount;
static int debugfs_mount_count;
static bool debugfs_registered;

struct debugfs_mount_opts {
	kuid_t uid;
	kgid_t gid;
	umode_t mode;
};

struct debugfs_fs_info {
	struct debugfs_mount_opts mount_opts;
};

enum { Opt_uid, Opt_gid, Opt_mode, Opt_err };

static const match_table_t tokens = {
	{Opt_uid, "uid=%u"},
	{Opt_gid, "gid=%u"},
	{Opt_mode, "mode=%o"},
	{Opt_err, nullptr},
};

static struct inode *debugfs_get_inode(struct super_block *sb)
{
	struct inode *inode = new_inode(sb);
	if (inode) {
		inode->i_ino = get_next_ino();
		inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	}
	return inode;
}

static int debugfs_parse_options(char *data, struct debugfs_mount_opts *opts)
{
	substring_t args[MAX_OPT_ARGS];
	int option;
	char *p;

	opts->mode = DEBUGFS_DEFAULT_MODE;
	while ((p = strsep(&data, ",")) != nullptr) {
		if (!*p)
			continue;
		int token = match_token(p, tokens, args);
		switch (token) {
		case Opt_uid: {
			if (match_int(&args[0], &option))
				return -EINVAL;
			kuid_t uid = make_kuid(current_user_ns(), option);
			if (!uid_valid(uid))
				return -EINVAL;
			opts->uid = uid;
			break;
		}
		case Opt_gid: {
			if (match_int(&args[0], &option))
				return -EINVAL;
			kgid_t gid = make_kgid(current_user_ns(), option);
			if (!gid_valid(gid))
				return -EINVAL;
			opts->gid = gid;
			break;
		}
		case Opt_mode:
			if (match_octal(&args[0], &option))
				return -EINVAL;
			opts->mode = option & S_IALLUGO;
			break;
		default:
			/* Other options are ignored, without a word. */
			break;
		}
	}
	return 0;
}

static int debugfs_apply_options(struct super_block *sb)
{
	struct debugfs_fs_info *fsi = (struct debugfs_fs_info *)sb->s_fs_info;
	struct inode *inode = d_inode(sb->s_root);
	struct debugfs_mount_opts *opts = &fsi->mount_opts;
	inode->i_mode &= ~S_IALLUGO;
	inode->i_mode |= opts->mode;
	inode->i_uid = opts->uid;
	inode->i_gid = opts->gid;
	return 0;
}

static int debugfs_remount(struct super_block *sb, int *flags, char *data)
{
	struct debugfs_fs_info *fsi = (struct debugfs_fs_info *)sb->s_fs_info;
	/* RAM only: there is nothing to write back first. */
	int err = debugfs_parse_options(data, &fsi->mount_opts);
	if (err)
		return err;
	return debugfs_apply_options(sb);
}

static int debugfs_show_options(struct seq_file *m, struct dentry *root)
{
	struct debugfs_fs_info *fsi = (struct debugfs_fs_info *)root->d_sb->s_fs_info;
	struct debugfs_mount_opts *opts = &fsi->mount_opts;
	if (!uid_eq(opts->uid, GLOBAL_ROOT_UID))
		seq_printf(m, ",uid=%u", from_kuid_munged(&init_user_ns, opts->uid));
	if (!gid_eq(opts->gid, GLOBAL_ROOT_GID))
		seq_printf(m, ",gid=%u", from_kgid_munged(&init_user_ns, opts->gid));
	if (opts->mode != DEBUGFS_DEFAULT_MODE)
		seq_printf(m, ",mode=%o", opts->mode);
	return 0;
}

static void debugfs_i_callback(struct rcu_head *head)
{
	struct inode *inode = container_of(head, struct inode, i_rcu);
	if (S_ISLNK(inode->i_mode))
		kfree(inode->i_link);
	free_inode_nonrcu(inode);
}

static void debugfs_destroy_inode(struct inode *inode)
{
	call_rcu_sched(&inode->i_rcu, debugfs_i_callback);
}

static const struct super_operations debugfs_super_operations = {
	.destroy_inode = debugfs_destroy_inode,
	.statfs = simple_statfs,
	.remount_fs = debugfs_remount,
	.show_options = debugfs_show_options,
};

static void debugfs_release_dentry(struct dentry *dentry)
{
	void *fsd = dentry->d_fsdata;
	if (!((unsigned long)fsd & DEBUGFS_FSDATA_IS_REAL_FOPS_BIT))
		kfree(fsd);
}

/* The u32 array's record lives as long as its inode's last dentry. */
static void debugfs_dentry_iput(struct dentry *dentry, struct inode *inode)
{
	if (S_ISREG(inode->i_mode) && dentry->d_fsdata)
		debugfs_file_free_data(dentry, inode);
	iput(inode);
}

static struct vfsmount *debugfs_automount(struct path *path)
{
	debugfs_automount_t f = (debugfs_automount_t)path->dentry->d_fsdata;
	return f(path->dentry, d_inode(path->dentry)->i_private);
}

static const struct dentry_operations debugfs_dops = {
	.d_delete = always_delete_dentry,
	.d_release = debugfs_release_dentry,
	.d_iput = debugfs_dentry_iput,
	.d_automount = debugfs_automount,
};

static int debug_fill_super(struct super_block *sb, void *data, int silent)
{
	static const struct tree_descr debug_files[] = {{""}};
	struct debugfs_fs_info *fsi = (struct debugfs_fs_info *)kzalloc(sizeof(*fsi), GFP_KERNEL);
	sb->s_fs_info = fsi;
	if (!fsi)
		return -ENOMEM;
	int err = debugfs_parse_options((char *)data, &fsi->mount_opts);
	if (!err)
		err = simple_fill_super(sb, DEBUGFS_MAGIC, debug_files);
	if (err) {
		kfree(fsi);
		sb->s_fs_info = nullptr;
		return err;
	}
	sb->s_op = &debugfs_super_operations;
	sb->s_d_op = &debugfs_dops;
	debugfs_apply_options(sb);
	return 0;
}

static struct dentry *debug_mount(struct file_system_type *fs_type, int flags, const char *dev_name, void *data)
{
	return mount_single(fs_type, flags, data, debug_fill_super);
}

/* The options record goes with the super block. */
static void debugfs_kill_sb(struct super_block *sb)
{
	void *fsi = sb->s_fs_info;
	kill_litter_super(sb);
	kfree(fsi);
}

static struct file_system_type debug_fs_type = {
	.name = "debugfs",
	.mount = debug_mount,
	.kill_sb = debugfs_kill_sb,
};

extern "C" struct dentry *debugfs_lookup(const char *name, struct dentry *parent)
{
	if (IS_ERR(parent))
		return nullptr;
	if (!parent) {
		if (!debugfs_mount)
			return nullptr;
		parent = debugfs_mount->mnt_root;
	}
	struct dentry *dentry = lookup_one_len_unlocked(name, parent, strlen(name));
	if (IS_ERR(dentry))
		return nullptr;
	if (!d_really_is_positive(dentry)) {
		dput(dentry);
		return nullptr;
	}
	return dentry;
}
EXPORT_SYMBOL_GPL(debugfs_lookup);

/* The negative dentry for name, its parent locked; an error pointer leaves nothing held. */
static struct dentry *start_creating(const char *name, struct dentry *parent)
	__no_thread_safety_analysis /* returns with the parent's inode locked on success */
{
	pr_debug("debugfs: creating file '%s'\n", name);
	if (IS_ERR(parent))
		return parent;
	int error = simple_pin_fs(&debug_fs_type, &debugfs_mount, &debugfs_mount_count);
	if (error)
		return (struct dentry *)ERR_PTR(error);
	if (!parent)
		parent = debugfs_mount->mnt_root;

	inode_lock(d_inode(parent));
	struct dentry *dentry = lookup_one_len(name, parent, strlen(name));
	if (!IS_ERR(dentry) && d_really_is_positive(dentry)) {
		dput(dentry);
		dentry = (struct dentry *)ERR_PTR(-EEXIST);
	}
	if (IS_ERR(dentry)) {
		inode_unlock(d_inode(parent));
		simple_release_fs(&debugfs_mount, &debugfs_mount_count);
	}
	return dentry;
}

static struct dentry *failed_creating(struct dentry *dentry) __no_thread_safety_analysis
	/* releases the parent lock start_creating left held */
{
	inode_unlock(d_inode(dentry->d_parent));
	dput(dentry);
	simple_release_fs(&debugfs_mount, &debugfs_mount_count);
	return nullptr;
}

static struct dentry *end_creating(struct dentry *dentry) __no_thread_safety_analysis
	/* releases the parent lock start_creating left held */
{
	inode_unlock(d_inode(dentry->d_parent));
	return dentry;
}

static struct dentry *__debugfs_create_file(const char *name, umode_t mode, struct dentry *parent, void *data,
					    const struct file_operations *proxy_fops,
					    const struct file_operations *real_fops)
{
	if (!(mode & S_IFMT))
		mode |= S_IFREG;
	BUG_ON(!S_ISREG(mode));
	struct dentry *dentry = start_creating(name, parent);
	if (IS_ERR(dentry))
		return nullptr;
	struct inode *inode = debugfs_get_inode(dentry->d_sb);
	if (unlikely(!inode))
		return failed_creating(dentry);
	inode->i_mode = mode;
	inode->i_private = data;
	inode->i_fop = proxy_fops;
	dentry->d_fsdata = (void *)((unsigned long)real_fops | DEBUGFS_FSDATA_IS_REAL_FOPS_BIT);
	d_instantiate(dentry, inode);
	/* File-change notification comes with its core; there is none yet. */
	return end_creating(dentry);
}

extern "C" struct dentry *debugfs_create_file(const char *name, umode_t mode, struct dentry *parent, void *data,
					      const struct file_operations *fops)
{
	return __debugfs_create_file(name, mode, parent, data,
				     fops ? &debugfs_full_proxy_file_operations : &debugfs_noop_file_operations,
				     fops);
}
EXPORT_SYMBOL_GPL(debugfs_create_file);

extern "C" struct dentry *debugfs_create_file_unsafe(const char *name, umode_t mode, struct dentry *parent,
						     void *data, const struct file_operations *fops)
{
	return __debugfs_create_file(name, mode, parent, data,
				     fops ? &debugfs_open_proxy_file_operations : &debugfs_noop_file_operations,
				     fops);
}
EXPORT_SYMBOL_GPL(debugfs_create_file_unsafe);

extern "C" struct dentry *debugfs_create_file_size(const char *name, umode_t mode, struct dentry *parent,
						   void *data, const struct file_operations *fops, loff_t file_size)
{
	struct dentry *de = debugfs_create_file(name, mode, parent, data, fops);
	if (de)
		d_inode(de)->i_size = file_size;
	return de;
}
EXPORT_SYMBOL_GPL(debugfs_create_file_size);

extern "C" struct dentry *debugfs_create_dir(const char *name, struct dentry *parent)
{
	struct dentry *dentry = start_creating(name, parent);
	if (IS_ERR(dentry))
		return nullptr;
	struct inode *inode = debugfs_get_inode(dentry->d_sb);
	if (unlikely(!inode))
		return failed_creating(dentry);
	inode->i_mode = S_IFDIR | 0755;
	inode->i_op = &simple_dir_inode_operations;
	inode->i_fop = &simple_dir_operations;
	/* A directory inode starts with a link count of 2, for "." */
	inc_nlink(inode);
	d_instantiate(dentry, inode);
	inc_nlink(d_inode(dentry->d_parent));
	return end_creating(dentry);
}
EXPORT_SYMBOL_GPL(debugfs_create_dir);

extern "C" struct dentry *debugfs_create_automount(const char *name, struct dentry *parent,
						   debugfs_automount_t f, void *data)
{
	struct dentry *dentry = start_creating(name, parent);
	if (IS_ERR(dentry))
		return nullptr;
	struct inode *inode = debugfs_get_inode(dentry->d_sb);
	if (unlikely(!inode))
		return failed_creating(dentry);
	make_empty_dir_inode(inode);
	inode->i_flags |= IFLAG_AUTOMOUNT;
	inode->i_private = data;
	dentry->d_fsdata = (void *)f;
	/* The link count of a directory with "." and "..". */
	inc_nlink(inode);
	d_instantiate(dentry, inode);
	inc_nlink(d_inode(dentry->d_parent));
	return end_creating(dentry);
}
EXPORT_SYMBOL(debugfs_create_automount);

extern "C" struct dentry *debugfs_create_symlink(const char *name, struct dentry *parent, const char *target)
{
	char *link = kstrdup(target, GFP_KERNEL);
	if (!link)
		return nullptr;
	struct dentry *dentry = start_creating(name, parent);
	if (IS_ERR(dentry)) {
		kfree(link);
		return nullptr;
	}
	struct inode *inode = debugfs_get_inode(dentry->d_sb);
	if (unlikely(!inode)) {
		kfree(link);
		return failed_creating(dentry);
	}
	inode->i_mode = S_IFLNK | 0777;
	inode->i_op = &simple_symlink_inode_operations;
	inode->i_link = link;
	d_instantiate(dentry, inode);
	return end_creating(dentry);
}
EXPORT_SYMBOL_GPL(debugfs_create_symlink);

static int __debugfs_remove(struct dentry *dentry, struct dentry *parent)
{
	int ret = 0;
	if (!d_really_is_positive(dentry) || d_unhashed(dentry))
		return 0;
	dget(dentry);
	if (d_is_dir(dentry)) {
		ret = simple_rmdir(d_inode(parent), dentry);
		if (!ret)
			d_delete(dentry);
	} else {
		bool is_reg = d_is_reg(dentry);
		simple_unlink(d_inode(parent), dentry);
		d_delete(dentry);
		if (is_reg)
			debugfs_file_removed_wait(dentry);
	}
	dput(dentry);
	return ret;
}

extern "C" void debugfs_remove(struct dentry *dentry)
{
	if (IS_ERR_OR_NULL(dentry))
		return;
	struct dentry *parent = dentry->d_parent;
	int ret;
	inode_lock(d_inode(parent));
	ret = __debugfs_remove(dentry, parent);
	inode_unlock(d_inode(parent));
	if (!ret)
		simple_release_fs(&debugfs_mount, &debugfs_mount_count);
}
EXPORT_SYMBOL_GPL(debugfs_remove);

/* The first child with an inode that is still hashed; the caller holds parent's d_lock. */
static struct dentry *debugfs_first_child(struct dentry *parent)
{
	struct dentry *child;
	list_for_each_entry(child, &parent->d_subdirs, d_child) {
		if (!d_really_is_positive(child) || d_unhashed(child))
			continue;
		return child;
	}
	return nullptr;
}

extern "C" void debugfs_remove_recursive(struct dentry *dentry)
	__no_thread_safety_analysis /* one directory's inode lock is held at a time, going down and up */
{
	if (IS_ERR_OR_NULL(dentry))
		return;
	struct dentry *parent = dentry;
down:
	inode_lock(d_inode(parent));
loop:
	spin_lock(&parent->d_lock);
	for (struct dentry *child; (child = debugfs_first_child(parent));) {
		/* A child with children of its own is emptied first. */
		if (!list_empty(&child->d_subdirs)) {
			spin_unlock(&parent->d_lock);
			inode_unlock(d_inode(parent));
			parent = child;
			goto down;
		}
		spin_unlock(&parent->d_lock);
		if (!__debugfs_remove(child, parent))
			simple_release_fs(&debugfs_mount, &debugfs_mount_count);
		/* The list may have changed while it was unlocked. */
		goto loop;
	}
	spin_unlock(&parent->d_lock);

	inode_unlock(d_inode(parent));
	struct dentry *child = parent;
	parent = parent->d_parent;
	inode_lock(d_inode(parent));
	if (child != dentry)
		/* Go up: the emptied directory goes with its parent's next scan. */
		goto loop;

	if (!__debugfs_remove(child, parent))
		simple_release_fs(&debugfs_mount, &debugfs_mount_count);
	inode_unlock(d_inode(parent));
}
EXPORT_SYMBOL_GPL(debugfs_remove_recursive);

extern "C" struct dentry *debugfs_rename(struct dentry *old_dir, struct dentry *old_dentry,
					 struct dentry *new_dir, const char *new_name)
{
	if (IS_ERR(old_dir))
		return old_dir;
	if (IS_ERR(new_dir))
		return new_dir;
	if (IS_ERR_OR_NULL(old_dentry))
		return old_dentry;

	struct dentry *dentry = nullptr;
	struct dentry *trap = lock_rename(new_dir, old_dir);
	/* Source or destination directories don't exist, or a move into its own subtree. */
	if (d_really_is_negative(old_dir) || d_really_is_negative(new_dir))
		goto exit;
	if (d_really_is_negative(old_dentry) || old_dentry == trap || d_mountpoint(old_dentry))
		goto exit;
	dentry = lookup_one_len(new_name, new_dir, strlen(new_name));
	if (IS_ERR(dentry) || dentry == trap || d_really_is_positive(dentry))
		goto exit;
	if (simple_rename(d_inode(old_dir), old_dentry, d_inode(new_dir), dentry, 0))
		goto exit;
	d_move(old_dentry, dentry);
	unlock_rename(new_dir, old_dir);
	dput(dentry);
	return old_dentry;
exit:
	if (dentry && !IS_ERR(dentry))
		dput(dentry);
	unlock_rename(new_dir, old_dir);
	return nullptr;
}
EXPORT_SYMBOL_GPL(debugfs_rename);

extern "C" bool debugfs_initialized(void)
{
	return debugfs_registered;
}
EXPORT_SYMBOL_GPL(debugfs_initialized);

static int __init debugfs_init(void)
{
	int retval = sysfs_create_mount_point(kernel_kobj, "debug");
	if (retval)
		return retval;
	retval = register_filesystem(&debug_fs_type);
	if (retval)
		sysfs_remove_mount_point(kernel_kobj, "debug");
	else
		debugfs_registered = true;
	return retval;
}
/* After kernel_kobj, which is made at the same level. */
core_initcall_sync(debugfs_init);
