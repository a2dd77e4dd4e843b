/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The file-system objects: open files and their operations, inodes and
 * their page caches, super blocks (file-system instances) and file-system
 * types. Directory entries are in dcache.h, descriptor tables in
 * fdtable.h, descriptor lookups in file.h, paths and mounts in path.h and
 * mount.h.
 *
 * Lock order: inode_hash_lock, then an inode's i_lock; a super block's
 * s_inode_list_lock, then i_lock; i_lock, then the inode's dentries'
 * locks. sb_lock guards the super-block lists and every s_count and is
 * never held while sleeping.
 */
#ifndef _NORVA_FS_H
#define _NORVA_FS_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/dcache.h>
#include <norva/errseq.h>
#include <norva/gfp.h>
#include <norva/list.h>
#include <norva/list_bl.h>
#include <norva/list_lru.h>
#include <norva/llist.h>
#include <norva/mutex.h>
#include <norva/path.h>
#include <norva/percpu-rwsem.h>
#include <norva/radix-tree.h>
#include <norva/rbtree.h>
#include <norva/rwlock.h>
#include <norva/rwsem.h>
#include <norva/seqlock.h>
#include <norva/shrinker.h>
#include <norva/spinlock.h>
#include <norva/time64.h>
#include <norva/types.h>
#include <norva/uidgid.h>
#include <norva/wait.h>
#include <norva/workqueue.h>
#include <uapi/norva/fcntl.h>

struct backing_dev_info;
struct block_device;
struct bdi_writeback;
struct cdev;
struct cred;
struct delayed_call;
struct dir_context;
struct export_operations;
struct fiemap_extent_info;
struct file_lock;
struct file_lock_context;
struct fsnotify_mark_connector;
struct iattr;
struct iov_iter;
struct kiocb;
struct kstat;
struct kstatfs;
struct module;
struct page;
struct pid;
struct pipe_inode_info;
struct poll_table_struct;
struct posix_acl;
struct seq_file;
struct swap_info_struct;
struct user_namespace;
struct vm_area_struct;
struct writeback_control;
struct xattr_handler;

typedef unsigned int fmode_t;
typedef int rwf_t;
typedef unsigned int __poll_t;

/* Seek origins. */
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define SEEK_DATA 3
#define SEEK_HOLE 4
#define SEEK_MAX SEEK_HOLE

/* The most bytes one read or write transfers. */
#define RW_COUNT_LIMIT 0x7FFFF000L

#define MAX_LFS_FILESIZE ((loff_t)0x7FFFFFFFFFFFFFFFLL)
#define MAX_NON_LFS ((1UL << 31) - 1)

/* f_mode. */
#define FM_READ ((fmode_t)0x1)
#define FM_WRITE ((fmode_t)0x2)
#define FM_LSEEK ((fmode_t)0x4)
#define FM_PREAD ((fmode_t)0x8)
#define FM_PWRITE ((fmode_t)0x10)
#define FM_NDELAY ((fmode_t)0x40)
#define FM_EXCL ((fmode_t)0x80)
#define FM_WRITE_IOCTL ((fmode_t)0x100)
#define FM_RANDOM ((fmode_t)0x1000)
#define FM_UNSIGNED_OFFSET ((fmode_t)0x2000)
#define FM_PATH ((fmode_t)0x4000)
#define FM_ATOMIC_POS ((fmode_t)0x8000)
#define FM_WRITER ((fmode_t)0x10000)
#define FM_CAN_READ ((fmode_t)0x20000)
#define FM_CAN_WRITE ((fmode_t)0x40000)
#define FM_OPENED ((fmode_t)0x80000)
#define FM_CREATED ((fmode_t)0x100000)
#define FM_STREAM ((fmode_t)0x200000)
#define FM_NONOTIFY ((fmode_t)0x4000000)
#define FM_NOWAIT ((fmode_t)0x8000000)
#define FM_NOACCOUNT ((fmode_t)0x20000000)

/* Write-lifetime hints. */
enum rw_hint {
	WRITE_LIFE_NOT_SET = 0,
	WRITE_LIFE_NONE = 1,
	WRITE_LIFE_SHORT = 2,
	WRITE_LIFE_MEDIUM = 3,
	WRITE_LIFE_LONG = 4,
	WRITE_LIFE_EXTREME = 5,
};

/* Per-call flags of preadv2/pwritev2. */
#define RWF_HIPRI ((rwf_t)0x1)
#define RWF_DSYNC ((rwf_t)0x2)
#define RWF_SYNC ((rwf_t)0x4)
#define RWF_NOWAIT ((rwf_t)0x8)
#define RWF_APPEND ((rwf_t)0x10)
#define RWF_SUPPORTED (RWF_HIPRI | RWF_DSYNC | RWF_SYNC | RWF_NOWAIT | RWF_APPEND)

/* Mode bits. */
#define S_IFMT 0xF000
#define S_IFSOCK 0xC000
#define S_IFLNK 0xA000
#define S_IFREG 0x8000
#define S_IFBLK 0x6000
#define S_IFDIR 0x4000
#define S_IFCHR 0x2000
#define S_IFIFO 0x1000
#define S_ISUID 0x800
#define S_ISGID 0x400
#define S_ISVTX 0x200
#define S_IRWXU 0700
#define S_IRWXG 0070
#define S_IRWXO 0007
#define S_IRWXUGO 0777
#define S_IALLUGO 07777
#define S_IXGRP 0010
#define S_ISLNK(m) (((m) & S_IFMT) == S_IFLNK)
#define S_ISREG(m) (((m) & S_IFMT) == S_IFREG)
#define S_ISDIR(m) (((m) & S_IFMT) == S_IFDIR)
#define S_ISCHR(m) (((m) & S_IFMT) == S_IFCHR)
#define S_ISBLK(m) (((m) & S_IFMT) == S_IFBLK)
#define S_ISFIFO(m) (((m) & S_IFMT) == S_IFIFO)
#define S_ISSOCK(m) (((m) & S_IFMT) == S_IFSOCK)

/* ---------------------------------------------------------------------- */
/* Page caches. */

/* writepage: the page stays locked and goes back to the active list. */
#define AOP_WRITEPAGE_ACTIVATE 0x80000

struct address_space_operations {
	int (*writepage)(struct page *page, struct writeback_control *wbc);
	int (*readpage)(struct file *file, struct page *page);
	int (*writepages)(struct address_space *mapping, struct writeback_control *wbc);
	int (*set_page_dirty)(struct page *page);
	int (*readpages)(struct file *filp, struct address_space *mapping, struct list_head *pages,
			 unsigned int nr_pages);
	int (*write_begin)(struct file *file, struct address_space *mapping, loff_t pos,
			   unsigned int len, unsigned int flags, struct page **pagep, void **fsdata);
	int (*write_end)(struct file *file, struct address_space *mapping, loff_t pos,
			 unsigned int len, unsigned int copied, struct page *page, void *fsdata);
	sector_t (*bmap)(struct address_space *mapping, sector_t block);
	void (*invalidatepage)(struct page *page, unsigned int offset, unsigned int length);
	int (*releasepage)(struct page *page, gfp_t gfp);
	void (*freepage)(struct page *page);
	ssize_t (*direct_IO)(struct kiocb *iocb, struct iov_iter *iter);
	int (*migratepage)(struct address_space *mapping, struct page *newpage, struct page *page,
			   int mode);
	bool (*isolate_page)(struct page *page, int mode);
	void (*putback_page)(struct page *page);
	int (*launder_page)(struct page *page);
	int (*is_partially_uptodate)(struct page *page, unsigned long from, unsigned long count);
	void (*is_dirty_writeback)(struct page *page, bool *dirty, bool *writeback);
	int (*error_remove_page)(struct address_space *mapping, struct page *page);
	int (*swap_activate)(struct swap_info_struct *sis, struct file *file, sector_t *span);
	void (*swap_deactivate)(struct file *file);
};

__BEGIN_DECLS
extern const struct address_space_operations empty_aops;
__END_DECLS

/* The pages that back one inode's data. */
struct address_space {
	struct inode *host;
	struct radix_tree_root i_pages;   /* cached pages, with its own lock */
	atomic_t i_mmap_writable;         /* shared writable mappings */
	struct rb_root_cached i_mmap;     /* interval tree of mappings */
	struct rw_semaphore i_mmap_rwsem; /* guards i_mmap */
	unsigned long nrpages;
	unsigned long nrexceptional;
	pgoff_t writeback_index;          /* where the last writeback stopped */
	const struct address_space_operations *a_ops;
	unsigned long flags;              /* error and allocation flags */
	spinlock_t private_lock;          /* guards private_list */
	gfp_t gfp_mask;                   /* allocation of page-cache pages */
	struct list_head private_list;    /* associated buffers */
	void *private_data;
	errseq_t wb_err;
} __aligned(sizeof(long));

/* ---------------------------------------------------------------------- */
/* Inodes. */

/* i_opflags. */
#define IOPF_FASTPERM 0x1
#define IOPF_LOOKUP 0x2
#define IOPF_NOFOLLOW 0x4
#define IOPF_XATTR 0x8
#define IOPF_DEFAULT_READLINK 0x10

/* i_state, under i_lock. */
#define I_DIRTY_SYNC 0x1
#define I_DIRTY_DATASYNC 0x2
#define I_DIRTY_PAGES 0x4
#define __I_NEW 3
#define I_NEW 0x8
#define I_WILL_FREE 0x10
#define I_FREEING 0x20
#define I_CLEAR 0x40
#define __I_SYNC 7
#define I_SYNC 0x80
#define I_REFERENCED 0x100
#define __I_DIO_WAKEUP 9
#define INODE_DIO_WAKEUP 0x200
#define INODE_LINKABLE 0x400
#define I_DIRTY_TIME 0x800
#define INODE_WB_SWITCH 0x2000
#define INODE_CREATING 0x8000
#define INODE_SYNC_QUEUED 0x20000
#define I_DIRTY_INODE (I_DIRTY_SYNC | I_DIRTY_DATASYNC)
#define I_DIRTY (I_DIRTY_INODE | I_DIRTY_PAGES)
#define INODE_DIRTY_ALL 0x807

/* i_flags. */
#define IFLAG_SYNC 0x1
#define IFLAG_NOATIME 0x2
#define IFLAG_APPEND 0x4
#define IFLAG_IMMUTABLE 0x8
#define IFLAG_DEAD 0x10
#define IFLAG_NOQUOTA 0x20
#define IFLAG_DIRSYNC 0x40
#define IFLAG_NOCMTIME 0x80
#define IFLAG_SWAPFILE 0x100
#define IFLAG_PRIVATE 0x200
#define IFLAG_AUTOMOUNT 0x800
#define IFLAG_NOSEC 0x1000

/* The ACL pointers of an inode whose ACLs were not read yet. */
#define ACL_NOT_CACHED ((struct posix_acl *)-1)

/* update_time flags. */
#define S_ATIME 0x1
#define S_MTIME 0x2
#define S_CTIME 0x4
#define S_VERSION 0x8

/* An attribute-change request and the changes it asks for. */
#define IAV_MODE 0x1
#define IAV_UID 0x2
#define IAV_GID 0x4
#define IAV_SIZE 0x8
#define IAV_ATIME 0x10
#define IAV_MTIME 0x20
#define IAV_CTIME 0x40
#define IAV_ATIME_SET 0x80
#define IAV_MTIME_SET 0x100
#define IAV_FORCE 0x200
#define IAV_KILL_SUID 0x800
#define IAV_KILL_SGID 0x1000
#define IAV_FILE 0x2000
#define IAV_KILL_PRIV 0x4000
#define IAV_OPEN 0x8000
#define IAV_TIMES_SET 0x10000
#define IAV_TOUCH 0x20000

struct iattr {
	unsigned int ia_valid;
	umode_t ia_mode;
	kuid_t ia_uid;
	kgid_t ia_gid;
	loff_t ia_size;
	struct timespec64 ia_atime;
	struct timespec64 ia_mtime;
	struct timespec64 ia_ctime;
	struct file *ia_file;
};

/* Rename flags. */
#define RN_NOREPLACE 1
#define RN_EXCHANGE 2
#define RN_WHITEOUT 4

struct inode {
	umode_t i_mode;
	unsigned short i_opflags;
	kuid_t i_uid;
	kgid_t i_gid;
	unsigned int i_flags;
	struct posix_acl *i_acl;
	struct posix_acl *i_default_acl;
	const struct inode_operations *i_op;
	struct super_block *i_sb;
	struct address_space *i_mapping;
	void *i_security;
	unsigned long i_ino;
	/* Written only through set_nlink and its kin. */
	union {
		const unsigned int i_nlink;
		unsigned int __i_nlink;
	};
	dev_t i_rdev;
	loff_t i_size;
	struct timespec64 i_atime;
	struct timespec64 i_mtime;
	struct timespec64 i_ctime;
	spinlock_t i_lock;
	unsigned short i_bytes;
	u8 i_blkbits;
	u8 i_write_hint;
	blkcnt_t i_blocks;
	seqcount_t i_size_seqcount;
	unsigned long i_state;
	struct rw_semaphore i_rwsem;
	unsigned long dirtied_when;
	unsigned long dirtied_time_when;
	struct hlist_node i_hash;
	struct list_head i_io_list;
	struct bdi_writeback *i_wb;
	int i_wb_frn_winner;
	u16 i_wb_frn_avg_time;
	u16 i_wb_frn_history;
	struct list_head i_lru;
	struct list_head i_sb_list;
	struct list_head i_wb_list;
	union {
		struct hlist_head i_dentry;
		struct rcu_head i_rcu;
	};
	atomic64_t i_version;
	atomic64_t i_sequence;
	atomic_t i_count;
	atomic_t i_dio_count;
	atomic_t i_writecount;
	atomic_t i_readcount; /* opens for reading only (lease checks) */
	const struct file_operations *i_fop;
	struct file_lock_context *i_flctx;
	struct address_space i_data;
	struct list_head i_devices;
	union {
		struct pipe_inode_info *i_pipe;
		struct block_device *i_bdev;
		struct cdev *i_cdev;
		char *i_link;
		unsigned int i_dir_seq;
	};
	u32 i_generation;
	u32 i_fsnotify_mask;
	struct fsnotify_mark_connector *i_fsnotify_marks;
	void *i_crypt_info;
	void *i_private;
};

struct inode_operations {
	struct dentry *(*lookup)(struct inode *dir, struct dentry *dentry, unsigned int flags);
	const char *(*get_link)(struct dentry *dentry, struct inode *inode, struct delayed_call *done);
	int (*permission)(struct inode *inode, int mask);
	struct posix_acl *(*get_acl)(struct inode *inode, int type);
	int (*readlink)(struct dentry *dentry, char __user *buf, int buflen);
	int (*create)(struct inode *dir, struct dentry *dentry, umode_t mode, bool excl);
	int (*link)(struct dentry *old_dentry, struct inode *dir, struct dentry *dentry);
	int (*unlink)(struct inode *dir, struct dentry *dentry);
	int (*symlink)(struct inode *dir, struct dentry *dentry, const char *symname);
	int (*mkdir)(struct inode *dir, struct dentry *dentry, umode_t mode);
	int (*rmdir)(struct inode *dir, struct dentry *dentry);
	int (*mknod)(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev);
	int (*rename)(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
		      struct dentry *new_dentry, unsigned int flags);
	int (*setattr)(struct dentry *dentry, struct iattr *attr);
	int (*getattr)(const struct path *path, struct kstat *stat, u32 request_mask,
		       unsigned int query_flags);
	ssize_t (*listxattr)(struct dentry *dentry, char *list, size_t size);
	int (*fiemap)(struct inode *inode, struct fiemap_extent_info *fieinfo, u64 start, u64 len);
	int (*update_time)(struct inode *inode, struct timespec64 *time, int flags);
	int (*atomic_open)(struct inode *dir, struct dentry *dentry, struct file *file,
			   unsigned int open_flag, umode_t create_mode);
	int (*tmpfile)(struct inode *dir, struct dentry *dentry, umode_t mode);
	int (*set_acl)(struct inode *inode, struct posix_acl *acl, int type);
} __aligned(64);

__BEGIN_DECLS
extern const struct inode_operations empty_iops;
extern const struct file_operations no_open_fops;
extern const struct inode_operations bad_inode_ops;
extern const struct file_operations bad_file_ops;
__END_DECLS

/* The counters of "inode-nr" and "inode-state". */
struct inodes_stat_t {
	long nr_inodes;
	long nr_unused;
	long dummy[5];
};

__BEGIN_DECLS
extern struct inodes_stat_t inodes_stat;
__END_DECLS

static inline bool inode_unhashed(const struct inode *inode) { return hlist_unhashed(&inode->i_hash); }
static inline void inode_fake_hash(struct inode *inode) { hlist_add_fake(&inode->i_hash); }
static inline bool is_sxid(umode_t mode) { return (mode & S_ISUID) || ((mode & S_ISGID) && (mode & S_IXGRP)); }
static inline void inode_lock(struct inode *inode) __acquire_cap(&inode->i_rwsem)
{
	down_write(&inode->i_rwsem);
}
static inline void inode_unlock(struct inode *inode) __release_cap(&inode->i_rwsem)
{
	up_write(&inode->i_rwsem);
}
static inline void inode_lock_shared(struct inode *inode) __acquire_shared_cap(&inode->i_rwsem)
{
	down_read(&inode->i_rwsem);
}
static inline void inode_unlock_shared(struct inode *inode) __release_shared_cap(&inode->i_rwsem)
{
	up_read(&inode->i_rwsem);
}
static inline int inode_trylock(struct inode *inode) __try_acquire_cap(1, &inode->i_rwsem)
{
	return down_write_trylock(&inode->i_rwsem);
}
static inline int inode_trylock_shared(struct inode *inode)
	__try_acquire_shared_cap(1, &inode->i_rwsem)
{
	return down_read_trylock(&inode->i_rwsem);
}

/* i_size is 64 bits on a 32-bit machine: readers retry torn reads. */
static inline loff_t i_size_read(const struct inode *inode)
{
	loff_t size;
	unsigned int seq;

	do {
		seq = read_seqcount_begin(&inode->i_size_seqcount);
		size = inode->i_size;
	} while (read_seqcount_retry(&inode->i_size_seqcount, seq));
	return size;
}

/* Writers hold i_rwsem (or are otherwise serialised). */
static inline void i_size_write(struct inode *inode, loff_t i_size)
{
	preempt_disable();
	write_seqcount_begin(&inode->i_size_seqcount);
	inode->i_size = i_size;
	write_seqcount_end(&inode->i_size_seqcount);
	preempt_enable();
}

static inline unsigned int iminor(const struct inode *inode) { return inode->i_rdev & 0xFFFFF; }
static inline unsigned int imajor(const struct inode *inode) { return inode->i_rdev >> 20; }

/* ---------------------------------------------------------------------- */
/* Open files. */

/* The owner of a file for signal-driven I/O. */
struct fown_struct {
	rwlock_t lock; /* guards the fields below */
	struct pid *pid;
	int pid_type;
	kuid_t uid, euid;
	int signum;
};

/* Read-ahead state. */
struct file_ra_state {
	pgoff_t start;
	unsigned int size;
	unsigned int async_size;
	unsigned int ra_pages;
	unsigned int mmap_miss;
	loff_t prev_pos;
};

struct file {
	union {
		struct llist_node fu_llist;   /* on the deferred-release list */
		struct rcu_head fu_rcuhead;   /* task work of the release, then the RCU free */
	} f_u;
	struct path f_path;
	struct inode *f_inode;
	const struct file_operations *f_op;
	spinlock_t f_lock;                /* f_flags, FM_RANDOM, relative seeks */
	enum rw_hint f_write_hint;
	atomic_t f_count;
	unsigned int f_flags;
	fmode_t f_mode;
	struct mutex f_pos_lock;          /* position updates of FM_ATOMIC_POS files */
	loff_t f_pos;
	struct fown_struct f_owner;
	const struct cred *f_cred;
	struct file_ra_state f_ra;
	u64 f_version;
	void *f_security;
	void *private_data;
	struct list_head f_ep_links;
	struct list_head f_tfile_llink;
	struct address_space *f_mapping;
	errseq_t f_wb_err;
} __aligned(4);

typedef int (*filldir_t)(struct dir_context *, const char *, int, loff_t, u64, unsigned);

struct file_operations {
	struct module *owner;
	loff_t (*llseek)(struct file *file, loff_t offset, int whence);
	ssize_t (*read)(struct file *file, char __user *buf, size_t count, loff_t *pos);
	ssize_t (*write)(struct file *file, const char __user *buf, size_t count, loff_t *pos);
	ssize_t (*read_iter)(struct kiocb *iocb, struct iov_iter *to);
	ssize_t (*write_iter)(struct kiocb *iocb, struct iov_iter *from);
	int (*iterate)(struct file *file, struct dir_context *ctx);
	int (*iterate_shared)(struct file *file, struct dir_context *ctx);
	__poll_t (*poll)(struct file *file, struct poll_table_struct *pt);
	long (*unlocked_ioctl)(struct file *file, unsigned int cmd, unsigned long arg);
	long (*compat_ioctl)(struct file *file, unsigned int cmd, unsigned long arg);
	int (*mmap)(struct file *file, struct vm_area_struct *vma);
	unsigned long mmap_supported_flags;
	int (*open)(struct inode *inode, struct file *file);
	int (*flush)(struct file *file, void *owner_id);
	int (*release)(struct inode *inode, struct file *file);
	int (*fsync)(struct file *file, loff_t start, loff_t end, int datasync);
	int (*fasync)(int fd, struct file *file, int on);
	int (*lock)(struct file *file, int cmd, struct file_lock *fl);
	ssize_t (*sendpage)(struct file *file, struct page *page, int offset, size_t size,
			    loff_t *pos, int more);
	unsigned long (*get_unmapped_area)(struct file *file, unsigned long addr, unsigned long len,
					   unsigned long pgoff, unsigned long flags);
	int (*check_flags)(int flags);
	int (*setfl)(struct file *file, unsigned long flags);
	int (*flock)(struct file *file, int cmd, struct file_lock *fl);
	ssize_t (*splice_write)(struct pipe_inode_info *pipe, struct file *out, loff_t *ppos,
				size_t len, unsigned int flags);
	ssize_t (*splice_read)(struct file *in, loff_t *ppos, struct pipe_inode_info *pipe,
			       size_t len, unsigned int flags);
	int (*setlease)(struct file *file, long arg, struct file_lock **lease, void **priv);
	long (*fallocate)(struct file *file, int mode, loff_t offset, loff_t len);
	void (*show_fdinfo)(struct seq_file *m, struct file *f);
	ssize_t (*copy_file_range)(struct file *file_in, loff_t pos_in, struct file *file_out,
				   loff_t pos_out, size_t len, unsigned int flags);
	int (*clone_file_range)(struct file *file_in, loff_t pos_in, struct file *file_out,
				loff_t pos_out, u64 len);
	int (*dedupe_file_range)(struct file *file_in, loff_t pos_in, struct file *file_out,
				 loff_t pos_out, u64 len);
	int (*fadvise)(struct file *file, loff_t offset, loff_t len, int advice);
};

static inline struct inode *file_inode(const struct file *f) { return f->f_inode; }

/*
 * Write access denied while a program runs from the file: -ETXTBSY while it
 * is open for writing; allow_write_access ends the denial (NULL: nothing).
 */
static inline int deny_write_access(struct file *file)
{
	struct inode *inode = file_inode(file);
	int v = atomic_read(&inode->i_writecount);

	do {
		if (v > 0)
			return -ETXTBSY;
	} while (!atomic_try_cmpxchg(&inode->i_writecount, &v, v - 1));
	return 0;
}

static inline void allow_write_access(struct file *file)
{
	if (file)
		atomic_inc(&file_inode(file)->i_writecount);
}
static inline struct dentry *file_dentry(const struct file *file) { return file->f_path.dentry; }
static inline struct file *get_file(struct file *f)
{
	atomic_long_inc(&f->f_count);
	return f;
}
#define get_file_rcu_many(x, cnt) atomic_long_add_unless(&(x)->f_count, (cnt), 0)
#define get_file_rcu(x) get_file_rcu_many((x), 1)
#define file_count(x) atomic_long_read(&(x)->f_count)

/* The system-wide limit on open files ("file-nr", "file-max"). */
struct files_stat_struct {
	unsigned long nr_files;
	unsigned long nr_free_files;
	unsigned long max_files;
};

__BEGIN_DECLS
extern struct files_stat_struct files_stat;
__END_DECLS

/* One read or write request (kiocb). */
#define KI_EVENTFD 0x1
#define KI_APPEND 0x2
#define KI_DIRECT 0x4
#define KI_HIPRI 0x8
#define KI_DSYNC 0x10
#define KI_SYNC 0x20
#define KI_WRITE 0x40
#define KI_NOWAIT 0x80

struct kiocb {
	struct file *ki_filp;
	loff_t ki_pos;
	void (*ki_complete)(struct kiocb *iocb, long ret, long ret2);
	void *private_;  /* the issuer's ("private") */
	int ki_flags;
	u16 ki_hint;
	u16 ki_ioprio;
};

static inline bool is_sync_kiocb(struct kiocb *kiocb) { return kiocb->ki_complete == NULL; }

/* ---------------------------------------------------------------------- */
/* Super blocks and file-system types. */

/* s_flags (SB_KERNMOUNT and SB_SUBMOUNT are also in mount.h). */
#define SB_RDONLY 0x1
#define SB_NOSUID 0x2
#define SB_NODEV 0x4
#define SB_NOEXEC 0x8
#define SB_SYNCHRONOUS 0x10
#define SB_MANDLOCK 0x40
#define SB_DIRSYNC 0x80
#define SB_NOATIME 0x400
#define SB_NODIRATIME 0x800
#define SB_SILENT 0x8000
#define SB_POSIXACL 0x10000
#define SB_KERNMOUNT 0x400000
#define SB_I_VERSION 0x800000
#define SB_LAZYTIME 0x2000000
#define SB_SUBMOUNT 0x4000000
#define SB_NOSEC 0x10000000
#define SB_BORN 0x20000000
#define SB_ACTIVE 0x40000000
#define SB_NOUSER 0x80000000
#define MS_RMT_MASK 0x2800051 /* what a remount may change */

/* s_iflags. */
#define SB_I_CGROUPWB 0x1
#define SB_I_NOEXEC 0x2
#define SB_I_NODEV 0x4
#define SB_I_MULTIROOT 0x8
#define SB_I_USERNS_VISIBLE 0x10

/* Freeze levels. */
enum {
	SB_UNFROZEN = 0,
	SB_FREEZE_WRITE = 1,
	SB_FREEZE_PAGEFAULT = 2,
	SB_FREEZE_FS = 3,
	SB_FREEZE_COMPLETE = 4,
};

#define SB_FREEZE_LEVELS (SB_FREEZE_COMPLETE - 1)

struct sb_writers {
	int frozen;
	wait_queue_head_t wait_unfrozen;
	struct percpu_rw_semaphore rw_sem[SB_FREEZE_LEVELS];
};

struct super_operations {
	struct inode *(*alloc_inode)(struct super_block *sb);
	void (*destroy_inode)(struct inode *inode);
	void (*dirty_inode)(struct inode *inode, int flags);
	int (*write_inode)(struct inode *inode, struct writeback_control *wbc);
	int (*drop_inode)(struct inode *inode);
	void (*evict_inode)(struct inode *inode);
	void (*put_super)(struct super_block *sb);
	int (*sync_fs)(struct super_block *sb, int wait);
	int (*freeze_super)(struct super_block *sb);
	int (*freeze_fs)(struct super_block *sb);
	int (*thaw_super)(struct super_block *sb);
	int (*unfreeze_fs)(struct super_block *sb);
	int (*statfs)(struct dentry *dentry, struct kstatfs *buf);
	int (*remount_fs)(struct super_block *sb, int *flags, char *data);
	void (*umount_begin)(struct super_block *sb);
	int (*show_options)(struct seq_file *m, struct dentry *root);
	int (*show_devname)(struct seq_file *m, struct dentry *root);
	int (*show_path)(struct seq_file *m, struct dentry *root);
	int (*show_stats)(struct seq_file *m, struct dentry *root);
	ssize_t (*quota_read)(struct super_block *sb, int type, char *data, size_t len, loff_t off);
	ssize_t (*quota_write)(struct super_block *sb, int type, const char *data, size_t len,
			       loff_t off);
	struct dquot **(*get_dquots)(struct inode *inode);
	int (*bdev_try_to_free_page)(struct super_block *sb, struct page *page, gfp_t wait);
	long (*nr_cached_objects)(struct super_block *sb, struct shrink_control *sc);
	long (*free_cached_objects)(struct super_block *sb, struct shrink_control *sc);
};

struct super_block {
	struct list_head s_list;       /* in super_blocks */
	dev_t s_dev;
	unsigned char s_blocksize_bits;
	unsigned long s_blocksize;
	loff_t s_maxbytes;
	struct file_system_type *s_type;
	const struct super_operations *s_op;
	const void *dq_op;
	const void *s_qcop;
	const struct export_operations *s_export_op;
	unsigned long s_flags;
	unsigned long s_iflags;
	unsigned long s_magic;
	struct dentry *s_root;
	struct rw_semaphore s_umount;
	int s_count;                    /* passive references, under sb_lock */
	atomic_t s_active;              /* active references */
	void *s_security;
	const struct xattr_handler **s_xattr;
	const void *s_cop;
	struct hlist_bl_head s_roots;   /* trees not connected to s_root */
	struct list_head s_mounts;      /* mounts, through mnt_instance */
	struct block_device *s_bdev;
	struct backing_dev_info *s_bdi;
	void *s_mtd;
	struct hlist_node s_instances;  /* in the type's fs_supers */
	unsigned int s_quota_types;
	struct sb_writers s_writers;
	char s_id[32];
	u8 s_uuid[16];
	void *s_fs_info;
	unsigned int s_max_links;
	fmode_t s_mode;
	u32 s_time_gran;
	struct mutex s_vfs_rename_mutex;
	char *s_subtype;
	const struct dentry_operations *s_d_op;
	int cleancache_poolid;
	struct shrinker s_shrink;
	atomic_long_t s_remove_count;
	atomic_long_t s_fsnotify_inode_refs;
	int s_readonly_remount;
	struct workqueue_struct *s_dio_done_wq;
	struct hlist_head s_pins;
	struct user_namespace *s_user_ns;
	struct list_lru s_dentry_lru;
	struct list_lru s_inode_lru;
	struct rcu_head rcu;
	struct work_struct destroy_work;
	struct mutex s_sync_lock;
	int s_stack_depth;
	spinlock_t s_inode_list_lock;
	struct list_head s_inodes __guarded_by(&s_inode_list_lock);
	spinlock_t s_inode_wblist_lock;
	struct list_head s_inodes_wb;
};

static inline bool sb_rdonly(const struct super_block *sb) { return sb->s_flags & SB_RDONLY; }
#define IS_RDONLY(inode) sb_rdonly((inode)->i_sb)
#define IS_SYNC(inode) (((inode)->i_sb->s_flags & SB_SYNCHRONOUS) || ((inode)->i_flags & IFLAG_SYNC))
#define IS_NOATIME(inode) (sb_rdonly((inode)->i_sb) || ((inode)->i_sb->s_flags & SB_NOATIME))
#define IS_APPEND(inode) ((inode)->i_flags & IFLAG_APPEND)
#define IS_IMMUTABLE(inode) ((inode)->i_flags & IFLAG_IMMUTABLE)
#define IS_NOSEC(inode) ((inode)->i_flags & IFLAG_NOSEC)
#define IS_NOCMTIME(inode) ((inode)->i_flags & IFLAG_NOCMTIME)
#define IS_SWAPFILE(inode) ((inode)->i_flags & IFLAG_SWAPFILE)
#define IS_PRIVATE(inode) ((inode)->i_flags & IFLAG_PRIVATE)
#define IS_DEADDIR(inode) ((inode)->i_flags & IFLAG_DEAD)

/* fs_flags. */
#define FS_REQUIRES_DEV 1
#define FS_BINARY_MOUNTDATA 2
#define FS_HAS_SUBTYPE 4
#define FS_USERNS_MOUNT 8
#define FS_RENAME_DOES_D_MOVE 32768

struct file_system_type {
	const char *name;
	int fs_flags;
	struct dentry *(*mount)(struct file_system_type *type, int flags, const char *dev_name,
				void *data);
	void (*kill_sb)(struct super_block *sb);
	struct module *owner;
	struct file_system_type *next;
	struct hlist_head fs_supers;
};

__BEGIN_DECLS
extern struct list_head super_blocks;
extern spinlock_t sb_lock;
__END_DECLS

/* ---------------------------------------------------------------------- */

__BEGIN_DECLS
/* Open files (file_table.cpp). */
void files_init(void);
void files_maxfiles_init(void);
unsigned long get_max_files(void);

/* Reading, writing and seeking (read_write.cpp). */
ssize_t vfs_read(struct file *file, char __user *buf, size_t count, loff_t *pos);
ssize_t vfs_write(struct file *file, const char __user *buf, size_t count, loff_t *pos);
ssize_t __vfs_read(struct file *file, char __user *buf, size_t count, loff_t *pos);
ssize_t __vfs_write(struct file *file, const char __user *buf, size_t count, loff_t *pos);
ssize_t kernel_read(struct file *file, void *buf, size_t count, loff_t *pos);
ssize_t kernel_write(struct file *file, const void *buf, size_t count, loff_t *pos);
ssize_t __kernel_write(struct file *file, const void *buf, size_t count, loff_t *pos);
ssize_t vfs_iter_read(struct file *file, struct iov_iter *iter, loff_t *ppos, rwf_t flags);
ssize_t vfs_iter_write(struct file *file, struct iov_iter *iter, loff_t *ppos, rwf_t flags);
ssize_t vfs_readv(struct file *file, const struct iovec __user *vec, unsigned long vlen,
		  loff_t *pos, rwf_t flags);
ssize_t vfs_writev(struct file *file, const struct iovec __user *vec, unsigned long vlen,
		   loff_t *pos, rwf_t flags);
int rw_verify_area(int read_write, struct file *file, const loff_t *ppos, size_t count);
void init_sync_kiocb(struct kiocb *kiocb, struct file *filp);
int iocb_flags(struct file *file);
int kiocb_set_rw_flags(struct kiocb *ki, rwf_t flags);
typedef ssize_t (*vfs_readf_t)(struct file *, char __user *, size_t, loff_t *);
typedef ssize_t (*vfs_writef_t)(struct file *, const char __user *, size_t, loff_t *);
vfs_readf_t vfs_readf(struct file *file);
vfs_writef_t vfs_writef(struct file *file);
ssize_t ksys_read(unsigned int fd, char __user *buf, size_t count);
ssize_t ksys_write(unsigned int fd, const char __user *buf, size_t count);
off_t ksys_lseek(unsigned int fd, off_t offset, unsigned int whence);
ssize_t ksys_pread64(unsigned int fd, char __user *buf, size_t count, loff_t pos);
ssize_t ksys_pwrite64(unsigned int fd, const char __user *buf, size_t count, loff_t pos);
loff_t vfs_llseek(struct file *file, loff_t offset, int whence);
loff_t vfs_setpos(struct file *file, loff_t offset, loff_t maxsize);
loff_t default_llseek(struct file *file, loff_t offset, int whence);
loff_t generic_file_llseek(struct file *file, loff_t offset, int whence);
loff_t generic_file_llseek_size(struct file *file, loff_t offset, int whence, loff_t maxsize,
				loff_t eof);
loff_t fixed_size_llseek(struct file *file, loff_t offset, int whence, loff_t size);
loff_t no_seek_end_llseek(struct file *file, loff_t offset, int whence);
loff_t no_seek_end_llseek_size(struct file *file, loff_t offset, int whence, loff_t size);
loff_t noop_llseek(struct file *file, loff_t offset, int whence);
loff_t no_llseek(struct file *file, loff_t offset, int whence);
long sys_read(unsigned int fd, char __user *buf, size_t count);
/* Copies between files (sendfile.cpp). */
ssize_t vfs_copy_file_range(struct file *file_in, loff_t pos_in, struct file *file_out,
			    loff_t pos_out, size_t len, unsigned int flags);
long sys_sendfile(int out_fd, int in_fd, off_t __user *offset, size_t count);
long sys_sendfile64(int out_fd, int in_fd, loff_t __user *offset, size_t count);
long sys_copy_file_range(int fd_in, loff_t __user *off_in, int fd_out, loff_t __user *off_out,
			 size_t len, unsigned int flags);
/* The ioctl system call and its generic commands (fs/ioctl.cpp). */
long sys_ioctl(unsigned int fd, unsigned int cmd, unsigned long arg);
long ksys_ioctl(unsigned int fd, unsigned int cmd, unsigned long arg);
long do_vfs_ioctl(struct file *filp, unsigned int fd, unsigned int cmd, unsigned long arg);
/* The file's own unlocked_ioctl; -ENOTTY without one or for -ENOIOCTLCMD. */
long vfs_ioctl(struct file *filp, unsigned int cmd, unsigned long arg);
int ioctl_file_clone(struct file *dst_file, unsigned long srcfd, u64 off, u64 olen, u64 destoff);
int ioctl_preallocate(struct file *filp, void __user *argp);
/*
 * Sharing and deduplicating ranges between files (fs/remap_range.cpp; a
 * clone of length 0 goes to the end): 0 or a negative error. The prep and
 * compare steps are for file systems that implement the operations.
 */
struct file_dedupe_range;
int clone_verify_area(struct file *file, loff_t pos, u64 len, bool write);
int do_clone_file_range(struct file *file_in, loff_t pos_in, struct file *file_out,
			loff_t pos_out, u64 len);
int vfs_clone_file_range(struct file *file_in, loff_t pos_in, struct file *file_out,
			 loff_t pos_out, u64 len);
int vfs_clone_file_prep_inodes(struct inode *inode_in, loff_t pos_in, struct inode *inode_out,
			       loff_t pos_out, u64 *len, bool is_dedupe);
int vfs_dedupe_file_range_compare(struct inode *src, loff_t srcoff, struct inode *dest,
				  loff_t destoff, loff_t len, bool *is_same);
int vfs_dedupe_file_range_one(struct file *src_file, loff_t src_pos, struct file *dst_file,
			      loff_t dst_pos, u64 len);
int vfs_dedupe_file_range(struct file *file, struct file_dedupe_range *same);
/* Caching advice for a file range (mm/fadvise.cpp): the file's own, or the generic one. */
int vfs_fadvise(struct file *file, loff_t offset, loff_t len, int advice);
int generic_fadvise(struct file *file, loff_t offset, loff_t len, int advice);
/* Forcing data to storage (fs/sync.cpp). */
int vfs_fsync_range(struct file *file, loff_t start, loff_t end, int datasync);
int vfs_fsync(struct file *file, int datasync);
long sys_fsync(unsigned int fd);
/* Writes back every file system at once, without waiting (the emergency paths). */
void emergency_sync(void);
long sys_fdatasync(unsigned int fd);
/* Every writable file system, then waiting; caller of sync_filesystem holds s_umount. */
void ksys_sync(void);
int sync_filesystem(struct super_block *sb);
int ksys_sync_file_range(int fd, loff_t offset, loff_t nbytes, unsigned int flags);
long sys_sync(void);
long sys_syncfs(int fd);
long sys_sync_file_range2(int fd, unsigned int flags, loff_t offset, loff_t nbytes);
long sys_write(unsigned int fd, const char __user *buf, size_t count);
long sys_lseek(unsigned int fd, off_t offset, unsigned int whence);
long sys_llseek(unsigned int fd, unsigned long offset_high, unsigned long offset_low,
		loff_t __user *result, unsigned int whence);
long sys_readv(unsigned long fd, const struct iovec __user *vec, unsigned long vlen);
long sys_writev(unsigned long fd, const struct iovec __user *vec, unsigned long vlen);
long sys_pread64(unsigned int fd, char __user *buf, size_t count, loff_t pos);
long sys_pwrite64(unsigned int fd, const char __user *buf, size_t count, loff_t pos);
long sys_preadv(unsigned long fd, const struct iovec __user *vec, unsigned long vlen,
		unsigned long pos_l, unsigned long pos_h);
long sys_pwritev(unsigned long fd, const struct iovec __user *vec, unsigned long vlen,
		 unsigned long pos_l, unsigned long pos_h);
long sys_preadv2(unsigned long fd, const struct iovec __user *vec, unsigned long vlen,
		 unsigned long pos_l, unsigned long pos_h, rwf_t flags);
long sys_pwritev2(unsigned long fd, const struct iovec __user *vec, unsigned long vlen,
		  unsigned long pos_l, unsigned long pos_h, rwf_t flags);

/* Inodes (inode.cpp). */
void inode_init(void);
void inode_init_early(void);
void inode_init_once(struct inode *inode);
int inode_init_always(struct super_block *sb, struct inode *inode);
void address_space_init_once(struct address_space *mapping);
struct inode *new_inode_pseudo(struct super_block *sb);
struct inode *new_inode(struct super_block *sb);
void inode_sb_list_add(struct inode *inode);
void init_special_inode(struct inode *inode, umode_t mode, dev_t rdev);
void inode_init_owner(struct inode *inode, const struct inode *dir, umode_t mode);
void inode_nohighmem(struct inode *inode);
void __insert_inode_hash(struct inode *inode, unsigned long hashval);
void __remove_inode_hash(struct inode *inode);
struct inode *iget_locked(struct super_block *sb, unsigned long ino);
struct inode *iget5_locked(struct super_block *sb, unsigned long hashval,
			   int (*test)(struct inode *, void *), int (*set)(struct inode *, void *),
			   void *data);
struct inode *inode_insert5(struct inode *inode, unsigned long hashval,
			    int (*test)(struct inode *, void *), int (*set)(struct inode *, void *),
			    void *data);
struct inode *ilookup(struct super_block *sb, unsigned long ino);
struct inode *ilookup5(struct super_block *sb, unsigned long hashval,
		       int (*test)(struct inode *, void *), void *data);
struct inode *ilookup5_nowait(struct super_block *sb, unsigned long hashval,
			      int (*test)(struct inode *, void *), void *data);
struct inode *find_inode_nowait(struct super_block *sb, unsigned long hashval,
				int (*match)(struct inode *, unsigned long, void *), void *data);
int insert_inode_locked(struct inode *inode);
int insert_inode_locked4(struct inode *inode, unsigned long hashval,
			 int (*test)(struct inode *, void *), void *data);
void unlock_new_inode(struct inode *inode);
void discard_new_inode(struct inode *inode);
ino_t iunique(struct super_block *sb, ino_t max_reserved);
struct inode *igrab(struct inode *inode);
void ihold(struct inode *inode);
void __iget(struct inode *inode);
void iput(struct inode *inode);
int generic_delete_inode(struct inode *inode);
void clear_inode(struct inode *inode);
void evict_inodes(struct super_block *sb);
int invalidate_inodes(struct super_block *sb, bool kill_dirty);
long prune_icache_sb(struct super_block *sb, struct shrink_control *sc);
void inode_add_lru(struct inode *inode);
void __destroy_inode(struct inode *inode);
void free_inode_nonrcu(struct inode *inode);
void inc_nlink(struct inode *inode);
void drop_nlink(struct inode *inode);
void clear_nlink(struct inode *inode);
void set_nlink(struct inode *inode, unsigned int nlink);
unsigned int get_next_ino(void);
void inode_set_flags(struct inode *inode, unsigned int flags, unsigned int mask);
int inode_needs_sync(struct inode *inode);
bool inode_owner_or_capable(const struct inode *inode);
sector_t bmap(struct inode *inode, sector_t block);
void lock_two_nondirectories(struct inode *a, struct inode *b);
void unlock_two_nondirectories(struct inode *a, struct inode *b);
void inode_dio_wait(struct inode *inode);
unsigned long get_nr_dirty_inodes(void);
void __mark_inode_dirty(struct inode *inode, int flags);

/* Times and privilege removal. */
struct timespec64 timespec64_trunc(struct timespec64 t, unsigned int gran);
struct timespec64 current_time(struct inode *inode);
int generic_update_time(struct inode *inode, struct timespec64 *time, int flags);
bool atime_needs_update(const struct path *path, struct inode *inode);
void touch_atime(const struct path *path);
int file_update_time(struct file *file);
int should_remove_suid(struct dentry *dentry);
int dentry_needs_remove_privs(struct dentry *dentry);
int file_remove_privs(struct file *file);
int notify_change(struct dentry *dentry, struct iattr *attr, struct inode **delegated_inode);
int setattr_prepare(struct dentry *dentry, struct iattr *attr);
void setattr_copy(struct inode *inode, const struct iattr *attr);
int inode_newsize_ok(const struct inode *inode, loff_t offset);
/* For file systems stacked on others (stack.cpp). */
void fsstack_copy_inode_size(struct inode *dst, struct inode *src);
void fsstack_copy_attr_all(struct inode *dest, const struct inode *src);

/* Bad inodes. */
void make_bad_inode(struct inode *inode);
bool is_bad_inode(struct inode *inode);
void iget_failed(struct inode *inode);

/* File-system types (filesystems.cpp). */
int register_filesystem(struct file_system_type *fs);
int unregister_filesystem(struct file_system_type *fs);
struct file_system_type *get_fs_type(const char *name);
struct file_system_type *get_filesystem(struct file_system_type *fs);
void put_filesystem(struct file_system_type *fs);
int get_filesystem_list(char *buf);

/* Super blocks (super.cpp). */
struct super_block *sget_userns(struct file_system_type *type,
				int (*test)(struct super_block *, void *),
				int (*set)(struct super_block *, void *), int flags,
				struct user_namespace *user_ns, void *data);
struct super_block *sget(struct file_system_type *type, int (*test)(struct super_block *, void *),
			 int (*set)(struct super_block *, void *), int flags, void *data);
int set_anon_super(struct super_block *s, void *data);
int get_anon_bdev(dev_t *p);
void free_anon_bdev(dev_t dev);
int ns_test_super(struct super_block *sb, void *data);
int ns_set_super(struct super_block *sb, void *data);
struct dentry *mount_nodev(struct file_system_type *fs_type, int flags, void *data,
			   int (*fill_super)(struct super_block *, void *, int));
struct dentry *mount_single(struct file_system_type *fs_type, int flags, void *data,
			    int (*fill_super)(struct super_block *, void *, int));
struct dentry *mount_ns(struct file_system_type *fs_type, int flags, void *data, void *ns,
			struct user_namespace *user_ns,
			int (*fill_super)(struct super_block *, void *, int));
struct dentry *mount_bdev(struct file_system_type *fs_type, int flags, const char *dev_name,
			  void *data, int (*fill_super)(struct super_block *, void *, int));
struct dentry *mount_fs(struct file_system_type *type, int flags, const char *name, void *data);
void deactivate_locked_super(struct super_block *sb);
void deactivate_super(struct super_block *sb);
void generic_shutdown_super(struct super_block *sb);
void kill_anon_super(struct super_block *sb);
void kill_litter_super(struct super_block *sb);
void kill_block_super(struct super_block *sb);
void put_super(struct super_block *sb);
void drop_super(struct super_block *sb);
void drop_super_exclusive(struct super_block *sb);
bool trylock_super(struct super_block *sb);
struct super_block *get_super(struct block_device *bdev);
struct super_block *get_super_thawed(struct block_device *bdev);
struct super_block *get_super_exclusive_thawed(struct block_device *bdev);
struct super_block *user_get_super(dev_t dev);
struct super_block *get_active_super(struct block_device *bdev);
void iterate_supers(void (*f)(struct super_block *, void *), void *arg);
void iterate_supers_type(struct file_system_type *type, void (*f)(struct super_block *, void *),
			 void *arg);
int freeze_super(struct super_block *sb);
int thaw_super(struct super_block *sb);
int __sb_start_write(struct super_block *sb, int level, bool wait);
void __sb_end_write(struct super_block *sb, int level);
int do_remount_sb(struct super_block *sb, int sb_flags, void *data, int force);
void emergency_remount(void);
void emergency_thaw_all(void);
int super_setup_bdi(struct super_block *sb);
__END_DECLS

static inline void sb_start_write(struct super_block *sb) { __sb_start_write(sb, SB_FREEZE_WRITE, true); }
static inline int sb_start_write_trylock(struct super_block *sb) { return __sb_start_write(sb, SB_FREEZE_WRITE, false); }
static inline void sb_end_write(struct super_block *sb) { __sb_end_write(sb, SB_FREEZE_WRITE); }
static inline void sb_start_pagefault(struct super_block *sb) { __sb_start_write(sb, SB_FREEZE_PAGEFAULT, true); }
static inline void sb_end_pagefault(struct super_block *sb) { __sb_end_write(sb, SB_FREEZE_PAGEFAULT); }
static inline void sb_start_intwrite(struct super_block *sb) { __sb_start_write(sb, SB_FREEZE_FS, true); }
static inline void sb_end_intwrite(struct super_block *sb) { __sb_end_write(sb, SB_FREEZE_FS); }

static inline void insert_inode_hash(struct inode *inode) { __insert_inode_hash(inode, inode->i_ino); }
static inline void remove_inode_hash(struct inode *inode)
{
	if (!inode_unhashed(inode) && !hlist_fake(&inode->i_hash))
		__remove_inode_hash(inode);
}
static inline void mark_inode_dirty(struct inode *inode) { __mark_inode_dirty(inode, I_DIRTY); }
static inline void mark_inode_dirty_sync(struct inode *inode) { __mark_inode_dirty(inode, I_DIRTY_SYNC); }

#endif /* _NORVA_FS_H */
