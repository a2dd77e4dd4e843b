// SPDX-License-Identifier: GPL-2.0
/*
 * The simple file-system library, directories and trees: directories
 * listed straight from the dentry cache with a cursor per reader, name
 * operations that only adjust counts and times, a super block filled
 * from a table, internal pseudo mounts and their pins, the permanently
 * empty directory and anonymous inodes.
 */
#include <norva/libfs.h>
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/cred.h>
#include <norva/user_namespace.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/printk.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/readdir.h>
#include <norva/statfs.h>
#include <asm/page.h>

/* Mode bits of the trees built here. */
#define MODE_RUSR 0400
#define MODE_WUSR 0200
#define MODE_RUGO 0444
#define MODE_XUGO 0111

/* A child that counts as an entry: it has an inode and is hashed. */
static inline bool simple_positive(const struct dentry *dentry)
{
	return d_really_is_positive(dentry) && !d_unhashed(dentry);
}

/* ---- Directories from the dentry cache ---- */

extern "C" int simple_statfs(struct dentry *dentry, struct kstatfs *buf)
{
	buf->f_type = dentry->d_sb->s_magic;
	buf->f_bsize = PAGE_SIZE;
	buf->f_namelen = NAME_MAX;
	return 0;
}
EXPORT_SYMBOL(simple_statfs);

extern "C" int always_delete_dentry(const struct dentry *dentry)
{
	return 1;
}
EXPORT_SYMBOL(always_delete_dentry);

const struct dentry_operations simple_dentry_operations = {
	.d_delete = always_delete_dentry,
};

extern "C" struct dentry *simple_lookup(struct inode *dir, struct dentry *dentry, unsigned int flags)
{
	if (dentry->d_name.len > NAME_MAX)
		return (struct dentry *)ERR_PTR(-ENAMETOOLONG);
	/* Every name the cache does not hold does not exist: freed at its last put. */
	if (!dentry->d_sb->s_d_op)
		d_set_d_op(dentry, &simple_dentry_operations);
	d_add(dentry, nullptr);
	return nullptr;
}
EXPORT_SYMBOL(simple_lookup);

extern "C" int dcache_dir_open(struct inode *inode, struct file *file)
{
	file->private_data = d_alloc_cursor(file->f_path.dentry);
	return file->private_data ? 0 : -ENOMEM;
}
EXPORT_SYMBOL(dcache_dir_open);

extern "C" int dcache_dir_close(struct inode *inode, struct file *file)
{
	dput((struct dentry *)file->private_data);
	return 0;
}
EXPORT_SYMBOL(dcache_dir_close);

/*
 * The count-th positive, hashed child after p in the children of the
 * cursor's parent, with a reference (none at the end); *last is put. The
 * directory's lock is dropped to yield, with the cursor parked at p.
 */
static struct list_head *scan_positives(struct dentry *cursor, struct list_head *p, loff_t count,
					struct dentry **res)
{
	struct dentry *dentry = cursor->d_parent, *found = nullptr;

	spin_lock(&dentry->d_lock);
	while ((p = p->next) != &dentry->d_subdirs) {
		struct dentry *d = list_entry(p, struct dentry, d_child);
		/* Other readers' cursors are not entries. */
		if (d->d_flags & DF_CURSOR)
			continue;
		if (simple_positive(d) && !--count) {
			spin_lock(&d->d_lock);
			if (simple_positive(d))
				found = dget_dlock(d);
			spin_unlock(&d->d_lock);
			if (likely(found))
				break;
			count = 1;
		}
		if (need_resched()) {
			list_move(&cursor->d_child, p);
			p = &cursor->d_child;
			spin_unlock(&dentry->d_lock);
			cond_resched();
			spin_lock(&dentry->d_lock);
		}
	}
	spin_unlock(&dentry->d_lock);
	dput(*res);
	*res = found;
	return p;
}

extern "C" loff_t dcache_dir_lseek(struct file *file, loff_t offset, int whence)
{
	struct dentry *dentry = file->f_path.dentry;

	switch (whence) {
	case 1:
		offset += file->f_pos;
		/* fall through */
	case 0:
		if (offset >= 0)
			break;
		/* fall through */
	default:
		return -EINVAL;
	}
	if (offset != file->f_pos) {
		struct dentry *cursor = (struct dentry *)file->private_data;
		struct dentry *to = nullptr;

		file->f_pos = offset;
		inode_lock_shared(dentry->d_inode);
		if (file->f_pos > 2)
			scan_positives(cursor, &dentry->d_subdirs, file->f_pos - 2, &to);
		spin_lock(&dentry->d_lock);
		if (to)
			list_move(&cursor->d_child, &to->d_child);
		else
			list_del_init(&cursor->d_child);
		spin_unlock(&dentry->d_lock);
		dput(to);
		inode_unlock_shared(dentry->d_inode);
	}
	return offset;
}
EXPORT_SYMBOL(dcache_dir_lseek);

static inline unsigned char dt_type(struct inode *inode)
{
	return (inode->i_mode >> 12) & 15;
}

/*
 * Positions: 0 is ".", 1 is "..", and n from 2 on is the (n - 1)-th
 * positive child. The cursor sits just before the next child to report,
 * so creating or removing other children neither repeats nor skips one.
 */
extern "C" int dcache_readdir(struct file *file, struct dir_context *ctx)
{
	struct dentry *dentry = file->f_path.dentry;
	struct dentry *cursor = (struct dentry *)file->private_data;
	struct list_head *anchor = &dentry->d_subdirs;
	struct dentry *next = nullptr;
	struct list_head *p;

	if (!dir_emit_dots(file, ctx))
		return 0;

	if (ctx->pos == 2)
		p = anchor;
	else if (!list_empty(&cursor->d_child))
		p = &cursor->d_child;
	else
		return 0;

	while ((p = scan_positives(cursor, p, 1, &next)) != anchor) {
		if (!dir_emit(ctx, (const char *)next->d_name.name, next->d_name.len,
			      d_inode(next)->i_ino, dt_type(d_inode(next))))
			break;
		ctx->pos++;
	}
	spin_lock(&dentry->d_lock);
	list_move_tail(&cursor->d_child, p);
	spin_unlock(&dentry->d_lock);
	dput(next);
	return 0;
}
EXPORT_SYMBOL(dcache_readdir);

extern "C" ssize_t generic_read_dir(struct file *filp, char __user *buf, size_t siz, loff_t *ppos)
{
	return -EISDIR;
}
EXPORT_SYMBOL(generic_read_dir);

extern "C" int noop_fsync(struct file *file, loff_t start, loff_t end, int datasync)
{
	return 0;
}
EXPORT_SYMBOL(noop_fsync);

const struct file_operations simple_dir_operations = {
	.llseek = dcache_dir_lseek,
	.read = generic_read_dir,
	.iterate_shared = dcache_readdir,
	.open = dcache_dir_open,
	.release = dcache_dir_close,
	.fsync = noop_fsync,
};

const struct inode_operations simple_dir_inode_operations = {
	.lookup = simple_lookup,
};

extern "C" int simple_empty(struct dentry *dentry)
{
	struct dentry *child;
	int ret = 0;

	spin_lock(&dentry->d_lock);
	list_for_each_entry(child, &dentry->d_subdirs, d_child) {
		spin_lock(&child->d_lock);
		if (simple_positive(child)) {
			spin_unlock(&child->d_lock);
			goto out;
		}
		spin_unlock(&child->d_lock);
	}
	ret = 1;
out:
	spin_unlock(&dentry->d_lock);
	return ret;
}
EXPORT_SYMBOL(simple_empty);

/* ---- Name operations ---- */

extern "C" int simple_link(struct dentry *old_dentry, struct inode *dir, struct dentry *dentry)
{
	struct inode *inode = d_inode(old_dentry);

	inode->i_ctime = dir->i_ctime = dir->i_mtime = current_time(inode);
	inc_nlink(inode);
	ihold(inode);
	/* The extra reference pins the dentry in the cache. */
	dget(dentry);
	d_instantiate(dentry, inode);
	return 0;
}
EXPORT_SYMBOL(simple_link);

extern "C" int simple_unlink(struct inode *dir, struct dentry *dentry)
{
	struct inode *inode = d_inode(dentry);

	inode->i_ctime = dir->i_ctime = dir->i_mtime = current_time(inode);
	drop_nlink(inode);
	dput(dentry);
	return 0;
}
EXPORT_SYMBOL(simple_unlink);

extern "C" int simple_rmdir(struct inode *dir, struct dentry *dentry)
{
	if (!simple_empty(dentry))
		return -ENOTEMPTY;

	drop_nlink(d_inode(dentry));
	simple_unlink(dir, dentry);
	drop_nlink(dir);
	return 0;
}
EXPORT_SYMBOL(simple_rmdir);

extern "C" int simple_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
			     struct dentry *new_dentry, unsigned int flags)
{
	struct inode *inode = d_inode(old_dentry);
	int they_are_dirs = d_is_dir(old_dentry);

	if (flags & ~RN_NOREPLACE)
		return -EINVAL;
	if (!simple_empty(new_dentry))
		return -ENOTEMPTY;

	if (d_really_is_positive(new_dentry)) {
		simple_unlink(new_dir, new_dentry);
		if (they_are_dirs) {
			drop_nlink(d_inode(new_dentry));
			drop_nlink(old_dir);
		}
	} else if (they_are_dirs) {
		drop_nlink(old_dir);
		inc_nlink(new_dir);
	}

	old_dir->i_ctime = old_dir->i_mtime = new_dir->i_ctime = new_dir->i_mtime = inode->i_ctime =
		current_time(old_dir);
	return 0;
}
EXPORT_SYMBOL(simple_rename);

extern "C" int simple_open(struct inode *inode, struct file *file)
{
	if (inode->i_private)
		file->private_data = inode->i_private;
	return 0;
}
EXPORT_SYMBOL(simple_open);

extern "C" const char *simple_get_link(struct dentry *dentry, struct inode *inode,
				       struct delayed_call *done)
{
	return inode->i_link;
}
EXPORT_SYMBOL(simple_get_link);

const struct inode_operations simple_symlink_inode_operations = {
	.get_link = simple_get_link,
};

extern "C" void kfree_link(void *p)
{
	kfree(p);
}
EXPORT_SYMBOL(kfree_link);

extern "C" int simple_nosetlease(struct file *filp, long arg, struct file_lock **flp, void **priv)
{
	return -EINVAL;
}
EXPORT_SYMBOL(simple_nosetlease);

/* ---- Super blocks and internal mounts ---- */

const struct super_operations simple_super_operations = {
	.statfs = simple_statfs,
};

extern "C" int simple_fill_super(struct super_block *s, unsigned long magic, const struct tree_descr *files)
{
	struct inode *inode;
	struct dentry *root;
	struct dentry *dentry;
	int i;

	s->s_blocksize = PAGE_SIZE;
	s->s_blocksize_bits = PAGE_SHIFT;
	s->s_magic = magic;
	s->s_op = &simple_super_operations;
	s->s_time_gran = 1;

	inode = new_inode(s);
	if (!inode)
		return -ENOMEM;
	/* The root is inode 1, so a named table entry must not use index 1. */
	inode->i_ino = 1;
	inode->i_mode = S_IFDIR | 0755;
	inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	inode->i_op = &simple_dir_inode_operations;
	inode->i_fop = &simple_dir_operations;
	set_nlink(inode, 2);
	root = d_make_root(inode);
	if (!root)
		return -ENOMEM;
	for (i = 0; !files->name || files->name[0]; i++, files++) {
		if (!files->name)
			continue;

		/* warn if it tries to conflict with the root inode */
		if (unlikely(i == 1))
			printk(KERN_WARNING "%s: %s passed in a files array"
					    "with an index of 1!\n",
			       __func__, s->s_type->name);

		dentry = d_alloc_name(root, files->name);
		if (!dentry)
			goto out;
		inode = new_inode(s);
		if (!inode) {
			dput(dentry);
			goto out;
		}
		inode->i_mode = S_IFREG | files->mode;
		inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
		inode->i_fop = files->ops;
		inode->i_ino = i;
		d_add(dentry, inode);
	}
	s->s_root = root;
	return 0;
out:
	d_genocide(root);
	shrink_dcache_parent(root);
	dput(root);
	return -ENOMEM;
}
EXPORT_SYMBOL(simple_fill_super);

extern "C" struct dentry *mount_pseudo_xattr(struct file_system_type *fs_type, const char *name,
					     const struct super_operations *ops,
					     const struct xattr_handler **xattr,
					     const struct dentry_operations *dops, unsigned long magic)
{
	struct super_block *s;
	struct dentry *dentry;
	struct inode *root;
	struct qstr d_name;

	d_name.hash_len = hashlen_create(0, strlen(name));
	d_name.name = (const unsigned char *)name;
	s = sget_userns(fs_type, nullptr, set_anon_super, SB_KERNMOUNT | SB_NOUSER, &init_user_ns, nullptr);
	if (IS_ERR(s))
		return (struct dentry *)s;

	s->s_maxbytes = MAX_LFS_FILESIZE;
	s->s_blocksize = PAGE_SIZE;
	s->s_blocksize_bits = PAGE_SHIFT;
	s->s_magic = magic;
	s->s_op = ops ? ops : &simple_super_operations;
	s->s_xattr = xattr;
	s->s_time_gran = 1;
	root = new_inode(s);
	if (!root)
		goto Enomem;
	/* Only the owner may read and write it, and nobody may search it. */
	root->i_ino = 1;
	root->i_mode = S_IFDIR | MODE_RUSR | MODE_WUSR;
	root->i_atime = root->i_mtime = root->i_ctime = current_time(root);
	dentry = d_alloc_pseudo(s, &d_name);
	if (!dentry) {
		iput(root);
		goto Enomem;
	}
	d_instantiate(dentry, root);
	s->s_root = dentry;
	s->s_d_op = dops;
	s->s_flags |= SB_ACTIVE;
	return dget(s->s_root);

Enomem:
	deactivate_locked_super(s);
	return (struct dentry *)ERR_PTR(-ENOMEM);
}
EXPORT_SYMBOL(mount_pseudo_xattr);

static DEFINE_SPINLOCK(pin_fs_lock);

extern "C" int simple_pin_fs(struct file_system_type *type, struct vfsmount **mount, int *count)
{
	struct vfsmount *mnt = nullptr;

	spin_lock(&pin_fs_lock);
	if (unlikely(!*mount)) {
		spin_unlock(&pin_fs_lock);
		mnt = vfs_kern_mount(type, SB_KERNMOUNT, type->name, nullptr);
		if (IS_ERR(mnt))
			return PTR_ERR(mnt);
		spin_lock(&pin_fs_lock);
		/* Another pinner may have won the race: its mount is kept. */
		if (!*mount)
			*mount = mnt;
	}
	mntget(*mount);
	++*count;
	spin_unlock(&pin_fs_lock);
	mntput(mnt);
	return 0;
}
EXPORT_SYMBOL(simple_pin_fs);

extern "C" void simple_release_fs(struct vfsmount **mount, int *count)
{
	struct vfsmount *mnt;

	spin_lock(&pin_fs_lock);
	mnt = *mount;
	if (!--*count)
		*mount = nullptr;
	spin_unlock(&pin_fs_lock);
	mntput(mnt);
}
EXPORT_SYMBOL(simple_release_fs);

/* ---- The permanently empty directory ---- */

static struct dentry *empty_dir_lookup(struct inode *dir, struct dentry *dentry, unsigned int flags)
{
	return (struct dentry *)ERR_PTR(-ENOENT);
}

static int empty_dir_setattr(struct dentry *dentry, struct iattr *attr)
{
	return -EPERM;
}

static ssize_t empty_dir_listxattr(struct dentry *dentry, char *list, size_t size)
{
	return -EOPNOTSUPP;
}

const struct inode_operations empty_dir_inode_operations = {
	.lookup = empty_dir_lookup,
	.permission = generic_permission,
	.setattr = empty_dir_setattr,
	.listxattr = empty_dir_listxattr,
};

static loff_t empty_dir_llseek(struct file *file, loff_t offset, int whence)
{
	/* An empty directory has two entries: "." and "..". */
	return generic_file_llseek_size(file, offset, whence, 2, 2);
}

static int empty_dir_readdir(struct file *file, struct dir_context *ctx)
{
	dir_emit_dots(file, ctx);
	return 0;
}

const struct file_operations empty_dir_operations = {
	.llseek = empty_dir_llseek,
	.read = generic_read_dir,
	.iterate_shared = empty_dir_readdir,
	.fsync = noop_fsync,
};

extern "C" void make_empty_dir_inode(struct inode *inode)
{
	set_nlink(inode, 2);
	inode->i_mode = S_IFDIR | MODE_RUGO | MODE_XUGO;
	inode->i_uid = GLOBAL_ROOT_UID;
	inode->i_gid = GLOBAL_ROOT_GID;
	inode->i_rdev = 0;
	inode->i_size = 0;
	inode->i_blkbits = PAGE_SHIFT;
	inode->i_blocks = 0;
	inode->i_op = &empty_dir_inode_operations;
	inode->i_opflags &= ~IOPF_XATTR;
	inode->i_fop = &empty_dir_operations;
}

extern "C" bool is_empty_dir_inode(struct inode *inode)
{
	return (inode->i_fop == &empty_dir_operations) && (inode->i_op == &empty_dir_inode_operations);
}

/* ---- No-op page-cache operations ---- */

extern "C" int noop_set_page_dirty(struct page *page)
{
	return 0;
}
EXPORT_SYMBOL(noop_set_page_dirty);

extern "C" void noop_invalidatepage(struct page *page, unsigned int offset, unsigned int length)
{
	/* There is nothing to invalidate: the data lives only in the page. */
}
EXPORT_SYMBOL(noop_invalidatepage);

extern "C" ssize_t noop_direct_IO(struct kiocb *iocb, struct iov_iter *iter)
{
	return -EINVAL;
}
EXPORT_SYMBOL(noop_direct_IO);

/* ---- Anonymous inodes ---- */

static int anon_set_page_dirty(struct page *page)
{
	return 0;
}

static const struct address_space_operations anon_aops = {
	.set_page_dirty = anon_set_page_dirty,
};

extern "C" struct inode *alloc_anon_inode(struct super_block *s)
{
	struct inode *inode = new_inode_pseudo(s);

	if (!inode)
		return (struct inode *)ERR_PTR(-ENOMEM);
	inode->i_ino = get_next_ino();
	inode->i_mapping->a_ops = &anon_aops;
	/* Never written back: mark it dirty from the start. */
	inode->i_state = I_DIRTY;
	inode->i_mode = MODE_RUSR | MODE_WUSR;
	inode->i_uid = current_fsuid();
	inode->i_gid = current_fsgid();
	inode->i_flags |= IFLAG_PRIVATE;
	inode->i_atime = inode->i_mtime = inode->i_ctime = current_time(inode);
	return inode;
}
EXPORT_SYMBOL(alloc_anon_inode);
