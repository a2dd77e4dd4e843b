/* SPDX-License-Identifier: GPL-2.0 */
/* Shared memory objects: tmpfs files and shared anonymous mappings. */
#ifndef _NORVA_SHMEM_FS_H
#define _NORVA_SHMEM_FS_H

#include <norva/compiler.h>
#include <norva/fs.h>
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/percpu_counter.h>
#include <norva/spinlock.h>
#include <norva/types.h>
#include <norva/uidgid.h>
#include <norva/xattr.h>

struct file;
struct vfsmount;
struct vm_area_struct;
struct vm_fault;
struct kiocb;
struct iov_iter;

/* Seals of a shared memory object. */
#define F_SEAL_SEAL 0x0001
#define F_SEAL_SHRINK 0x0002
#define F_SEAL_GROW 0x0004
#define F_SEAL_WRITE 0x0008

#define TMPFS_MAGIC 0x01021994

/* One per shmem inode; the VFS inode is the last member. */
struct shmem_inode_info {
	spinlock_t lock;
	unsigned int seals;
	unsigned long flags;                         /* VM_NORESERVE of the creation flags */
	unsigned long alloced __guarded_by(lock);    /* pages held: in the page cache or in swap */
	unsigned long swapped __guarded_by(lock);    /* of those, held only in swap */
	struct list_head shrinklist;
	struct list_head swaplist;
	struct simple_xattrs xattrs;                 /* "security." and "trusted." attributes */
	struct inode vfs_inode;
};

/* One per mounted instance, the super block's s_fs_info. */
struct shmem_sb_info {
	unsigned long max_blocks;                    /* block limit in pages; 0: unlimited */
	struct percpu_counter used_blocks;           /* pages charged against max_blocks */
	unsigned long max_inodes;                    /* 0: unlimited */
	spinlock_t stat_lock;
	unsigned long free_inodes __guarded_by(stat_lock);
	umode_t mode;                                /* of the root directory */
	unsigned char huge;                          /* huge-page policy; only "never" is built */
	kuid_t uid;
	kgid_t gid;
};

static inline struct shmem_inode_info *SHMEM_I(struct inode *inode)
{
	return container_of(inode, struct shmem_inode_info, vfs_inode);
}

static inline struct shmem_sb_info *SHMEM_SB(struct super_block *sb)
{
	return (struct shmem_sb_info *)sb->s_fs_info;
}

/* Mode of a page lookup. */
enum sgp_type {
	SGP_READ,   /* no allocation: a hole gives no page; fail beyond end of file */
	SGP_CACHE,  /* allocate if absent; fail beyond end of file */
	SGP_NOHUGE, /* as SGP_CACHE, never a huge page */
	SGP_HUGE,   /* as SGP_CACHE, a huge page may be tried */
	SGP_WRITE,  /* allocate, no end-of-file check, new page left for the writer */
	SGP_FALLOC, /* allocate for fallocate: new page uncleared and not up to date */
};

__BEGIN_DECLS
extern struct vfsmount *shm_mnt;

int shmem_init(void);

/* Unlinked files on the internal mount, a caller's mount, or marked private. */
struct file *shmem_file_setup(const char *name, loff_t size, unsigned long flags);
struct file *shmem_kernel_file_setup(const char *name, loff_t size, unsigned long flags);
struct file *shmem_file_setup_with_mnt(struct vfsmount *mnt, const char *name, loff_t size,
				       unsigned long flags);
/* Makes a shared anonymous mapping a shared memory object: 0 or a negative error. */
int shmem_zero_setup(struct vm_area_struct *vma);
unsigned long shmem_get_unmapped_area(struct file *file, unsigned long addr, unsigned long len,
				      unsigned long pgoff, unsigned long flags);

int shmem_getpage_gfp(struct inode *inode, pgoff_t index, struct page **pagep, enum sgp_type sgp,
		      gfp_t gfp, struct vm_area_struct *vma, struct vm_fault *vmf,
		      vm_fault_t *fault_type);
int shmem_getpage(struct inode *inode, pgoff_t index, struct page **pagep, enum sgp_type sgp);
struct page *shmem_read_mapping_page_gfp(struct address_space *mapping, pgoff_t index, gfp_t gfp);
void shmem_truncate_range(struct inode *inode, loff_t lstart, loff_t lend);
bool shmem_charge(struct inode *inode, long pages);
void shmem_uncharge(struct inode *inode, long pages);
bool shmem_mapping(struct address_space *mapping);
bool vma_is_shmem(struct vm_area_struct *vma);

/* The root file system's choice of tmpfs fills its super block with this. */
int shmem_fill_super(struct super_block *sb, void *data, int silent);
__END_DECLS

#endif /* _NORVA_SHMEM_FS_H */
