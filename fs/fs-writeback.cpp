// SPDX-License-Identifier: GPL-2.0
/*
 * Inode dirtying and the writeback lists: every dirty inode waits on one
 * list of its device's writeback context (b_dirty ordered by age, b_io for
 * the current pass, b_more_io for retries, b_dirty_time for inodes with
 * only dirty timestamps); the moves between them, the expiry rule that
 * fills a pass, the super block's list of inodes under writeback, and the
 * waits for an inode's writeback. The flusher is fs-writeback_flush.cpp.
 * Lock order: a context's list_lock before an inode's i_lock.
 */
#include <norva/backing-dev.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/jiffies.h>
#include <norva/pagemap.h>
#include <norva/sched.h>
#include <norva/wait_bit.h>
#include <norva/writeback.h>
#include "internal.h"
#include "writeback_internal.h"

/* The context of an inode: cgroup writeback is not built, so the device's root. */
static struct bdi_writeback *inode_to_wb(struct inode *inode)
{
	if (!inode->i_wb)
		inode->i_wb = &inode_to_bdi(inode)->wb;
	return inode->i_wb;
}

extern "C" {

bool wb_io_lists_populated(struct bdi_writeback *wb)
{
	if (wb_has_dirty_io(wb))
		return false;
	set_bit(WB_has_dirty_io, &wb->state);
	WARN_ON_ONCE(!wb->avg_write_bandwidth);
	atomic_long_add((long)wb->avg_write_bandwidth, &wb->bdi->tot_write_bandwidth);
	return true;
}

void wb_io_lists_depopulated(struct bdi_writeback *wb)
{
	if (wb_has_dirty_io(wb) && list_empty(&wb->b_dirty) && list_empty(&wb->b_io) &&
	    list_empty(&wb->b_more_io)) {
		clear_bit(WB_has_dirty_io, &wb->state);
		WARN_ON_ONCE(atomic_long_sub_return((long)wb->avg_write_bandwidth,
						    &wb->bdi->tot_write_bandwidth) < 0);
	}
}

bool inode_io_list_move_locked(struct inode *inode, struct bdi_writeback *wb, struct list_head *head)
{
	list_move(&inode->i_io_list, head);
	if (head != &wb->b_dirty_time)
		return wb_io_lists_populated(wb);
	wb_io_lists_depopulated(wb);
	return false;
}

void inode_io_list_del_locked(struct inode *inode, struct bdi_writeback *wb)
{
	inode->i_state &= ~INODE_SYNC_QUEUED;
	list_del_init(&inode->i_io_list);
	wb_io_lists_depopulated(wb);
}

void redirty_tail_locked(struct inode *inode, struct bdi_writeback *wb)
{
	if (!list_empty(&wb->b_dirty)) {
		struct inode *tail = list_entry(wb->b_dirty.next, struct inode, i_io_list);

		/* Keep b_dirty ordered: nothing at the head is older than what is behind it. */
		if (time_before(inode->dirtied_when, tail->dirtied_when))
			inode->dirtied_when = jiffies;
	}
	inode_io_list_move_locked(inode, wb, &wb->b_dirty);
	inode->i_state &= ~INODE_SYNC_QUEUED;
}

void redirty_tail(struct inode *inode, struct bdi_writeback *wb)
{
	nv::guard<spinlock_t> g(&inode->i_lock);

	redirty_tail_locked(inode, wb);
}

void requeue_io(struct inode *inode, struct bdi_writeback *wb)
{
	inode_io_list_move_locked(inode, wb, &wb->b_more_io);
}

struct bdi_writeback *locked_inode_to_wb_and_lock_list(struct inode *inode)
{
	/* One context per device exists, and it lives as long as the device. */
	struct bdi_writeback *wb = inode_to_wb(inode);

	spin_unlock(&inode->i_lock);
	spin_lock(&wb->list_lock);
	return wb;
}

/* Dirtied after t, and not in the future (a wrapped stamp counts as expired). */
bool inode_dirtied_after(struct inode *inode, unsigned long t)
{
	return time_after(inode->dirtied_when, t) && !time_after(inode->dirtied_when, jiffies);
}

int move_expired_inodes(struct list_head *delaying_queue, struct list_head *dispatch_queue,
			unsigned long dirtied_before)
{
	LIST_HEAD(tmp);
	struct super_block *sb = NULL;
	bool do_sb_sort = false;
	int moved = 0;

	while (!list_empty(delaying_queue)) {
		struct inode *inode = list_entry(delaying_queue->prev, struct inode, i_io_list);

		if (inode_dirtied_after(inode, dirtied_before))
			break;
		list_move(&inode->i_io_list, &tmp);
		moved++;
		spin_lock(&inode->i_lock);
		inode->i_state |= INODE_SYNC_QUEUED;
		spin_unlock(&inode->i_lock);
		if (sb && sb != inode->i_sb)
			do_sb_sort = true;
		sb = inode->i_sb;
	}

	if (!do_sb_sort) {
		list_splice(&tmp, dispatch_queue);
		return moved;
	}
	/* Each super block's inodes together, super blocks in the order of their oldest. */
	while (!list_empty(&tmp)) {
		struct list_head *pos, *prev;

		sb = list_entry(tmp.prev, struct inode, i_io_list)->i_sb;
		for (pos = tmp.prev; pos != &tmp; pos = prev) {
			prev = pos->prev;
			if (list_entry(pos, struct inode, i_io_list)->i_sb == sb)
				list_move(pos, dispatch_queue);
		}
	}
	return moved;
}

void queue_io(struct bdi_writeback *wb, struct wb_writeback_work *work, unsigned long dirtied_before)
{
	unsigned long time_cutoff;
	int moved;

	list_splice_init(&wb->b_more_io, &wb->b_io);
	moved = move_expired_inodes(&wb->b_dirty, &wb->b_io, dirtied_before);
	time_cutoff = work->for_sync ? dirtied_before
				     : jiffies - (unsigned long)dirtytime_expire_interval * HZ;
	moved += move_expired_inodes(&wb->b_dirty_time, &wb->b_io, time_cutoff);
	if (moved)
		wb_io_lists_populated(wb);
}

void __mark_inode_dirty(struct inode *inode, int flags)
{
	struct super_block *sb = inode->i_sb;
	struct bdi_writeback *wb = NULL;
	bool wakeup_bdi = false;
	int dirtytime;
	unsigned long was_dirty;

	if (flags & (I_DIRTY_INODE | I_DIRTY_TIME)) {
		if (sb->s_op->dirty_inode)
			sb->s_op->dirty_inode(inode, flags);
	}
	/* Timestamps are covered by a full metadata dirtying. */
	if (flags & I_DIRTY_INODE)
		flags &= ~I_DIRTY_TIME;
	dirtytime = flags & I_DIRTY_TIME;

	/* Pairs with the barrier after the dirty bits are cleared for writeback. */
	smp_mb();
	if (((inode->i_state & flags) == (unsigned long)flags) ||
	    (dirtytime && (inode->i_state & I_DIRTY_INODE)))
		return;

	spin_lock(&inode->i_lock);
	if (dirtytime && (inode->i_state & I_DIRTY_INODE))
		goto out_unlock_inode;
	if ((inode->i_state & flags) == (unsigned long)flags)
		goto out_unlock_inode;

	was_dirty = inode->i_state & I_DIRTY;
	/* Before the devices are set up at start-up, an inode keeps its state on no list. */
	if (!inode_to_wb(inode)->bdi) {
		inode->i_state |= (unsigned long)flags;
		goto out_unlock_inode;
	}
	if (flags & I_DIRTY_INODE)
		inode->i_state &= ~I_DIRTY_TIME;
	inode->i_state |= (unsigned long)flags;

	/* The flusher requeues a queued inode by its state when it is done with it. */
	if (inode->i_state & INODE_SYNC_QUEUED)
		goto out_unlock_inode;
	if (inode_unhashed(inode) && !S_ISBLK(inode->i_mode))
		goto out_unlock_inode;
	if (inode->i_state & I_FREEING)
		goto out_unlock_inode;
	/* An inode already dirty keeps its place, which keeps b_dirty ordered by age. */
	if (was_dirty)
		goto out_unlock_inode;

	wb = locked_inode_to_wb_and_lock_list(inode);
	wb_list_lock_held(wb);
	{
		struct list_head *dirty_list;

		WARN(bdi_cap_writeback_dirty(wb->bdi) && !test_bit(WB_registered, &wb->state),
		     "bdi-%s not registered\n", wb->bdi->name);
		inode->dirtied_when = jiffies;
		if (dirtytime)
			inode->dirtied_time_when = jiffies;
		if (inode->i_state & I_DIRTY)
			dirty_list = &wb->b_dirty;
		else
			dirty_list = &wb->b_dirty_time;
		spin_lock(&inode->i_lock);
		wakeup_bdi = inode_io_list_move_locked(inode, wb, dirty_list);
		spin_unlock(&inode->i_lock);
	}
	spin_unlock(&wb->list_lock);
	if (bdi_cap_writeback_dirty(wb->bdi) && wakeup_bdi)
		wb_wakeup_delayed(wb);
	return;

out_unlock_inode:
	spin_unlock(&inode->i_lock);
}
EXPORT_SYMBOL(__mark_inode_dirty);

void inode_io_list_del(struct inode *inode)
{
	struct bdi_writeback *wb;

	spin_lock(&inode->i_lock);
	wb = locked_inode_to_wb_and_lock_list(inode);
	wb_list_lock_held(wb);
	spin_lock(&inode->i_lock);
	inode_io_list_del_locked(inode, wb);
	spin_unlock(&inode->i_lock);
	spin_unlock(&wb->list_lock);
}

void sb_mark_inode_writeback(struct inode *inode)
{
	struct super_block *sb = inode->i_sb;

	if (list_empty(&inode->i_wb_list)) {
		nv::guard<spinlock_t, nv::irqsave> g(&sb->s_inode_wblist_lock);

		if (list_empty(&inode->i_wb_list))
			list_add_tail(&inode->i_wb_list, &sb->s_inodes_wb);
	}
}

void sb_clear_inode_writeback(struct inode *inode)
{
	struct super_block *sb = inode->i_sb;

	if (!list_empty(&inode->i_wb_list)) {
		nv::guard<spinlock_t, nv::irqsave> g(&sb->s_inode_wblist_lock);

		list_del_init(&inode->i_wb_list);
	}
}

void __inode_wait_for_writeback(struct inode *inode)
{
	while (inode->i_state & I_SYNC) {
		spin_unlock(&inode->i_lock);
		out_of_line_wait_on_bit(&inode->i_state, __I_SYNC, bit_wait, TASK_UNINTERRUPTIBLE);
		spin_lock(&inode->i_lock);
	}
}

void inode_wait_for_writeback(struct inode *inode)
{
	spin_lock(&inode->i_lock);
	__inode_wait_for_writeback(inode);
	spin_unlock(&inode->i_lock);
}

void inode_sleep_on_writeback(struct inode *inode)
{
	wait_queue_head_t *wqh = bit_waitqueue(&inode->i_state, __I_SYNC);
	int sleep;
	DEFINE_WAIT(wait);

	prepare_to_wait(wqh, &wait, TASK_UNINTERRUPTIBLE);
	sleep = inode->i_state & I_SYNC;
	spin_unlock(&inode->i_lock);
	if (sleep)
		schedule();
	finish_wait(wqh, &wait);
}

void inode_sync_complete(struct inode *inode)
{
	inode->i_state &= ~I_SYNC;
	inode_add_lru(inode);
	smp_mb();
	wake_up_bit(&inode->i_state, __I_SYNC);
}

} /* extern "C" */
