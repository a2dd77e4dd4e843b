// SPDX-License-Identifier: GPL-2.0
/*
 * Anonymous inodes: one internal file system, "anon_inodefs", never
 * registered (so never mountable by users), and one inode on it shared by
 * every anonymous file. Each file gets its own unhashed dentry carrying
 * the caller's name.
 */
#include <norva/anon_inodes.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <uapi/norva/fcntl.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/libfs.h>
#include <norva/module.h>
#include <norva/mount.h>
#include <norva/path.h>

#define ANON_INODE_FS_MAGIC 0x09041934

static struct vfsmount *anon_inode_mnt;
static struct inode *anon_inode_inode;

static char *anon_inodefs_dname(struct dentry *dentry, char *buffer, int buflen)
{
	return dynamic_dname(dentry, buffer, buflen, "anon_inode:%s", dentry->d_name.name);
}

static const struct dentry_operations anon_inodefs_dentry_operations = {
	.d_dname = anon_inodefs_dname,
};

static struct dentry *anon_inodefs_mount(struct file_system_type *fs_type, int flags,
					 const char *dev_name, void *data)
{
	return mount_pseudo_xattr(fs_type, "anon_inode:", nullptr, nullptr,
				  &anon_inodefs_dentry_operations, ANON_INODE_FS_MAGIC);
}

static struct file_system_type anon_inode_fs_type = {
	.name = "anon_inodefs",
	.mount = anon_inodefs_mount,
	.kill_sb = kill_anon_super,
};

extern "C" {

struct file *anon_inode_getfile(const char *name, const struct file_operations *fops, void *priv,
				int flags)
{
	struct file *file;

	if (IS_ERR(anon_inode_inode))
		return (struct file *)ERR_PTR(-ENODEV);
	/* The pin is the one the file's final release drops. */
	if (!module_ref_get(fops->owner))
		return (struct file *)ERR_PTR(-ENOENT);

	/* The new dentry holds this reference on the shared inode. */
	ihold(anon_inode_inode);
	file = alloc_file_pseudo(anon_inode_inode, anon_inode_mnt, name,
				 flags & (O_ACCMODE | O_NONBLOCK), fops);
	if (IS_ERR(file)) {
		iput(anon_inode_inode);
		module_ref_put(fops->owner);
		return file;
	}

	file->f_mapping = anon_inode_inode->i_mapping;
	file->private_data = priv;
	return file;
}
EXPORT_SYMBOL_GPL(anon_inode_getfile);

int anon_inode_getfd(const char *name, const struct file_operations *fops, void *priv, int flags)
{
	struct file *file;
	int fd;

	fd = get_unused_fd_flags(flags);
	if (fd < 0)
		return fd;

	file = anon_inode_getfile(name, fops, priv, flags);
	if (IS_ERR(file)) {
		put_unused_fd(fd);
		return (int)PTR_ERR(file);
	}
	fd_install(fd, file);
	return fd;
}
EXPORT_SYMBOL_GPL(anon_inode_getfd);

} /* extern "C" */

static int __init anon_inode_init(void)
{
	anon_inode_mnt = kern_mount(&anon_inode_fs_type);
	if (IS_ERR(anon_inode_mnt))
		panic("anon_inode_init() kernel mount failed (%ld)\n", PTR_ERR(anon_inode_mnt));

	anon_inode_inode = alloc_anon_inode(anon_inode_mnt->mnt_sb);
	if (IS_ERR(anon_inode_inode))
		panic("anon_inode_init() inode allocation failed (%ld)\n", PTR_ERR(anon_inode_inode));
	return 0;
}
fs_initcall(anon_inode_init);
