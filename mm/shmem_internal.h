/* SPDX-License-Identifier: GPL-2.0 */
/* What the pieces of shmem share among themselves. */
#ifndef _MM_SHMEM_INTERNAL_H
#define _MM_SHMEM_INTERNAL_H

#include <norva/shmem_fs.h>
#include <uapi/norva/falloc.h>

#define SHMEM_MAX_BYTES ((loff_t)0xffffffffUL << PAGE_SHIFT)
#define BLOCKS_PER_PAGE (PAGE_SIZE / 512)

/* A fallocate in progress, published through the inode's i_private under i_lock. */
struct shmem_falloc {
	wait_queue_head_t *waitq; /* set only while a hole is punched */
	pgoff_t start;            /* range [start, next) allocated or punched */
	pgoff_t next;
	pgoff_t nr_falloced;      /* pages this call added, still not up to date */
	pgoff_t nr_unswapped;
};

__BEGIN_DECLS
extern const struct address_space_operations shmem_aops;
extern const struct vm_operations_struct shmem_vm_ops;
extern const struct file_operations shmem_file_operations;
extern const struct inode_operations shmem_inode_operations;
extern const struct inode_operations shmem_dir_inode_operations;
extern const struct inode_operations shmem_special_inode_operations;
extern const struct inode_operations shmem_short_symlink_operations;
extern const struct inode_operations shmem_symlink_inode_operations;

int shmem_reserve_inode(struct super_block *sb);
void shmem_free_inode(struct super_block *sb);
struct inode *shmem_get_inode(struct super_block *sb, const struct inode *dir, umode_t mode,
			      dev_t dev, unsigned long flags);
int shmem_acct_size(unsigned long flags, loff_t size);
void shmem_unacct_size(unsigned long flags, loff_t size);
int shmem_reacct_size(unsigned long flags, loff_t oldsize, loff_t newsize);
bool shmem_inode_acct_block(struct inode *inode, long pages);
void shmem_inode_unacct_blocks(struct inode *inode, long pages);
void shmem_recalc_inode(struct shmem_inode_info *info) __requires(info->lock);
void shmem_undo_range(struct inode *inode, loff_t lstart, loff_t lend, bool unfalloc);

/* Attributes (shmem_xattr.cpp). */
extern const struct xattr_handler *shmem_xattr_handlers[];
ssize_t shmem_listxattr(struct dentry *dentry, char *buffer, size_t size);

/* File handles (shmem_export.cpp). */
extern const struct export_operations shmem_export_ops;

ssize_t shmem_file_read_iter(struct kiocb *iocb, struct iov_iter *to);
int shmem_setattr(struct dentry *dentry, struct iattr *attr);
void shmem_evict_inode(struct inode *inode);
long shmem_fallocate(struct file *file, int mode, loff_t offset, loff_t len);
loff_t shmem_file_llseek(struct file *file, loff_t offset, int whence);

/* Mount options: 0, or 1 after one error-level message naming the bad option. */
int shmem_parse_options(char *options, struct shmem_sb_info *sbinfo, bool remount);
const char *shmem_format_huge(int huge);
__END_DECLS

#endif /* _MM_SHMEM_INTERNAL_H */
