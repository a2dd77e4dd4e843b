/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The simple file-system library: directories kept in the dentry cache,
 * name-space operations that only adjust counts and times, memory-only
 * page-cache operations, a super-block filler from a static table,
 * internal pseudo mounts and their pins, buffer helpers, transaction and
 * attribute files, the permanently empty directory and anonymous inodes.
 */
#ifndef _NORVA_LIBFS_H
#define _NORVA_LIBFS_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/mutex.h>

struct dentry;
struct inode;
struct file;
struct page;
struct path;
struct kstat;
struct kstatfs;
struct iattr;
struct address_space;
struct super_block;
struct super_operations;
struct dentry_operations;
struct file_operations;
struct inode_operations;
struct address_space_operations;
struct file_system_type;
struct vfsmount;
struct dir_context;
struct delayed_call;
struct xattr_handler;
struct fid;
struct file_lock;
struct kiocb;
struct iov_iter;

/* One entry of simple_fill_super's table; "" ends it, NULL skips a slot. */
struct tree_descr {
	const char *name;
	const struct file_operations *ops;
	int mode;
};

/* The open state of an attribute file (its private_data). */
struct simple_attr {
	int (*get)(void *, u64 *);
	int (*set)(void *, u64);
	char get_buf[24];
	char set_buf[24];
	void *data;
	const char *fmt;
	struct mutex mutex;
};

/* A transaction file's page: the request, later the answer. */
#define SIMPLE_TRANSACTION_LIMIT (4096 - sizeof(int))
struct simple_transaction_argresp {
	int size;
	char data[];
};

extern const struct super_operations simple_super_operations;
extern const struct file_operations simple_dir_operations;
extern const struct inode_operations simple_dir_inode_operations;
extern const struct inode_operations simple_symlink_inode_operations;
extern const struct dentry_operations simple_dentry_operations;
extern const struct file_operations empty_dir_operations;
extern const struct inode_operations empty_dir_inode_operations;

__BEGIN_DECLS
/* Directories from the dentry cache. */
int dcache_dir_open(struct inode *inode, struct file *file);
int dcache_dir_close(struct inode *inode, struct file *file);
int dcache_readdir(struct file *file, struct dir_context *ctx);
loff_t dcache_dir_lseek(struct file *file, loff_t offset, int whence);
ssize_t generic_read_dir(struct file *file, char __user *buf, size_t size, loff_t *ppos);
int simple_empty(struct dentry *dentry);

/* Name-space operations. */
struct dentry *simple_lookup(struct inode *dir, struct dentry *dentry, unsigned int flags);
int always_delete_dentry(const struct dentry *dentry);
int simple_link(struct dentry *old_dentry, struct inode *dir, struct dentry *dentry);
int simple_unlink(struct inode *dir, struct dentry *dentry);
int simple_rmdir(struct inode *dir, struct dentry *dentry);
int simple_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
		  struct dentry *new_dentry, unsigned int flags);
int simple_statfs(struct dentry *dentry, struct kstatfs *buf);
int simple_setattr(struct dentry *dentry, struct iattr *iattr);
int simple_getattr(const struct path *path, struct kstat *stat, u32 request_mask, unsigned int query_flags);
int simple_open(struct inode *inode, struct file *file);
const char *simple_get_link(struct dentry *dentry, struct inode *inode, struct delayed_call *done);
void kfree_link(void *p);
int simple_nosetlease(struct file *file, long arg, struct file_lock **flp, void **priv);

/* No-op page-cache operations. */
int noop_set_page_dirty(struct page *page);
void noop_invalidatepage(struct page *page, unsigned int offset, unsigned int length);
ssize_t noop_direct_IO(struct kiocb *iocb, struct iov_iter *iter);
int noop_fsync(struct file *file, loff_t start, loff_t end, int datasync);

/* Files kept only in the page cache. */
int simple_readpage(struct file *file, struct page *page);
int simple_write_begin(struct file *file, struct address_space *mapping, loff_t pos, unsigned len,
		       unsigned flags, struct page **pagep, void **fsdata);
int simple_write_end(struct file *file, struct address_space *mapping, loff_t pos, unsigned len,
		     unsigned copied, struct page *page, void *fsdata);

/* Super blocks and internal mounts. */
int simple_fill_super(struct super_block *s, unsigned long magic, const struct tree_descr *files);
struct dentry *mount_pseudo_xattr(struct file_system_type *fs_type, const char *name,
				  const struct super_operations *ops, const struct xattr_handler **xattr,
				  const struct dentry_operations *dops, unsigned long magic);
int simple_pin_fs(struct file_system_type *type, struct vfsmount **mount, int *count);
void simple_release_fs(struct vfsmount **mount, int *count);

/* Buffers at a file position. */
ssize_t simple_read_from_buffer(void __user *to, size_t count, loff_t *ppos, const void *from,
				size_t available);
ssize_t simple_write_to_buffer(void *to, size_t available, loff_t *ppos, const void __user *from,
			       size_t count);
ssize_t memory_read_from_buffer(void *to, size_t count, loff_t *ppos, const void *from,
				size_t available);

/* Transaction files. */
char *simple_transaction_get(struct file *file, const char __user *buf, size_t size);
void simple_transaction_set(struct file *file, size_t n);
ssize_t simple_transaction_read(struct file *file, char __user *buf, size_t size, loff_t *pos);
int simple_transaction_release(struct inode *inode, struct file *file);

/* Attribute files. */
int simple_attr_open(struct inode *inode, struct file *file, int (*get)(void *, u64 *),
		     int (*set)(void *, u64), const char *fmt);
int simple_attr_release(struct inode *inode, struct file *file);
ssize_t simple_attr_read(struct file *file, char __user *buf, size_t len, loff_t *ppos);
ssize_t simple_attr_write(struct file *file, const char __user *buf, size_t len, loff_t *ppos);

/* The permanently empty directory and anonymous inodes. */
void make_empty_dir_inode(struct inode *inode);
bool is_empty_dir_inode(struct inode *inode);
struct inode *alloc_anon_inode(struct super_block *s);

/* Checks file systems share. */
int generic_check_addressable(unsigned blocksize_bits, u64 num_blocks);
__END_DECLS

static inline struct dentry *mount_pseudo(struct file_system_type *fs_type, const char *name,
					  const struct super_operations *ops,
					  const struct dentry_operations *dops, unsigned long magic)
{
	return mount_pseudo_xattr(fs_type, name, ops, nullptr, dops, magic);
}

#endif
