/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the files of the lock facility share: the global locks, the list
 * helpers of lock records and the blocking of waiters.
 */
#ifndef _FS_LOCKS_INTERNAL_H
#define _FS_LOCKS_INTERNAL_H

#include <norva/filelock.h>
#include <norva/percpu.h>
#include <norva/percpu-rwsem.h>

/* Held for reading by every change of a context's lists; /proc/locks writes. */
extern struct percpu_rw_semaphore file_rwsem;
/* Guards every fl_block list, every fl_next and the blocked hash. */
extern spinlock_t blocked_lock_lock;

/* One CPU's list of applied locks (walked by /proc/locks). */
struct file_lock_list_struct {
	spinlock_t lock;
	struct hlist_head hlist __guarded_by(lock);
};

DECLARE_PER_CPU(struct file_lock_list_struct, file_lock_list);

#define BLOCKED_HASH_BITS 7

/* Creates the caches and the per-CPU lists (a core initcall). */
int filelock_init(void);

void locks_init_lock_heads(struct file_lock *fl);
void locks_insert_lock_ctx(struct file_lock *fl, struct list_head *before);
void locks_unlink_lock_ctx(struct file_lock *fl);
void locks_delete_lock_ctx(struct file_lock *fl, struct list_head *dispose);
void locks_dispose_list(struct list_head *dispose);
void locks_insert_block(struct file_lock *blocker, struct file_lock *waiter);
void __locks_insert_block(struct file_lock *blocker, struct file_lock *waiter)
	__requires(blocked_lock_lock);
void locks_delete_block(struct file_lock *waiter);
void __locks_delete_block(struct file_lock *waiter) __requires(blocked_lock_lock);
void locks_wake_up_blocks(struct file_lock *blocker);
bool posix_same_owner(struct file_lock *a, struct file_lock *b);
unsigned long posix_owner_key(struct file_lock *fl);
unsigned int blocked_hash_bucket(unsigned long key);
bool posix_locks_deadlock(struct file_lock *caller, struct file_lock *block_fl)
	__requires(blocked_lock_lock);
bool any_leases_conflict(struct inode *inode, struct file_lock *breaker);

/* The POSIX engine (locks_posix.cpp) and the flock engine (locks_flock.cpp). */
int posix_lock_inode(struct inode *inode, struct file_lock *request, struct file_lock *conflock);
int flock_lock_inode(struct inode *inode, struct file_lock *request);

/* The engine queued the request behind a conflicting lock: wait, then retry. */
#define FILE_LOCK_DEFERRED 1

/* Applies fl until it is not deferred, sleeping in between; a signal unqueues it. */
template <class Apply> static inline int locks_wait(struct file_lock *fl, Apply apply)
{
	for (;;) {
		int error = apply();

		if (error != FILE_LOCK_DEFERRED)
			return error;
		error = wait_event_interruptible(fl->fl_wait, !READ_ONCE(fl->fl_next));
		if (error) {
			locks_delete_block(fl);
			return error;
		}
	}
}

/* Leases (locks_lease.cpp). */
void time_out_leases(struct inode *inode, struct list_head *dispose);
void locks_remove_lease(struct file *filp, struct file_lock_context *ctx);

/* The device of a lock's inode, as printed in messages. */
static inline dev_t locks_inode_dev(const struct inode *inode)
{
	return inode->i_sb ? inode->i_sb->s_dev : 0;
}

#endif /* _FS_LOCKS_INTERNAL_H */
