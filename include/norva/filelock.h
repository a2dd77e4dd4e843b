/* SPDX-License-Identifier: GPL-2.0 */
/*
 * File locks: POSIX record locks, open-file-description (OFD) locks,
 * whole-file flock locks and leases. Every lock is one file_lock record on
 * its inode's file_lock_context:
 *
 *   flc_flock   flock locks, in order of creation
 *   flc_posix   POSIX and OFD locks, each owner's locks contiguous and sorted
 *   flc_lease   leases, in insertion order
 *
 * A request that must wait joins its blocker's fl_block list (POSIX
 * waiters also the blocked hash, for deadlock detection) and sleeps on its
 * fl_wait until fl_next is NULL, then retries.
 *
 * Lock order: file_rwsem (read) -> the context's flc_lock ->
 * blocked_lock_lock; a CPU's global-list lock nests inside flc_lock.
 */
#ifndef _NORVA_FILELOCK_H
#define _NORVA_FILELOCK_H

#include <norva/compiler.h>
#include <norva/fcntl.h>
#include <norva/fs.h>
#include <norva/list.h>
#include <norva/spinlock.h>
#include <norva/types.h>
#include <norva/wait.h>

struct seq_file;
struct files_struct;
struct pid_namespace;
struct fasync_struct;

typedef void *fl_owner_t;

#define FL_POSIX 1
#define FL_FLOCK 2
#define FL_DELEG 4
#define FL_ACCESS 8
#define FL_EXISTS 16
#define FL_LEASE 32
#define FL_CLOSE 64
#define FL_SLEEP 128
#define FL_DOWNGRADE_PENDING 256
#define FL_UNLOCK_PENDING 512
#define FL_OFDLCK 1024
#define FL_LAYOUT 2048

#define OFFSET_MAX ((loff_t)0x7FFFFFFFFFFFFFFFLL)

/* The cancel command a file system's lock operation receives. */
#define F_CANCELLK 1029

struct file_lock;

struct file_lock_operations {
	void (*fl_copy_lock)(struct file_lock *dst, struct file_lock *src);
	void (*fl_release_private)(struct file_lock *fl);
};

struct lock_manager_operations {
	int (*lm_compare_owner)(struct file_lock *a, struct file_lock *b);
	unsigned long (*lm_owner_key)(struct file_lock *fl);
	fl_owner_t (*lm_get_owner)(fl_owner_t owner);
	void (*lm_put_owner)(fl_owner_t owner);
	void (*lm_notify)(struct file_lock *fl);
	int (*lm_grant)(struct file_lock *fl, int result);
	bool (*lm_break)(struct file_lock *fl);
	int (*lm_change)(struct file_lock *fl, int arg, struct list_head *dispose);
	void (*lm_setup)(struct file_lock *fl, void **priv);
};

struct file_lock {
	struct file_lock *fl_next;  /* the lock this request waits on (blocked_lock_lock) */
	struct list_head fl_list;   /* in a context list (its flc_lock) or a dispose list */
	struct hlist_node fl_link;  /* applied: a CPU's global list; waiting: blocked_hash */
	struct list_head fl_block;  /* blocker: its waiters; waiter: link there (blocked_lock_lock) */
	fl_owner_t fl_owner;
	unsigned int fl_flags;
	unsigned char fl_type;
	unsigned int fl_pid;        /* thread-group ID in the initial namespace; 0: none */
	int fl_link_cpu;
	wait_queue_head_t fl_wait;
	struct file *fl_file;
	loff_t fl_start;
	loff_t fl_end;
	struct fasync_struct *fl_fasync;
	unsigned long fl_break_time;
	unsigned long fl_downgrade_time;
	const struct file_lock_operations *fl_ops;
	const struct lock_manager_operations *fl_lmops;
	union {
		unsigned long fl_priv[4]; /* the file system's own lock state */
	} fl_u;
};

struct file_lock_context {
	spinlock_t flc_lock;
	struct list_head flc_flock __guarded_by(flc_lock);
	struct list_head flc_posix __guarded_by(flc_lock);
	struct list_head flc_lease __guarded_by(flc_lock);
};

#define IS_POSIX(fl) ((fl)->fl_flags & FL_POSIX)
#define IS_FLOCK(fl) ((fl)->fl_flags & FL_FLOCK)
#define IS_LEASE(fl) ((fl)->fl_flags & (FL_LEASE | FL_DELEG | FL_LAYOUT))
#define IS_OFDLCK(fl) ((fl)->fl_flags & FL_OFDLCK)
#define lease_breaking(fl) ((fl)->fl_flags & (FL_UNLOCK_PENDING | FL_DOWNGRADE_PENDING))

__BEGIN_DECLS
/* Records and contexts. */
struct file_lock *locks_alloc_lock(void);
void locks_init_lock(struct file_lock *fl);
void locks_free_lock(struct file_lock *fl);
void locks_release_private(struct file_lock *fl);
void locks_copy_conflock(struct file_lock *dst, struct file_lock *src);
void locks_copy_lock(struct file_lock *dst, struct file_lock *src);
struct file_lock_context *locks_get_lock_context(struct inode *inode, int type);
void locks_free_lock_context(struct inode *inode);
int posix_unblock_lock(struct file_lock *waiter);
bool posix_locks_conflict(struct file_lock *caller, struct file_lock *sys);
bool flock_locks_conflict(struct file_lock *caller, struct file_lock *sys);
bool leases_conflict(struct file_lock *lease, struct file_lock *breaker);
pid_t locks_translate_pid(struct file_lock *fl, struct pid_namespace *ns);

/* POSIX and OFD locks. */
int posix_lock_file(struct file *filp, struct file_lock *fl, struct file_lock *conflock);
void posix_test_lock(struct file *filp, struct file_lock *fl);
int vfs_lock_file(struct file *filp, unsigned int cmd, struct file_lock *fl, struct file_lock *conf);
int vfs_test_lock(struct file *filp, struct file_lock *fl);
int vfs_cancel_lock(struct file *filp, struct file_lock *fl);
int locks_lock_inode_wait(struct inode *inode, struct file_lock *fl);
void locks_remove_posix(struct file *filp, fl_owner_t owner);
int locks_mandatory_locked(struct file *file);
int locks_mandatory_area(struct inode *inode, struct file *filp, loff_t start, loff_t end,
			 unsigned char type);

/* flock locks and the last close. */
long sys_flock(unsigned int fd, unsigned int cmd);
void locks_remove_file(struct file *filp);

/* Leases. */
extern int leases_enable;
extern int lease_break_time;
int vfs_setlease(struct file *filp, long arg, struct file_lock **lease, void **priv);
int generic_setlease(struct file *filp, long arg, struct file_lock **flp, void **priv);
int lease_modify(struct file_lock *fl, int arg, struct list_head *dispose);
int __break_lease(struct inode *inode, unsigned int mode, unsigned int type);
void lease_get_mtime(struct inode *inode, struct timespec64 *time);

/* What /proc shows. */
void show_fd_locks(struct seq_file *f, struct file *filp, struct files_struct *files);
__END_DECLS

static inline struct file_lock_context *locks_inode_context(const struct inode *inode)
{
	return smp_load_acquire(&inode->i_flctx);
}

/* Whether a list of a context may hold anything: a peek without flc_lock. */
static inline bool locks_list_peek(const struct list_head *head) __no_thread_safety_analysis
{
	return !list_empty_careful(head);
}

static inline bool locks_has_leases(const struct inode *inode) __no_thread_safety_analysis
{
	struct file_lock_context *ctx = locks_inode_context(inode);

	return ctx && locks_list_peek(&ctx->flc_lease);
}

/* Mandatory locking: a mount that allows it, and set-group-ID without group-execute. */
static inline bool mandatory_lock(const struct inode *inode)
{
	return (inode->i_sb->s_flags & SB_MANDLOCK) && (inode->i_mode & (S_ISGID | S_IXGRP)) == S_ISGID;
}

/*
 * A size change under mandatory locking needs the range it cuts off or adds
 * free of others' locks: [size, old size - 1] when shrinking, [old size,
 * size - 1] when growing (file may be null: truncation by path).
 */
static inline int locks_verify_truncate(struct inode *inode, struct file *filp, loff_t size)
{
	loff_t old = i_size_read(inode);

	if (!inode->i_flctx || !mandatory_lock(inode) || size == old)
		return 0;
	return locks_mandatory_area(inode, filp, size < old ? size : old,
				    (size < old ? old : size) - 1, F_WRLCK);
}

/* The VFS asks, before an open or a change, that leases in the way be broken. */
static inline int break_lease(struct inode *inode, unsigned int mode)
{
	/* Pairs with the barrier after a lease is added (either side sees the other). */
	smp_mb();
	if (locks_has_leases(inode))
		return __break_lease(inode, mode, FL_LEASE);
	return 0;
}

static inline int break_deleg(struct inode *inode, unsigned int mode)
{
	smp_mb();
	if (locks_has_leases(inode))
		return __break_lease(inode, mode, FL_DELEG);
	return 0;
}

#endif /* _NORVA_FILELOCK_H */
