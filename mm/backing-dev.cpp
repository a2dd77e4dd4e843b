// SPDX-License-Identifier: GPL-2.0
/*
 * Backing devices and their root writeback contexts: allocation, the
 * global list of registered devices, the shares of the dirty limit,
 * congestion and its waits, and the start-up of the flusher workqueue and
 * of the no-op device that memory file systems use. Registration as a
 * class device lives in backing-dev_sysfs.cpp.
 */
#include <norva/backing-dev.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/flex_proportions.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/rculist.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/writeback.h>
#include "internal.h"

/* 100 MiB/s in 4 KiB pages: the first guess of every context's bandwidth. */
#define INIT_BW (100 << (20 - PAGE_SHIFT))

/* Block-cgroup id of the root context's congestion record. */
#define ROOT_BLKCG_ID 1

static wait_queue_head_t congestion_wqh[2] = {
	__WAIT_QUEUE_HEAD_INITIALIZER(congestion_wqh[0]),
	__WAIT_QUEUE_HEAD_INITIALIZER(congestion_wqh[1]),
};
static atomic_t nr_wb_congested[2];

/* Sum of min_ratio over all devices, always below 100. */
static unsigned int bdi_min_ratio __guarded_by(bdi_lock);

extern "C" {

struct backing_dev_info noop_backing_dev_info;
EXPORT_SYMBOL_GPL(noop_backing_dev_info);

DEFINE_SPINLOCK(bdi_lock);
LIST_HEAD(bdi_list);
struct workqueue_struct *bdi_wq;

} /* extern "C" */

static int wb_init(struct bdi_writeback *wb, struct backing_dev_info *bdi, gfp_t gfp)
{
	int i, err;

	memset(wb, 0, sizeof(*wb));
	wb->bdi = bdi;
	wb->last_old_flush = jiffies;
	spin_lock_init(&wb->list_lock);
	spin_lock_init(&wb->work_lock);
	{
		nv::guard<spinlock_t> g(&wb->list_lock);

		INIT_LIST_HEAD(&wb->b_dirty);
		INIT_LIST_HEAD(&wb->b_io);
		INIT_LIST_HEAD(&wb->b_more_io);
		INIT_LIST_HEAD(&wb->b_dirty_time);
	}
	{
		nv::guard<spinlock_t, nv::bh> g(&wb->work_lock);

		INIT_LIST_HEAD(&wb->work_list);
	}
	wb->bw_time_stamp = jiffies;
	wb->write_bandwidth = INIT_BW;
	wb->avg_write_bandwidth = INIT_BW;
	wb->dirty_ratelimit = INIT_BW;
	wb->balanced_dirty_ratelimit = INIT_BW;
	wb->dirty_sleep = jiffies;
	INIT_LIST_HEAD(&wb->bdi_node);
	INIT_DELAYED_WORK(&wb->dwork, wb_workfn);

	/* One congestion record per device: no block cgroups exist. */
	wb->congested = (struct bdi_writeback_congested *)kzalloc(sizeof(*wb->congested), gfp);
	if (!wb->congested)
		return -ENOMEM;
	refcount_set(&wb->congested->refcnt, 1);
	wb->congested->__bdi = bdi;
	wb->congested->blkcg_id = ROOT_BLKCG_ID;

	for (i = 0; i < NR_WB_STAT_ITEMS; i++) {
		err = percpu_counter_init(&wb->stat[i], 0, gfp);
		if (err)
			goto out_destroy_stat;
	}
	return 0;

out_destroy_stat:
	while (i--)
		percpu_counter_destroy(&wb->stat[i]);
	kfree(wb->congested);
	wb->congested = NULL;
	return err;
}

static void wb_exit(struct bdi_writeback *wb)
{
	int i;

	WARN_ON(delayed_work_pending(&wb->dwork));
	for (i = 0; i < NR_WB_STAT_ITEMS; i++)
		percpu_counter_destroy(&wb->stat[i]);
	if (wb->congested && refcount_dec_and_test(&wb->congested->refcnt))
		kfree(wb->congested);
	wb->congested = NULL;
}

static int bdi_init(struct backing_dev_info *bdi)
{
	bdi->dev = NULL;
	kref_init(&bdi->refcnt);
	bdi->min_ratio = 0;
	bdi->max_ratio = 100;
	bdi->max_prop_frac = FPROP_FRAC_BASE;
	INIT_LIST_HEAD(&bdi->bdi_list);
	INIT_LIST_HEAD(&bdi->wb_list);
	init_waitqueue_head(&bdi->wb_waitq);
	init_rwsem(&bdi->wb_switch_rwsem);
	return wb_init(&bdi->wb, bdi, GFP_KERNEL);
}

extern "C" {

struct backing_dev_info *bdi_alloc_node(gfp_t gfp_mask, int node_id)
{
	struct backing_dev_info *bdi =
		(struct backing_dev_info *)kzalloc(sizeof(*bdi), gfp_mask);

	if (!bdi)
		return NULL;
	if (bdi_init(bdi)) {
		kfree(bdi);
		return NULL;
	}
	return bdi;
}
EXPORT_SYMBOL(bdi_alloc_node);

const char *bdi_dev_name(struct backing_dev_info *bdi)
{
	if (!bdi || !bdi->dev)
		return "(unknown)";
	return bdi->dev_name;
}
EXPORT_SYMBOL_GPL(bdi_dev_name);

struct backing_dev_info *inode_to_bdi(struct inode *inode)
{
	struct super_block *sb;

	if (!inode)
		return &noop_backing_dev_info;
	sb = inode->i_sb;
	if (!sb || !sb->s_bdi)
		return &noop_backing_dev_info;
	return sb->s_bdi;
}

int bdi_set_min_ratio(struct backing_dev_info *bdi, unsigned int min_ratio)
{
	nv::guard<spinlock_t, nv::bh> g(&bdi_lock);
	unsigned int total;

	if (min_ratio > bdi->max_ratio)
		return -EINVAL;
	total = bdi_min_ratio + min_ratio - bdi->min_ratio;
	if (total > 99)
		return -EINVAL;
	bdi_min_ratio = total;
	bdi->min_ratio = min_ratio;
	return 0;
}

int bdi_set_max_ratio(struct backing_dev_info *bdi, unsigned int max_ratio)
{
	if (max_ratio > 100)
		return -EINVAL;
	nv::guard<spinlock_t, nv::bh> g(&bdi_lock);
	if (bdi->min_ratio > max_ratio)
		return -EINVAL;
	bdi->max_ratio = max_ratio;
	bdi->max_prop_frac = (FPROP_FRAC_BASE * max_ratio) / 100;
	return 0;
}
EXPORT_SYMBOL(bdi_set_max_ratio);

void wb_wakeup_delayed(struct bdi_writeback *wb)
{
	unsigned long timeout = msecs_to_jiffies(dirty_writeback_interval * 10);
	nv::guard<spinlock_t, nv::bh> g(&wb->work_lock);

	if (test_bit(WB_registered, &wb->state))
		queue_delayed_work(bdi_wq, &wb->dwork, timeout);
}

void set_wb_congested(struct bdi_writeback_congested *congested, int sync)
{
	enum wb_congested_state bit = sync ? WB_sync_congested : WB_async_congested;

	if (!test_and_set_bit(bit, &congested->state))
		atomic_inc(&nr_wb_congested[sync ? 1 : 0]);
}
EXPORT_SYMBOL(set_wb_congested);

void clear_wb_congested(struct bdi_writeback_congested *congested, int sync)
{
	wait_queue_head_t *wqh = &congestion_wqh[sync ? 1 : 0];
	enum wb_congested_state bit = sync ? WB_sync_congested : WB_async_congested;

	if (test_and_clear_bit(bit, &congested->state))
		atomic_dec(&nr_wb_congested[sync ? 1 : 0]);
	smp_mb__after_atomic();
	if (waitqueue_active(wqh))
		wake_up(wqh);
}
EXPORT_SYMBOL(clear_wb_congested);

long congestion_wait(int sync, long timeout)
{
	wait_queue_head_t *wqh = &congestion_wqh[sync ? 1 : 0];
	long ret;
	DEFINE_WAIT(wait);

	prepare_to_wait(wqh, &wait, TASK_UNINTERRUPTIBLE);
	ret = io_schedule_timeout(timeout);
	finish_wait(wqh, &wait);
	return ret;
}
EXPORT_SYMBOL(congestion_wait);

long wait_iff_congested(int sync, long timeout)
{
	unsigned long start = jiffies;

	if (atomic_read(&nr_wb_congested[sync ? 1 : 0]) == 0) {
		long left;

		cond_resched();
		left = timeout - (long)(jiffies - start);
		return left < 0 ? 0 : left;
	}
	return congestion_wait(sync, timeout);
}
EXPORT_SYMBOL(wait_iff_congested);

/* Shuts a context down: no new work, and the queued work is drained by the flusher. */
void wb_shutdown(struct bdi_writeback *wb)
{
	{
		nv::guard<spinlock_t, nv::bh> g(&wb->work_lock);

		if (!test_and_clear_bit(WB_registered, &wb->state))
			return;
	}
	{
		nv::guard<spinlock_t, nv::irq> g(&bdi_lock);

		list_del_rcu(&wb->bdi_node);
	}
	mod_delayed_work(bdi_wq, &wb->dwork, 0);
	flush_delayed_work(&wb->dwork);
	nv::guard<spinlock_t, nv::bh> g(&wb->work_lock);
	WARN_ON(!list_empty(&wb->work_list));
}

void bdi_release_wb(struct backing_dev_info *bdi)
{
	wb_exit(&bdi->wb);
}

} /* extern "C" */

static int __init default_bdi_init(void)
{
	bdi_wq = alloc_workqueue("writeback", WQ_MEM_RECLAIM | WQ_UNBOUND | WQ_SYSFS, 0);
	if (!bdi_wq)
		return -ENOMEM;
	if (bdi_init(&noop_backing_dev_info))
		return -ENOMEM;
	noop_backing_dev_info.name = "noop";
	noop_backing_dev_info.capabilities = BDI_CAP_NO_ACCT_AND_WRITEBACK;
	return 0;
}
subsys_initcall(default_bdi_init);
