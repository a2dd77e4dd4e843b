/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Backing devices and their writeback contexts: what holds the data of a
 * group of files, its read-ahead and dirty-limit settings, and the inode
 * lists and work queue of the flusher that writes its dirty pages back.
 * Control-group writeback is not built: every device has its root context.
 */
#ifndef _NORVA_BACKING_DEV_DEFS_H
#define _NORVA_BACKING_DEV_DEFS_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/kref.h>
#include <norva/list.h>
#include <norva/percpu_counter.h>
#include <norva/rwsem.h>
#include <norva/spinlock.h>
#include <norva/timer.h>
#include <norva/types.h>
#include <norva/wait.h>
#include <norva/workqueue.h>

struct backing_dev_info;
struct dentry;
struct device;

/* Bits of bdi_writeback.state. */
enum wb_state {
	WB_registered,        /* accepts work */
	WB_writeback_running, /* the flusher is running */
	WB_has_dirty_io,      /* some inode list but b_dirty_time is not empty */
	WB_start_all,         /* a write-everything request is pending */
};

/* Bits of bdi_writeback_congested.state. */
enum wb_congested_state {
	WB_async_congested,
	WB_sync_congested,
};

enum wb_stat_item {
	WB_RECLAIMABLE,
	WB_WRITEBACK,
	WB_DIRTIED,
	WB_WRITTEN,
	NR_WB_STAT_ITEMS
};

/* Why writeback was started. */
enum wb_reason {
	WB_REASON_BACKGROUND,
	WB_REASON_VMSCAN,
	WB_REASON_SYNC,
	WB_REASON_PERIODIC,
	WB_REASON_LAPTOP_TIMER,
	WB_REASON_FREE_MORE_MEM,
	WB_REASON_FS_FREE_SPACE,
	WB_REASON_FORKER_THREAD,
	WB_REASON_MAX,
};

/* Congestion state shared by the contexts of one device. */
struct bdi_writeback_congested {
	unsigned long state;
	refcount_t refcnt;
	struct backing_dev_info *__bdi;
	int blkcg_id;
};

struct bdi_writeback {
	struct backing_dev_info *bdi;
	unsigned long state;
	unsigned long last_old_flush;
	spinlock_t list_lock;
	struct list_head b_dirty __guarded_by(list_lock);
	struct list_head b_io __guarded_by(list_lock);
	struct list_head b_more_io __guarded_by(list_lock);
	struct list_head b_dirty_time __guarded_by(list_lock);
	struct percpu_counter stat[NR_WB_STAT_ITEMS];
	struct bdi_writeback_congested *congested;
	unsigned long bw_time_stamp;
	unsigned long dirtied_stamp;
	unsigned long written_stamp;
	unsigned long write_bandwidth;
	unsigned long avg_write_bandwidth;
	unsigned long dirty_ratelimit;
	unsigned long balanced_dirty_ratelimit;
	int dirty_exceeded;
	enum wb_reason start_all_reason;
	spinlock_t work_lock;
	struct list_head work_list __guarded_by(work_lock);
	struct delayed_work dwork;
	unsigned long dirty_sleep;
	struct list_head bdi_node;
};

/* The capability bits of backing_dev_info.capabilities. */
#define BDI_CAP_NO_DIRTY_ACCT 0x00000001
#define BDI_CAP_NO_DIRTY_WRITEBACK 0x00000002
#define BDI_CAP_NO_WRITEBACK_ACCT 0x00000004
#define BDI_CAP_STABLE_PAGES 0x00000008
#define BDI_CAP_STRICT_LIMIT 0x00000010
#define BDI_CAP_CGROUP_WB 0x00000020
#define BDI_CAP_SYNC_IO 0x00000040
#define BDI_CAP_NO_ACCT_AND_WRITEBACK \
	(BDI_CAP_NO_DIRTY_WRITEBACK | BDI_CAP_NO_DIRTY_ACCT | BDI_CAP_NO_WRITEBACK_ACCT)

struct backing_dev_info {
	struct list_head bdi_list;
	unsigned long ra_pages;
	unsigned long io_pages;
	int (*congested_fn)(void *data, int bits);
	void *congested_data;
	const char *name;
	struct kref refcnt;
	unsigned int capabilities;
	unsigned int min_ratio;
	unsigned int max_ratio, max_prop_frac;
	atomic_long_t tot_write_bandwidth;
	struct bdi_writeback wb;
	struct list_head wb_list;
	struct rw_semaphore wb_switch_rwsem;
	wait_queue_head_t wb_waitq;
	struct device *dev;
	char dev_name[64];
	struct device *owner;
	struct timer_list laptop_mode_wb_timer;
	struct dentry *debug_dir;
	struct dentry *debug_stats;
};

#endif
