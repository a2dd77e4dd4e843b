// SPDX-License-Identifier: GPL-2.0
/*
 * tmpfs directories and symbolic links. A directory's entries are the
 * dentries pinned in the cache, so these operations only make and count
 * inodes, keep link counts and nominal sizes, and pin or release dentries.
 * Every name of a file counts once against the mount's inode limit.
 */
#include <norva/dcache.h>
#include <norva/delayed_call.h>
#include <norva/fs.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/posix_acl.h>
#include <norva/slab.h>
#include <norva/string.h>
#include "shmem_internal.h"

/* Nominal size of one directory entry. */
#define BOGO_DIRENT_SIZE 20
/* A target this long, with its NUL, is kept inline; a longer one in page 0. */
#define SHORT_SYMLINK_LEN 128

static void shmem_dir_touch(struct inode *dir)
{
	dir->i_ctime = dir->i_mtime = current_time(dir);
}

/* Pins the dentry: the entry stays in the cache until it is unlinked. */
static void shmem_attach(struct inode *dir, struct dentry *dentry, struct inode *inode)
{
	dir->i_size += BOGO_DIRENT_SIZE;
	shmem_dir_touch(dir);
	d_instantiate(dentry, inode);
	dget(dentry);
}

static int shmem_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev)
{
	struct inode *inode = shmem_get_inode(dir->i_sb, dir, mode, dev, VM_NORESERVE);
	int error;

	if (!inode)
		return -ENOSPC;
	/* The directory's default ACL shapes the new file. */
	error = simple_acl_create(dir, inode);
	if (error) {
		iput(inode);
		return error;
	}
	shmem_attach(dir, dentry, inode);
	return 0;
}

static int shmem_create(struct inode *dir, struct dentry *dentry, umode_t mode, bool excl)
{
	return shmem_mknod(dir, dentry, mode | S_IFREG, 0);
}

static int shmem_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	int error = shmem_mknod(dir, dentry, mode | S_IFDIR, 0);

	if (error)
		return error;
	inc_nlink(dir);
	return 0;
}

static int shmem_tmpfile(struct inode *dir, struct dentry *dentry, umode_t mode)
{
	struct inode *inode = shmem_get_inode(dir->i_sb, dir, mode, 0, VM_NORESERVE);
	int error;

	if (!inode)
		return -ENOSPC;
	error = simple_acl_create(dir, inode);
	if (error) {
		iput(inode);
		return error;
	}
	d_tmpfile(dentry, inode);
	return 0;
}

static int shmem_link(struct dentry *old_dentry, struct inode *dir, struct dentry *dentry)
{
	struct inode *inode = d_inode(old_dentry);

	/* The first name of a file made unnamed was counted at its creation. */
	if (inode->i_nlink) {
		int error = shmem_reserve_inode(inode->i_sb);

		if (error)
			return error;
	}
	inode->i_ctime = current_time(inode);
	inc_nlink(inode);
	ihold(inode);
	shmem_attach(dir, dentry, inode);
	return 0;
}

static int shmem_unlink(struct inode *dir, struct dentry *dentry)
{
	struct inode *inode = d_inode(dentry);

	/* The last name's count comes back at eviction. */
	if (inode->i_nlink > 1 && !S_ISDIR(inode->i_mode))
		shmem_free_inode(inode->i_sb);
	dir->i_size -= BOGO_DIRENT_SIZE;
	inode->i_ctime = dir->i_ctime = dir->i_mtime = current_time(inode);
	drop_nlink(inode);
	dput(dentry);
	return 0;
}

static int shmem_rmdir(struct inode *dir, struct dentry *dentry)
{
	if (!simple_empty(dentry))
		return -ENOTEMPTY;
	drop_nlink(d_inode(dentry));
	drop_nlink(dir);
	return shmem_unlink(dir, dentry);
}

static int shmem_exchange(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			  struct dentry *new_dentry)
{
	bool old_is_dir = d_is_dir(old_dentry);
	bool new_is_dir = d_is_dir(new_dentry);

	/* A subdirectory moving to another parent takes its ".." link along. */
	if (old_dir != new_dir && old_is_dir != new_is_dir) {
		if (old_is_dir) {
			drop_nlink(old_dir);
			inc_nlink(new_dir);
		} else {
			drop_nlink(new_dir);
			inc_nlink(old_dir);
		}
	}
	old_dir->i_ctime = old_dir->i_mtime = new_dir->i_ctime = new_dir->i_mtime =
		d_inode(old_dentry)->i_ctime = d_inode(new_dentry)->i_ctime = current_time(old_dir);
	return 0;
}

/* Leaves a character device 0 with mode 0 under the source's name. */
static int shmem_whiteout(struct inode *old_dir, struct dentry *old_dentry)
{
	struct dentry *whiteout;
	int error;

	whiteout = d_alloc(old_dentry->d_parent, &old_dentry->d_name);
	if (!whiteout)
		return -ENOMEM;
	error = shmem_mknod(old_dir, whiteout, S_IFCHR | 0, 0);
	dput(whiteout);
	if (error)
		return error;
	/* The whiteout and the moving entry share a name: hash the whiteout first. */
	d_rehash(whiteout);
	return 0;
}

static int shmem_rename2(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			 struct dentry *new_dentry, unsigned int flags)
{
	struct inode *inode = d_inode(old_dentry);
	int they_are_dirs = S_ISDIR(inode->i_mode);

	if (flags & ~(RN_NOREPLACE | RN_EXCHANGE | RN_WHITEOUT))
		return -EINVAL;
	if (flags & RN_EXCHANGE)
		return shmem_exchange(old_dir, old_dentry, new_dir, new_dentry);
	if (!simple_empty(new_dentry))
		return -ENOTEMPTY;
	if (flags & RN_WHITEOUT) {
		int error = shmem_whiteout(old_dir, old_dentry);

		if (error)
			return error;
	}
	if (d_really_is_positive(new_dentry)) {
		(void)shmem_unlink(new_dir, new_dentry);
		if (they_are_dirs) {
			drop_nlink(d_inode(new_dentry));
			drop_nlink(old_dir);
		}
	} else if (they_are_dirs) {
		drop_nlink(old_dir);
		inc_nlink(new_dir);
	}
	old_dir->i_size -= BOGO_DIRENT_SIZE;
	new_dir->i_size += BOGO_DIRENT_SIZE;
	old_dir->i_ctime = old_dir->i_mtime = new_dir->i_ctime = new_dir->i_mtime = inode->i_ctime =
		current_time(old_dir);
	return 0;
}

static int shmem_symlink(struct inode *dir, struct dentry *dentry, const char *symname)
{
	size_t len = strlen(symname) + 1;
	struct inode *inode;
	struct page *page;
	int error;

	if (len > PAGE_SIZE)
		return -ENAMETOOLONG;
	inode = shmem_get_inode(dir->i_sb, dir, S_IFLNK | S_IRWXUGO, 0, VM_NORESERVE);
	if (!inode)
		return -ENOSPC;
	inode->i_size = (loff_t)(len - 1);
	if (len <= SHORT_SYMLINK_LEN) {
		inode->i_link = (char *)kmemdup(symname, len, GFP_KERNEL);
		if (!inode->i_link) {
			iput(inode);
			return -ENOMEM;
		}
		inode->i_op = &shmem_short_symlink_operations;
	} else {
		inode_nohighmem(inode);
		inode->i_mapping->a_ops = &shmem_aops;
		error = shmem_getpage(inode, 0, &page, SGP_WRITE);
		if (error) {
			iput(inode);
			return error;
		}
		inode->i_op = &shmem_symlink_inode_operations;
		memcpy(page_address(page), symname, len);
		SetPageUptodate(page);
		set_page_dirty(page);
		unlock_page(page);
		put_page(page);
	}
	shmem_attach(dir, dentry, inode);
	return 0;
}

static void shmem_put_link(void *arg)
{
	struct page *page = (struct page *)arg;

	mark_page_accessed(page);
	put_page(page);
}

static const char *shmem_get_link(struct dentry *dentry, struct inode *inode,
				  struct delayed_call *done)
{
	struct page *page = nullptr;
	int error;

	if (!dentry) {
		/* RCU walk: no sleeping; without page 0 at hand, walk again with references. */
		page = find_get_page(inode->i_mapping, 0);
		if (!page)
			return (const char *)ERR_PTR(-ECHILD);
		if (!PageUptodate(page)) {
			put_page(page);
			return (const char *)ERR_PTR(-ECHILD);
		}
	} else {
		error = shmem_getpage(inode, 0, &page, SGP_READ);
		if (error)
			return (const char *)ERR_PTR(error);
		if (!page)
			return (const char *)ERR_PTR(-EIO);
		unlock_page(page);
	}
	set_delayed_call(done, shmem_put_link, page);
	return (const char *)page_address(page);
}

extern "C" {

const struct inode_operations shmem_dir_inode_operations = {
	.lookup = simple_lookup,
	.create = shmem_create,
	.link = shmem_link,
	.unlink = shmem_unlink,
	.symlink = shmem_symlink,
	.mkdir = shmem_mkdir,
	.rmdir = shmem_rmdir,
	.mknod = shmem_mknod,
	.rename = shmem_rename2,
	.setattr = shmem_setattr,
	.listxattr = shmem_listxattr,
	.tmpfile = shmem_tmpfile,
	.set_acl = simple_set_acl,
};

const struct inode_operations shmem_short_symlink_operations = {
	.get_link = simple_get_link,
	.listxattr = shmem_listxattr,
};

const struct inode_operations shmem_symlink_inode_operations = {
	.get_link = shmem_get_link,
	.listxattr = shmem_listxattr,
};

} /* extern "C" */
