/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Writing dirty data back: the control record of one writeback call into a
 * mapping or a file system, the flusher's entry points and the periodic
 * writeback settings.
 */
#ifndef _NORVA_WRITEBACK_H
#define _NORVA_WRITEBACK_H

#include <norva/backing-dev-defs.h>
#include <norva/compiler.h>
#include <norva/types.h>

struct address_space;
struct inode;
struct page;
struct super_block;

enum writeback_sync_modes {
	WB_SYNC_NONE, /* start writeback, do not wait */
	WB_SYNC_ALL,  /* data integrity: wait for every page */
};

struct writeback_control {
	long nr_to_write;   /* page budget, decremented by the page writer */
	long pages_skipped; /* pages the writer could not write */
	loff_t range_start;
	loff_t range_end;   /* inclusive */
	enum writeback_sync_modes sync_mode;
	unsigned for_kupdate : 1;
	unsigned for_background : 1;
	unsigned tagged_writepages : 1;
	unsigned for_reclaim : 1;
	unsigned range_cyclic : 1;
	unsigned for_sync : 1;
	struct bdi_writeback *wb;
	struct inode *inode;
};

/* The page writer's callback for each page write_cache_pages picked. */
typedef int (*writepage_t)(struct page *page, struct writeback_control *wbc, void *data);

__BEGIN_DECLS
/* Periodic writeback, in centiseconds (0: off), and the age a dirty inode is written at. */
extern unsigned int dirty_writeback_interval;
extern unsigned int dirty_expire_interval;
/* Seconds after which inodes with only dirty timestamps are written. */
extern unsigned int dirtytime_expire_interval;

/* The flusher (fs/fs-writeback.cpp). */
void wb_workfn(struct work_struct *work);
void wakeup_flusher_threads(enum wb_reason reason);
void wakeup_flusher_threads_bdi(struct backing_dev_info *bdi, enum wb_reason reason);
void wb_start_background_writeback(struct bdi_writeback *wb);
void writeback_inodes_sb(struct super_block *sb, enum wb_reason reason);
void writeback_inodes_sb_nr(struct super_block *sb, unsigned long nr, enum wb_reason reason);
void try_to_writeback_inodes_sb(struct super_block *sb, enum wb_reason reason);
void sync_inodes_sb(struct super_block *sb);
int write_inode_now(struct inode *inode, int sync);
int sync_inode(struct inode *inode, struct writeback_control *wbc);
int sync_inode_metadata(struct inode *inode, int wait);
void inode_io_list_del(struct inode *inode);
void inode_wait_for_writeback(struct inode *inode);
void sb_mark_inode_writeback(struct inode *inode);
void sb_clear_inode_writeback(struct inode *inode);

/* Writing a mapping out (mm/page-writeback.cpp). */
/* Starts writeback of a byte range (inclusive end) in the given mode. */
int __filemap_fdatawrite_range(struct address_space *mapping, loff_t start, loff_t end,
			       enum writeback_sync_modes sync_mode);
int do_writepages(struct address_space *mapping, struct writeback_control *wbc);
int generic_writepages(struct address_space *mapping, struct writeback_control *wbc);
int write_cache_pages(struct address_space *mapping, struct writeback_control *wbc,
		      writepage_t writepage, void *data);
void tag_pages_for_writeback(struct address_space *mapping, pgoff_t start, pgoff_t end);
int clear_page_dirty_for_io(struct page *page);
int __test_set_page_writeback(struct page *page, bool keep_write);
int test_clear_page_writeback(struct page *page);
void account_page_dirtied(struct page *page, struct address_space *mapping);
void account_page_redirty(struct page *page);
/* Takes a page's dirty accounting back when it is cleaned without being written. */
void account_page_cleaned(struct page *page, struct address_space *mapping);
/* Cleans a page that is dropped without being written (truncation). */
void cancel_dirty_page(struct page *page);
int redirty_page_for_writepage(struct writeback_control *wbc, struct page *page);
__END_DECLS

static inline int set_page_writeback(struct page *page)
{
	return __test_set_page_writeback(page, false);
}

#endif
