// SPDX-License-Identifier: GPL-2.0
/*
 * Bad inodes: an inode its file system could not read, kept in place so
 * that whoever found it meanwhile gets EIO from every operation instead
 * of reading garbage.
 */
#include <norva/errno.h>
#include <norva/err.h>
#include <norva/export.h>
#include <norva/fs.h>

static int bad_file_open(struct inode *inode, struct file *filp)
{
	return -EIO;
}

static struct dentry *bad_inode_lookup(struct inode *dir, struct dentry *dentry, unsigned int flags)
{
	return (struct dentry *)ERR_PTR(-EIO);
}

static const char *bad_inode_get_link(struct dentry *dentry, struct inode *inode,
				      struct delayed_call *done)
{
	return (const char *)ERR_PTR(-EIO);
}

static struct posix_acl *bad_inode_get_acl(struct inode *inode, int type)
{
	return (struct posix_acl *)ERR_PTR(-EIO);
}

static int bad_inode_permission(struct inode *inode, int mask) { return -EIO; }
static int bad_inode_readlink(struct dentry *dentry, char __user *buffer, int buflen) { return -EIO; }
static int bad_inode_create(struct inode *dir, struct dentry *dentry, umode_t mode, bool excl) { return -EIO; }
static int bad_inode_link(struct dentry *old_dentry, struct inode *dir, struct dentry *dentry) { return -EIO; }
static int bad_inode_unlink(struct inode *dir, struct dentry *dentry) { return -EIO; }
static int bad_inode_symlink(struct inode *dir, struct dentry *dentry, const char *symname) { return -EIO; }
static int bad_inode_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode) { return -EIO; }
static int bad_inode_rmdir(struct inode *dir, struct dentry *dentry) { return -EIO; }
static int bad_inode_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t rdev) { return -EIO; }
static int bad_inode_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			    struct dentry *new_dentry, unsigned int flags)
{
	return -EIO;
}
static int bad_inode_setattr(struct dentry *direntry, struct iattr *attrs) { return -EIO; }
static int bad_inode_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
			     unsigned int query_flags)
{
	return -EIO;
}
static ssize_t bad_inode_listxattr(struct dentry *dentry, char *buffer, size_t buffer_size) { return -EIO; }
static int bad_inode_fiemap(struct inode *inode, struct fiemap_extent_info *fieinfo, u64 start, u64 len)
{
	return -EIO;
}
static int bad_inode_update_time(struct inode *inode, struct timespec64 *time, int flags) { return -EIO; }
static int bad_inode_atomic_open(struct inode *inode, struct dentry *dentry, struct file *file,
				 unsigned int open_flag, umode_t create_mode)
{
	return -EIO;
}
static int bad_inode_tmpfile(struct inode *inode, struct dentry *dentry, umode_t mode) { return -EIO; }
static int bad_inode_set_acl(struct inode *inode, struct posix_acl *acl, int type) { return -EIO; }

extern "C" {

const struct file_operations bad_file_ops = {
	.open = bad_file_open,
};

const struct inode_operations bad_inode_ops = {
	.lookup = bad_inode_lookup,
	.get_link = bad_inode_get_link,
	.permission = bad_inode_permission,
	.get_acl = bad_inode_get_acl,
	.readlink = bad_inode_readlink,
	.create = bad_inode_create,
	.link = bad_inode_link,
	.unlink = bad_inode_unlink,
	.symlink = bad_inode_symlink,
	.mkdir = bad_inode_mkdir,
	.rmdir = bad_inode_rmdir,
	.mknod = bad_inode_mknod,
	.rename = bad_inode_rename,
	.setattr = bad_inode_setattr,
	.getattr = bad_inode_getattr,
	.listxattr = bad_inode_listxattr,
	.fiemap = bad_inode_fiemap,
	.update_time = bad_inode_update_time,
	.atomic_open = bad_inode_atomic_open,
	.tmpfile = bad_inode_tmpfile,
	.set_acl = bad_inode_set_acl,
};

void make_bad_inode(struct inode *inode)
{
	remove_inode_hash(inode);

	inode->i_mode = S_IFREG;
	inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	inode->i_op = &bad_inode_ops;
	inode->i_opflags &= ~IOPF_XATTR;
	inode->i_fop = &bad_file_ops;
}
EXPORT_SYMBOL(make_bad_inode);

bool is_bad_inode(struct inode *inode)
{
	return inode->i_op == &bad_inode_ops;
}
EXPORT_SYMBOL(is_bad_inode);

void iget_failed(struct inode *inode)
{
	make_bad_inode(inode);
	unlock_new_inode(inode);
	iput(inode);
}
EXPORT_SYMBOL(iget_failed);

} /* extern "C" */
