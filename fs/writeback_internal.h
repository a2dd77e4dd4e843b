/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Between the writeback lists (fs-writeback.cpp) and the flusher
 * (fs-writeback_flush.cpp): one queued writeback request, its completion,
 * and the list operations, each with the context's list_lock held.
 */
#ifndef _FS_WRITEBACK_INTERNAL_H
#define _FS_WRITEBACK_INTERNAL_H

#include <norva/backing-dev.h>
#include <norva/fs.h>
#include <norva/writeback.h>

/* Unfinished items plus one held by the waiter. */
struct wb_completion {
	atomic_t cnt;
};

struct wb_writeback_work {
	long nr_pages;
	struct super_block *sb;
	enum writeback_sync_modes sync_mode;
	unsigned int tagged_writepages : 1;
	unsigned int for_kupdate : 1;
	unsigned int range_cyclic : 1;
	unsigned int for_background : 1;
	unsigned int for_sync : 1;
	unsigned int auto_free : 1;
	enum wb_reason reason;
	struct list_head list;
	struct wb_completion *done;
};

/* All pages: the largest long. */
#define WB_NR_ALL 0x7fffffffL

__BEGIN_DECLS
bool wb_io_lists_populated(struct bdi_writeback *wb) __requires(wb->list_lock);
void wb_io_lists_depopulated(struct bdi_writeback *wb) __requires(wb->list_lock);
bool inode_io_list_move_locked(struct inode *inode, struct bdi_writeback *wb, struct list_head *head)
	__requires(wb->list_lock);
void inode_io_list_del_locked(struct inode *inode, struct bdi_writeback *wb) __requires(wb->list_lock);
void redirty_tail_locked(struct inode *inode, struct bdi_writeback *wb) __requires(wb->list_lock);
void redirty_tail(struct inode *inode, struct bdi_writeback *wb) __requires(wb->list_lock);
void requeue_io(struct inode *inode, struct bdi_writeback *wb) __requires(wb->list_lock);
/* Called with i_lock held: returns the inode's context with its list_lock held, i_lock dropped. */
struct bdi_writeback *locked_inode_to_wb_and_lock_list(struct inode *inode)
	__release_cap(inode->i_lock) __no_thread_safety_analysis;
bool inode_dirtied_after(struct inode *inode, unsigned long t);
int move_expired_inodes(struct list_head *delaying_queue, struct list_head *dispatch_queue,
			unsigned long dirtied_before);
void queue_io(struct bdi_writeback *wb, struct wb_writeback_work *work, unsigned long dirtied_before)
	__requires(wb->list_lock);
void __inode_wait_for_writeback(struct inode *inode) __requires(inode->i_lock);
void inode_sleep_on_writeback(struct inode *inode) __release_cap(inode->i_lock);
void inode_sync_complete(struct inode *inode) __requires(inode->i_lock);
__END_DECLS

/* The context locked_inode_to_wb_and_lock_list returned is locked. */
static inline void wb_list_lock_held(struct bdi_writeback *wb) __assert_cap(wb->list_lock) {}

#endif
