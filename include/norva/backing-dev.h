/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Backing devices: allocation, registration as a device of the "bdi"
 * class, the dirty-limit shares, congestion, and the per-context counters.
 */
#ifndef _NORVA_BACKING_DEV_H
#define _NORVA_BACKING_DEV_H

#include <norva/backing-dev-defs.h>
#include <norva/compiler.h>
#include <norva/fs.h>
#include <norva/cpumask.h>
#include <norva/log2.h>
#include <norva/gfp.h>
#include <norva/types.h>

struct address_space;
struct inode;

__BEGIN_DECLS
extern struct backing_dev_info noop_backing_dev_info;
extern spinlock_t bdi_lock;
extern struct list_head bdi_list;
extern struct workqueue_struct *bdi_wq;

struct backing_dev_info *bdi_alloc_node(gfp_t gfp_mask, int node_id);
__printf(2, 0) int bdi_register_va(struct backing_dev_info *bdi, const char *fmt, va_list args);
__printf(2, 3) int bdi_register(struct backing_dev_info *bdi, const char *fmt, ...);
int bdi_register_owner(struct backing_dev_info *bdi, struct device *owner);
void bdi_unregister(struct backing_dev_info *bdi);
void bdi_put(struct backing_dev_info *bdi);
const char *bdi_dev_name(struct backing_dev_info *bdi);
int bdi_set_min_ratio(struct backing_dev_info *bdi, unsigned int min_ratio);
int bdi_set_max_ratio(struct backing_dev_info *bdi, unsigned int max_ratio);

/* Runs the flusher of wb after the periodic interval, unless it is pending. */
void wb_wakeup_delayed(struct bdi_writeback *wb);

void set_wb_congested(struct bdi_writeback_congested *congested, int sync);
void clear_wb_congested(struct bdi_writeback_congested *congested, int sync);
long congestion_wait(int sync, long timeout);
long wait_iff_congested(int sync, long timeout);

/* The device of an inode's data: its super block's, or the no-op device. */
struct backing_dev_info *inode_to_bdi(struct inode *inode);
__END_DECLS

/* Per-context counters fold into the total every 8 * (1 + log2 of the CPUs) changes. */
#define WB_STAT_BATCH (8 * (1 + ilog2(nr_cpu_ids)))

static inline void wb_stat_mod(struct bdi_writeback *wb, enum wb_stat_item item, s64 amount)
{
	percpu_counter_add_batch(&wb->stat[item], amount, WB_STAT_BATCH);
}

static inline s64 wb_stat(struct bdi_writeback *wb, enum wb_stat_item item)
{
	return percpu_counter_read_positive(&wb->stat[item]);
}

static inline bool wb_has_dirty_io(struct bdi_writeback *wb)
{
	return test_bit(WB_has_dirty_io, &wb->state);
}

static inline bool bdi_has_dirty_io(struct backing_dev_info *bdi)
{
	return atomic_long_read(&bdi->tot_write_bandwidth);
}

static inline bool bdi_cap_writeback_dirty(struct backing_dev_info *bdi)
{
	return !(bdi->capabilities & BDI_CAP_NO_DIRTY_WRITEBACK);
}

static inline bool bdi_cap_account_dirty(struct backing_dev_info *bdi)
{
	return !(bdi->capabilities & BDI_CAP_NO_DIRTY_ACCT);
}

static inline bool bdi_cap_account_writeback(struct backing_dev_info *bdi)
{
	return !(bdi->capabilities & (BDI_CAP_NO_WRITEBACK_ACCT | BDI_CAP_NO_DIRTY_WRITEBACK));
}

static inline bool bdi_cap_stable_pages_required(struct backing_dev_info *bdi)
{
	return bdi->capabilities & BDI_CAP_STABLE_PAGES;
}

static inline bool bdi_cap_synchronous_io(struct backing_dev_info *bdi)
{
	return bdi->capabilities & BDI_CAP_SYNC_IO;
}

static inline bool mapping_cap_account_dirty(struct address_space *mapping)
{
	return bdi_cap_account_dirty(inode_to_bdi(mapping->host));
}

static inline bool mapping_cap_writeback_dirty(struct address_space *mapping)
{
	return bdi_cap_writeback_dirty(inode_to_bdi(mapping->host));
}

/* Writeback is tracked by tree tags only where dirty pages are accounted. */
static inline bool mapping_use_writeback_tags(struct address_space *mapping)
{
	return mapping_cap_account_dirty(mapping);
}

#endif
