// SPDX-License-Identifier: GPL-2.0
/*
 * The flusher: writeback requests queued to a context and run by its
 * work item on the "writeback" workqueue, the passes that walk b_io and
 * write each inode, writing a single inode, and the super-block syncs
 * built on them. Dirty limits are not computed yet, so the flusher never
 * finds a context over the background threshold: it runs queued work,
 * write-everything requests and the periodic flush.
 */
#include <norva/backing-dev.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/limits.h>
#include <norva/math64.h>
#include <norva/pagemap.h>
#include <norva/rculist.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/vmstat.h>
#include <norva/writeback.h>
#include "internal.h"
#include "writeback_internal.h"

/* A pass yields after this long once it has made progress: HZ/10. */
#define WRITEBACK_SLICE (HZ / 10)
/* A chunk of a pass is at least this many pages and a multiple of it. */
#define MIN_WRITEBACK_PAGES 1024L

extern "C" {
unsigned int dirtytime_expire_interval = 12 * 60 * 60;
}

static void finish_writeback_work(struct bdi_writeback *wb, struct wb_writeback_work *work)
{
	struct wb_completion *done = work->done;

	if (work->auto_free)
		kfree(work);
	if (done && atomic_dec_and_test(&done->cnt))
		wake_up_all(&wb->bdi->wb_waitq);
}

static void wb_queue_work(struct bdi_writeback *wb, struct wb_writeback_work *work)
{
	if (work->done)
		atomic_inc(&work->done->cnt);
	spin_lock_bh(&wb->work_lock);
	if (test_bit(WB_registered, &wb->state)) {
		list_add_tail(&work->list, &wb->work_list);
		mod_delayed_work(bdi_wq, &wb->dwork, 0);
		spin_unlock_bh(&wb->work_lock);
		return;
	}
	spin_unlock_bh(&wb->work_lock);
	finish_writeback_work(wb, work);
}

static void wb_wait_for_completion(struct backing_dev_info *bdi, struct wb_completion *done)
{
	atomic_dec(&done->cnt); /* the waiter's own 1 */
	wait_event(bdi->wb_waitq, !atomic_read(&done->cnt));
}

/* The context's share of nr_pages by its bandwidth, rounded up. */
static long wb_split_bdi_pages(struct bdi_writeback *wb, long nr_pages)
{
	unsigned long this_bw = wb->avg_write_bandwidth;
	unsigned long tot_bw = (unsigned long)atomic_long_read(&wb->bdi->tot_write_bandwidth);

	if (nr_pages == WB_NR_ALL)
		return WB_NR_ALL;
	if (!tot_bw || this_bw >= tot_bw)
		return nr_pages;
	return (long)DIV_ROUND_UP_ULL((u64)nr_pages * this_bw, tot_bw);
}

static void bdi_split_work_to_wbs(struct backing_dev_info *bdi, struct wb_writeback_work *base_work,
				  bool skip_if_busy)
{
	struct bdi_writeback *wb = &bdi->wb;
	struct wb_writeback_work *work;

	/* Only the root context exists. */
	if (!wb_has_dirty_io(wb) &&
	    (base_work->sync_mode == WB_SYNC_NONE || list_empty_careful(&wb->b_dirty_time)))
		return;
	if (skip_if_busy && test_bit(WB_writeback_running, &wb->state))
		return;
	work = (struct wb_writeback_work *)kmalloc(sizeof(*work), GFP_ATOMIC);
	if (work) {
		*work = *base_work;
		work->nr_pages = wb_split_bdi_pages(wb, base_work->nr_pages);
		work->auto_free = 1;
		wb_queue_work(wb, work);
		return;
	}
	/* No memory: queue an item on the stack and wait for it here. */
	{
		struct wb_completion fallback_done = { ATOMIC_INIT(1) };
		struct wb_writeback_work fallback = *base_work;

		fallback.nr_pages = wb_split_bdi_pages(wb, base_work->nr_pages);
		fallback.auto_free = 0;
		fallback.done = &fallback_done;
		wb_queue_work(wb, &fallback);
		wb_wait_for_completion(bdi, &fallback_done);
	}
}

static long get_nr_dirty_pages(void)
{
	long dirty = (long)global_node_page_state(NR_FILE_DIRTY);
	long unstable = (long)global_node_page_state(NR_UNSTABLE_NFS);

	return (dirty > 0 ? dirty : 0) + (unstable > 0 ? unstable : 0) + (long)get_nr_dirty_inodes();
}

static void wb_wakeup(struct bdi_writeback *wb)
{
	nv::guard<spinlock_t, nv::bh> g(&wb->work_lock);

	if (test_bit(WB_registered, &wb->state))
		mod_delayed_work(bdi_wq, &wb->dwork, 0);
}

static void wb_start_writeback(struct bdi_writeback *wb, enum wb_reason reason)
{
	if (!wb_has_dirty_io(wb))
		return;
	/* A pending request keeps its first reason. */
	if (test_bit(WB_start_all, &wb->state) || test_and_set_bit(WB_start_all, &wb->state))
		return;
	wb->start_all_reason = reason;
	wb_wakeup(wb);
}

static long writeback_chunk_size(struct bdi_writeback *wb, struct wb_writeback_work *work)
{
	long pages;

	if (work->sync_mode == WB_SYNC_ALL || work->tagged_writepages)
		return WB_NR_ALL;
	/* No domain dirty limit is computed yet: the bandwidth alone sizes the chunk. */
	pages = (long)(wb->avg_write_bandwidth / 2);
	if (pages > work->nr_pages)
		pages = work->nr_pages;
	return round_down(pages + MIN_WRITEBACK_PAGES, MIN_WRITEBACK_PAGES);
}

/* Puts an inode back after the flusher wrote it, by what is still dirty. */
static void requeue_inode(struct inode *inode, struct bdi_writeback *wb,
			  struct writeback_control *wbc) __requires(wb->list_lock)
{
	if (inode->i_state & I_FREEING)
		return;
	/* Each inode is synced once per pass. */
	if ((inode->i_state & I_DIRTY) && (wbc->sync_mode == WB_SYNC_ALL || wbc->tagged_writepages))
		inode->dirtied_when = jiffies;
	if (wbc->pages_skipped) {
		redirty_tail_locked(inode, wb);
		return;
	}
	if (mapping_tagged(inode->i_mapping, PCTAG_DIRTY)) {
		if (wbc->nr_to_write <= 0)
			requeue_io(inode, wb);
		else
			redirty_tail_locked(inode, wb);
	} else if (inode->i_state & I_DIRTY) {
		redirty_tail_locked(inode, wb);
	} else if (inode->i_state & I_DIRTY_TIME) {
		inode->dirtied_when = jiffies;
		inode_io_list_move_locked(inode, wb, &wb->b_dirty_time);
		inode->i_state &= ~INODE_SYNC_QUEUED;
	} else {
		inode_io_list_del_locked(inode, wb);
	}
}

static int __writeback_single_inode(struct inode *inode, struct writeback_control *wbc)
{
	struct address_space *mapping = inode->i_mapping;
	unsigned long dirty;
	int ret;

	WARN_ON(!(inode->i_state & I_SYNC));
	ret = do_writepages(mapping, wbc);

	/* Metadata may change on data completion: wait first, unless a sync waits later. */
	if (wbc->sync_mode == WB_SYNC_ALL && !wbc->for_sync) {
		int err = filemap_fdatawait_range(mapping, 0, LLONG_MAX);

		if (ret == 0)
			ret = err;
	}

	if ((inode->i_state & I_DIRTY_TIME) &&
	    (wbc->sync_mode == WB_SYNC_ALL || wbc->for_sync ||
	     time_after(jiffies, inode->dirtied_time_when + (unsigned long)dirtytime_expire_interval * HZ)))
		__mark_inode_dirty(inode, I_DIRTY_SYNC);

	{
		nv::guard<spinlock_t> g(&inode->i_lock);

		dirty = inode->i_state & I_DIRTY;
		inode->i_state &= ~I_DIRTY;
		/* Pairs with the barrier in __mark_inode_dirty: a page dirtied now is seen. */
		smp_mb();
		if (mapping_tagged(mapping, PCTAG_DIRTY))
			inode->i_state |= I_DIRTY_PAGES;
	}

	if ((dirty & I_DIRTY_INODE) && inode->i_sb->s_op->write_inode && !is_bad_inode(inode)) {
		int err = inode->i_sb->s_op->write_inode(inode, wbc);

		if (ret == 0)
			ret = err;
	}
	return ret;
}

static long writeback_sb_inodes(struct super_block *sb, struct bdi_writeback *wb,
				struct wb_writeback_work *work) __requires(wb->list_lock)
{
	struct writeback_control wbc = {};
	unsigned long start_time = jiffies;
	long write_chunk, wrote, total_wrote = 0;

	wbc.sync_mode = work->sync_mode;
	wbc.tagged_writepages = work->tagged_writepages;
	wbc.for_kupdate = work->for_kupdate;
	wbc.for_background = work->for_background;
	wbc.for_sync = work->for_sync;
	wbc.range_cyclic = work->range_cyclic;
	wbc.range_start = 0;
	wbc.range_end = LLONG_MAX;

	while (!list_empty(&wb->b_io)) {
		struct inode *inode = list_entry(wb->b_io.prev, struct inode, i_io_list);
		struct bdi_writeback *tmp_wb;

		if (inode->i_sb != sb) {
			if (work->sb) {
				redirty_tail(inode, wb);
				continue;
			}
			/* The caller pins the next super block. */
			break;
		}
		spin_lock(&inode->i_lock);
		if (inode->i_state & (I_NEW | I_FREEING | I_WILL_FREE)) {
			redirty_tail_locked(inode, wb);
			spin_unlock(&inode->i_lock);
			continue;
		}
		if ((inode->i_state & I_SYNC) && wbc.sync_mode != WB_SYNC_ALL) {
			spin_unlock(&inode->i_lock);
			requeue_io(inode, wb);
			continue;
		}
		spin_unlock(&wb->list_lock);
		if (inode->i_state & I_SYNC) {
			/* A data-integrity pass waits for the writer before it writes. */
			inode_sleep_on_writeback(inode);
			spin_lock(&wb->list_lock);
			continue;
		}
		inode->i_state |= I_SYNC;
		wbc.wb = wb;
		wbc.inode = inode;
		spin_unlock(&inode->i_lock);

		write_chunk = writeback_chunk_size(wb, work);
		wbc.nr_to_write = write_chunk;
		wbc.pages_skipped = 0;
		__writeback_single_inode(inode, &wbc);
		wbc.wb = NULL;
		wbc.inode = NULL;

		work->nr_pages -= write_chunk - wbc.nr_to_write;
		wrote = write_chunk - wbc.nr_to_write - wbc.pages_skipped;
		total_wrote += wrote > 0 ? wrote : 0;

		cond_resched();

		/* Only the device's root context exists: the inode cannot have moved. */
		spin_lock(&inode->i_lock);
		tmp_wb = locked_inode_to_wb_and_lock_list(inode);
		WARN_ON_ONCE(tmp_wb != wb);
		wb_list_lock_held(wb);
		spin_lock(&inode->i_lock);
		if (!(inode->i_state & INODE_DIRTY_ALL))
			total_wrote++; /* a cleaned inode is progress */
		requeue_inode(inode, wb, &wbc);
		inode_sync_complete(inode);
		spin_unlock(&inode->i_lock);
		if (total_wrote) {
			if (time_after(jiffies, start_time + WRITEBACK_SLICE))
				break;
			if (work->nr_pages <= 0)
				break;
		}
	}
	return total_wrote;
}

static long __writeback_inodes_wb(struct bdi_writeback *wb, struct wb_writeback_work *work)
	__requires(wb->list_lock) __no_thread_safety_analysis /* trylock_super takes s_umount */
{
	unsigned long start_time = jiffies;
	long wrote = 0;

	while (!list_empty(&wb->b_io)) {
		struct inode *inode = list_entry(wb->b_io.prev, struct inode, i_io_list);
		struct super_block *sb = inode->i_sb;

		if (!trylock_super(sb)) {
			/* Not requeue_io: that would spin on a busy super block. */
			redirty_tail(inode, wb);
			continue;
		}
		wrote += writeback_sb_inodes(sb, wb, work);
		up_read(&sb->s_umount);
		if (wrote) {
			if (time_after(jiffies, start_time + WRITEBACK_SLICE))
				break;
			if (work->nr_pages <= 0)
				break;
		}
	}
	return wrote;
}

static long wb_writeback(struct bdi_writeback *wb, struct wb_writeback_work *work)
{
	long nr_pages = work->nr_pages;
	unsigned long dirtied_before = jiffies;
	long progress;

	spin_lock(&wb->list_lock);
	for (;;) {
		if (work->nr_pages <= 0)
			break;
		/* Background and periodic items yield to queued work and are restarted after it. */
		if ((work->for_background || work->for_kupdate) && !list_empty_careful(&wb->work_list))
			break;
		/* No background threshold is computed: a background item has nothing to do. */
		if (work->for_background)
			break;
		if (work->for_kupdate)
			dirtied_before = jiffies - msecs_to_jiffies(dirty_expire_interval * 10);

		if (list_empty(&wb->b_io))
			queue_io(wb, work, dirtied_before);
		if (work->sb)
			progress = writeback_sb_inodes(work->sb, wb, work);
		else
			progress = __writeback_inodes_wb(wb, work);
		if (progress)
			continue;
		if (list_empty(&wb->b_more_io))
			break;
		/* Nothing written, but inodes locked by others: wait for one of them. */
		{
			struct inode *inode = list_entry(wb->b_more_io.prev, struct inode, i_io_list);

			spin_lock(&inode->i_lock);
			spin_unlock(&wb->list_lock);
			inode_sleep_on_writeback(inode);
			spin_lock(&wb->list_lock);
		}
	}
	spin_unlock(&wb->list_lock);
	return nr_pages - work->nr_pages;
}

static struct wb_writeback_work *get_next_work_item(struct bdi_writeback *wb)
{
	nv::guard<spinlock_t, nv::bh> g(&wb->work_lock);
	struct wb_writeback_work *work = NULL;

	if (!list_empty(&wb->work_list)) {
		work = list_first_entry(&wb->work_list, struct wb_writeback_work, list);
		list_del_init(&work->list);
	}
	return work;
}

static long wb_check_start_all(struct bdi_writeback *wb)
{
	long nr_pages;

	if (!test_bit(WB_start_all, &wb->state))
		return 0;
	nr_pages = get_nr_dirty_pages();
	if (nr_pages) {
		struct wb_writeback_work work = {};

		work.nr_pages = wb_split_bdi_pages(wb, nr_pages);
		work.sync_mode = WB_SYNC_NONE;
		work.range_cyclic = 1;
		work.reason = wb->start_all_reason;
		nr_pages = wb_writeback(wb, &work);
	}
	clear_bit(WB_start_all, &wb->state);
	return nr_pages;
}

static long wb_check_old_data_flush(struct bdi_writeback *wb)
{
	unsigned long expired;
	long nr_pages;

	if (!dirty_writeback_interval)
		return 0;
	expired = wb->last_old_flush + msecs_to_jiffies(dirty_writeback_interval * 10);
	if (time_before(jiffies, expired))
		return 0;
	wb->last_old_flush = jiffies;
	nr_pages = get_nr_dirty_pages();
	if (nr_pages) {
		struct wb_writeback_work work = {};

		work.nr_pages = nr_pages;
		work.sync_mode = WB_SYNC_NONE;
		work.for_kupdate = 1;
		work.range_cyclic = 1;
		work.reason = WB_REASON_PERIODIC;
		return wb_writeback(wb, &work);
	}
	return 0;
}

static long wb_do_writeback(struct bdi_writeback *wb)
{
	struct wb_writeback_work *work;
	long wrote = 0;

	set_bit(WB_writeback_running, &wb->state);
	while ((work = get_next_work_item(wb)) != NULL) {
		wrote += wb_writeback(wb, work);
		finish_writeback_work(wb, work);
	}
	wrote += wb_check_start_all(wb);
	wrote += wb_check_old_data_flush(wb);
	/* Background writeback waits for the dirty limits. */
	clear_bit(WB_writeback_running, &wb->state);
	return wrote;
}

extern "C" {

void wb_workfn(struct work_struct *work)
{
	struct bdi_writeback *wb = container_of(to_delayed_work(work), struct bdi_writeback, dwork);
	unsigned int pflags = current->flags & PF_SWAPWRITE;

	set_worker_desc("flush-%s", bdi_dev_name(wb->bdi));
	current->flags |= PF_SWAPWRITE;

	if (likely(!current_is_workqueue_rescuer() || !test_bit(WB_registered, &wb->state))) {
		do {
			wb_do_writeback(wb);
		} while (!list_empty_careful(&wb->work_list));
	} else {
		/* The emergency worker: one bounded pass, so as not to hog it. */
		struct wb_writeback_work item = {};

		item.nr_pages = MIN_WRITEBACK_PAGES;
		item.sync_mode = WB_SYNC_NONE;
		item.range_cyclic = 1;
		item.reason = WB_REASON_FORKER_THREAD;
		spin_lock(&wb->list_lock);
		if (list_empty(&wb->b_io))
			queue_io(wb, &item, jiffies);
		__writeback_inodes_wb(wb, &item);
		spin_unlock(&wb->list_lock);
	}

	if (!list_empty_careful(&wb->work_list))
		wb_wakeup(wb);
	else if (wb_has_dirty_io(wb) && dirty_writeback_interval)
		wb_wakeup_delayed(wb);
	if (!pflags)
		current->flags &= ~PF_SWAPWRITE;
}

void wb_start_background_writeback(struct bdi_writeback *wb)
{
	wb_wakeup(wb);
}

void wakeup_flusher_threads_bdi(struct backing_dev_info *bdi, enum wb_reason reason)
{
	if (bdi_has_dirty_io(bdi))
		wb_start_writeback(&bdi->wb, reason);
}

void wakeup_flusher_threads(enum wb_reason reason)
{
	struct backing_dev_info *bdi;

	/* No block layer: no plugged requests to hand over. */
	rcu_read_lock();
	list_for_each_entry_rcu(bdi, &bdi_list, bdi_list) {
		if (bdi_has_dirty_io(bdi))
			wb_start_writeback(&bdi->wb, reason);
	}
	rcu_read_unlock();
}

/* Writes an inode outside the flusher; leaves it on its list unless it is now clean. */
static int writeback_single_inode(struct inode *inode, struct writeback_control *wbc)
{
	struct bdi_writeback *wb;
	int ret = 0;

	spin_lock(&inode->i_lock);
	if (!atomic_read(&inode->i_count))
		WARN_ON(!(inode->i_state & (I_WILL_FREE | I_FREEING)));
	else
		WARN_ON(inode->i_state & I_WILL_FREE);

	if (inode->i_state & I_SYNC) {
		if (wbc->sync_mode != WB_SYNC_ALL)
			goto out;
		__inode_wait_for_writeback(inode);
	}
	WARN_ON(inode->i_state & I_SYNC);
	if (!(inode->i_state & INODE_DIRTY_ALL) &&
	    (wbc->sync_mode != WB_SYNC_ALL || !mapping_tagged(inode->i_mapping, PCTAG_WRITEBACK)))
		goto out;
	inode->i_state |= I_SYNC;
	wbc->inode = inode;
	spin_unlock(&inode->i_lock);

	ret = __writeback_single_inode(inode, wbc);

	spin_lock(&inode->i_lock);
	wb = locked_inode_to_wb_and_lock_list(inode);
	wb_list_lock_held(wb);
	spin_lock(&inode->i_lock);
	if (!(inode->i_state & INODE_DIRTY_ALL))
		inode_io_list_del_locked(inode, wb);
	spin_unlock(&wb->list_lock);
	inode_sync_complete(inode);
out:
	spin_unlock(&inode->i_lock);
	return ret;
}

int write_inode_now(struct inode *inode, int sync)
{
	struct writeback_control wbc = {};

	wbc.nr_to_write = LONG_MAX;
	wbc.sync_mode = sync ? WB_SYNC_ALL : WB_SYNC_NONE;
	wbc.range_start = 0;
	wbc.range_end = LLONG_MAX;
	if (!bdi_cap_writeback_dirty(inode_to_bdi(inode->i_mapping->host)))
		wbc.nr_to_write = 0;
	return writeback_single_inode(inode, &wbc);
}
EXPORT_SYMBOL(write_inode_now);

int sync_inode(struct inode *inode, struct writeback_control *wbc)
{
	return writeback_single_inode(inode, wbc);
}
EXPORT_SYMBOL(sync_inode);

int sync_inode_metadata(struct inode *inode, int wait)
{
	struct writeback_control wbc = {};

	wbc.sync_mode = wait ? WB_SYNC_ALL : WB_SYNC_NONE;
	wbc.nr_to_write = 0; /* metadata only */
	return sync_inode(inode, &wbc);
}
EXPORT_SYMBOL(sync_inode_metadata);

} /* extern "C" */

static void __writeback_inodes_sb_nr(struct super_block *sb, unsigned long nr,
				     enum wb_reason reason, bool skip_if_busy)
{
	struct wb_completion done = { ATOMIC_INIT(1) };
	struct wb_writeback_work work = {};
	struct backing_dev_info *bdi = sb->s_bdi;

	if (!bdi || !bdi_has_dirty_io(bdi) || bdi == &noop_backing_dev_info)
		return;
	WARN_ON(!rwsem_is_locked(&sb->s_umount));
	work.sb = sb;
	work.sync_mode = WB_SYNC_NONE;
	work.tagged_writepages = 1;
	work.done = &done;
	work.nr_pages = (long)nr;
	work.reason = reason;
	bdi_split_work_to_wbs(bdi, &work, skip_if_busy);
	wb_wait_for_completion(bdi, &done);
}

/* Waits for every page of the super block that was under writeback when it started. */
static void wait_sb_inodes(struct super_block *sb)
{
	LIST_HEAD(sync_list);

	WARN_ON(!rwsem_is_locked(&sb->s_umount));
	mutex_lock(&sb->s_sync_lock);
	rcu_read_lock();
	spin_lock_irq(&sb->s_inode_wblist_lock);
	list_splice_init(&sb->s_inodes_wb, &sync_list);
	while (!list_empty(&sync_list)) {
		struct inode *inode = list_first_entry(&sync_list, struct inode, i_wb_list);
		struct address_space *mapping = inode->i_mapping;

		list_move_tail(&inode->i_wb_list, &sb->s_inodes_wb);
		if (!mapping_tagged(mapping, PCTAG_WRITEBACK))
			continue;
		spin_unlock_irq(&sb->s_inode_wblist_lock);

		spin_lock(&inode->i_lock);
		if (inode->i_state & (I_FREEING | I_WILL_FREE | I_NEW)) {
			spin_unlock(&inode->i_lock);
			spin_lock_irq(&sb->s_inode_wblist_lock);
			continue;
		}
		__iget(inode);
		spin_unlock(&inode->i_lock);
		rcu_read_unlock();

		/* The error stays recorded for a later fsync. */
		filemap_fdatawait_keep_errors(mapping);
		cond_resched();
		iput(inode);

		rcu_read_lock();
		spin_lock_irq(&sb->s_inode_wblist_lock);
	}
	spin_unlock_irq(&sb->s_inode_wblist_lock);
	rcu_read_unlock();
	mutex_unlock(&sb->s_sync_lock);
}

extern "C" {

void writeback_inodes_sb_nr(struct super_block *sb, unsigned long nr, enum wb_reason reason)
{
	__writeback_inodes_sb_nr(sb, nr, reason, false);
}
EXPORT_SYMBOL(writeback_inodes_sb_nr);

void writeback_inodes_sb(struct super_block *sb, enum wb_reason reason)
{
	__writeback_inodes_sb_nr(sb, (unsigned long)get_nr_dirty_pages(), reason, false);
}
EXPORT_SYMBOL(writeback_inodes_sb);

void try_to_writeback_inodes_sb(struct super_block *sb, enum wb_reason reason)
{
	if (!down_read_trylock(&sb->s_umount))
		return;
	__writeback_inodes_sb_nr(sb, (unsigned long)get_nr_dirty_pages(), reason, true);
	up_read(&sb->s_umount);
}
EXPORT_SYMBOL(try_to_writeback_inodes_sb);

void sync_inodes_sb(struct super_block *sb)
{
	struct backing_dev_info *bdi = sb->s_bdi;
	struct wb_completion done = { ATOMIC_INIT(1) };
	struct wb_writeback_work work = {};

	/* Nothing on the no-op device is ever written back or waited for. */
	if (!bdi || bdi == &noop_backing_dev_info)
		return;
	WARN_ON(!rwsem_is_locked(&sb->s_umount));
	work.sb = sb;
	work.sync_mode = WB_SYNC_ALL;
	work.nr_pages = WB_NR_ALL;
	work.range_cyclic = 0;
	work.done = &done;
	work.reason = WB_REASON_SYNC;
	work.for_sync = 1;

	down_write(&bdi->wb_switch_rwsem);
	bdi_split_work_to_wbs(bdi, &work, false);
	wb_wait_for_completion(bdi, &done);
	up_write(&bdi->wb_switch_rwsem);

	wait_sb_inodes(sb);
}
EXPORT_SYMBOL(sync_inodes_sb);

} /* extern "C" */
