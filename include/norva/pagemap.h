/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The page cache: every cached file keeps its pages in the radix tree of
 * its address_space, indexed by page index. Pages enter and leave the
 * tree locked (PG_locked); lookups take no lock and pin pages with a
 * speculative reference. The page lock is a sleeping bit lock held while
 * a page's identity or contents are being settled.
 */
#ifndef _NORVA_PAGEMAP_H
#define _NORVA_PAGEMAP_H

#include <norva/bitops.h>
#include <norva/compiler.h>
#include <norva/fs.h>
#include <norva/gfp.h>
#include <norva/mm.h>
#include <norva/mm_types.h>
#include <norva/page-flags.h>


/* Mapping flags (address_space.flags above the allocation mask). */
enum mapping_flags {
	AS_EIO = 0,         /* an I/O error happened */
	AS_ENOSPC = 1,      /* an out-of-space error happened */
	AS_MM_ALL_LOCKS = 2,
	AS_UNEVICTABLE = 3, /* pages are never reclaimed */
	AS_EXITING = 4,     /* the inode is being evicted */
	AS_NO_WRITEBACK_TAGS = 5,
};

/* Tags of page-cache slots. */
#define PCTAG_DIRTY 0
#define PCTAG_WRITEBACK 1
#define PCTAG_TOWRITE 2

/* Some page of the mapping carries the tag. */
#define mapping_tagged(mapping, tag) radix_tree_tagged(&(mapping)->i_pages, (tag))

/* pagecache_get_page flags. */
#define PCGET_ACCESSED 0x01
#define PCGET_LOCK 0x02
#define PCGET_CREATE 0x04
#define PCGET_WRITE 0x08
#define PCGET_NOFS 0x10
#define PCGET_NOWAIT 0x20

/* A readpage/write_begin result: the page was truncated, look it up again. */
#define AOP_TRUNCATED_PAGE 0x80001

/* write_begin flags. */
#define AOP_FLAG_NOFS 0x0002

static inline gfp_t mapping_gfp_mask(const struct address_space *mapping)
{
	return mapping->gfp_mask;
}

static inline gfp_t mapping_gfp_constraint(const struct address_space *mapping, gfp_t gfp)
{
	return mapping_gfp_mask(mapping) & gfp;
}

static inline void mapping_set_gfp_mask(struct address_space *m, gfp_t mask)
{
	m->gfp_mask = mask;
}

static inline void mapping_set_unevictable(struct address_space *mapping)
{
	set_bit(AS_UNEVICTABLE, &mapping->flags);
}

static inline bool mapping_unevictable(const struct address_space *mapping)
{
	return mapping && test_bit(AS_UNEVICTABLE, &mapping->flags);
}

static inline void mapping_set_exiting(struct address_space *mapping)
{
	set_bit(AS_EXITING, &mapping->flags);
}

static inline void mapping_set_error(struct address_space *mapping, int error)
{
	if (likely(!error))
		return;
	if (error == -ENOSPC)
		set_bit(AS_ENOSPC, &mapping->flags);
	else
		set_bit(AS_EIO, &mapping->flags);
}

/* Byte offset of a page-cache page in its file. */
static inline loff_t page_offset(const struct page *page)
{
	return ((loff_t)page->index) << PAGE_SHIFT;
}

__BEGIN_DECLS
/* Page lock and page-bit waits. */
void __lock_page(struct page *page);
int __lock_page_killable(struct page *page);
int __lock_page_or_retry(struct page *page, struct mm_struct *mm, unsigned int flags);
void unlock_page(struct page *page);
void wait_on_page_bit(struct page *page, int bit_nr);
int wait_on_page_bit_killable(struct page *page, int bit_nr);
void end_page_writeback(struct page *page);
void page_endio(struct page *page, bool is_write, int err);

/* Tree maintenance. */
int add_to_page_cache_locked(struct page *page, struct address_space *mapping, pgoff_t index,
			     gfp_t gfp);
int add_to_page_cache_lru(struct page *page, struct address_space *mapping, pgoff_t index, gfp_t gfp);
void __delete_from_page_cache(struct page *page, void *shadow);
void delete_from_page_cache(struct page *page);
int replace_page_cache_page(struct page *old, struct page *new_page, gfp_t gfp);

/* Lookups; every page returned carries a reference. */
struct page *find_get_entry(struct address_space *mapping, pgoff_t index);
struct page *find_lock_entry(struct address_space *mapping, pgoff_t index);
struct page *pagecache_get_page(struct address_space *mapping, pgoff_t index, int fgp_flags,
				gfp_t gfp);
unsigned find_get_entries(struct address_space *mapping, pgoff_t start, unsigned int nr_entries,
			  struct page **entries, pgoff_t *indices);
unsigned find_get_pages_range(struct address_space *mapping, pgoff_t *start, pgoff_t end,
			      unsigned int nr_pages, struct page **pages);
/* As find_get_pages_range, only the pages carrying the tree tag. */
unsigned find_get_pages_range_tag(struct address_space *mapping, pgoff_t *start, pgoff_t end,
				  int tag, unsigned int nr_pages, struct page **pages);
unsigned find_get_pages_contig(struct address_space *mapping, pgoff_t index, unsigned int nr_pages,
			       struct page **pages);
pgoff_t page_cache_next_hole(struct address_space *mapping, pgoff_t index, unsigned long max_scan);
pgoff_t page_cache_prev_hole(struct address_space *mapping, pgoff_t index, unsigned long max_scan);
bool filemap_range_has_page(struct address_space *mapping, loff_t start_byte, loff_t end_byte);

/* The read road and file-backed faults. */
ssize_t generic_file_read_iter(struct kiocb *iocb, struct iov_iter *iter);
vm_fault_t filemap_fault(struct vm_fault *vmf);
void filemap_map_pages(struct vm_fault *vmf, pgoff_t start_pgoff, pgoff_t end_pgoff);
vm_fault_t filemap_page_mkwrite(struct vm_fault *vmf);
int generic_file_mmap(struct file *file, struct vm_area_struct *vma);
int generic_file_readonly_mmap(struct file *file, struct vm_area_struct *vma);
struct page *read_cache_page(struct address_space *mapping, pgoff_t index,
			     int (*filler)(void *, struct page *), void *data);
struct page *read_cache_page_gfp(struct address_space *mapping, pgoff_t index, gfp_t gfp);
extern const struct vm_operations_struct generic_file_vm_ops;

/* The write road. */
ssize_t generic_write_checks(struct kiocb *iocb, struct iov_iter *from);
ssize_t generic_perform_write(struct file *file, struct iov_iter *i, loff_t pos);
ssize_t __generic_file_write_iter(struct kiocb *iocb, struct iov_iter *from);
ssize_t generic_file_write_iter(struct kiocb *iocb, struct iov_iter *from);
struct page *grab_cache_page_write_begin(struct address_space *mapping, pgoff_t index,
					 unsigned flags);
int filemap_write_and_wait_range(struct address_space *mapping, loff_t lstart, loff_t lend);
int filemap_write_and_wait(struct address_space *mapping);
int filemap_fdatawait_range(struct address_space *mapping, loff_t start_byte, loff_t end_byte);
int filemap_check_errors(struct address_space *mapping);
/* Waits for the whole mapping's writeback, leaving its error recorded for a later fsync. */
void filemap_fdatawait_keep_errors(struct address_space *mapping);
int filemap_fdatawrite(struct address_space *mapping);
int filemap_fdatawrite_range(struct address_space *mapping, loff_t start, loff_t end);

/* Truncation. */
void truncate_inode_pages_range(struct address_space *mapping, loff_t lstart, loff_t lend);
void truncate_inode_pages(struct address_space *mapping, loff_t lstart);
void truncate_inode_pages_final(struct address_space *mapping);
void truncate_pagecache(struct inode *inode, loff_t newsize);
void truncate_setsize(struct inode *inode, loff_t newsize);
/* Removes the clean unused pages of [start, end] (indices) without waiting; the count removed. */
unsigned long invalidate_mapping_pages(struct address_space *mapping, pgoff_t start, pgoff_t end);

/* Dirtying pages. */
int set_page_dirty(struct page *page);
int set_page_dirty_lock(struct page *page);
int __set_page_dirty_nobuffers(struct page *page);
int __set_page_dirty_no_writeback(struct page *page);

/* LRU lists. */
void lru_cache_add(struct page *page);
/*
 * Takes a page off its LRU list with a reference (0), or -EBUSY when it is
 * on none; putback_lru_page files it again, on the unevictable list when
 * page_evictable says so, and drops that reference.
 */
int isolate_lru_page(struct page *page);
void putback_lru_page(struct page *page);
bool page_evictable(struct page *page);
/* A private anonymous page reclaim may drop without writing it out, unless dirtied again. */
void mark_page_lazyfree(struct page *page);
/* Starts reads of the missing pages of [index, index + nr_to_read) below the file's end. */
int force_page_cache_readahead(struct address_space *mapping, struct file *filp, pgoff_t index,
			       unsigned long nr_to_read);
/* The readahead call: will-need advice for a regular file opened for reading. */
long ksys_readahead(int fd, loff_t offset, size_t count);
long sys_readahead(int fd, loff_t offset, size_t count);
void mark_page_accessed(struct page *page);
__END_DECLS

/* A reference on a page found without the tree lock, unless it is being freed. */
static inline int page_cache_get_speculative(struct page *page)
{
	return get_page_unless_zero(page);
}

/* Takes the lock if it is free: true on success. */
static inline bool trylock_page(struct page *page)
{
	return !test_and_set_bit_lock(PG_locked, &compound_head(page)->flags);
}

static inline void lock_page(struct page *page)
{
	if (!trylock_page(page))
		__lock_page(page);
}

static inline int lock_page_killable(struct page *page)
{
	if (!trylock_page(page))
		return __lock_page_killable(page);
	return 0;
}

static inline void wait_on_page_locked(struct page *page)
{
	if (PageLocked(page))
		wait_on_page_bit(compound_head(page), PG_locked);
}

static inline int wait_on_page_locked_killable(struct page *page)
{
	if (!PageLocked(page))
		return 0;
	return wait_on_page_bit_killable(compound_head(page), PG_locked);
}

static inline void wait_on_page_writeback(struct page *page)
{
	if (PageWriteback(page))
		wait_on_page_bit(page, PG_writeback);
}

static inline struct page *find_get_page(struct address_space *mapping, pgoff_t offset)
{
	return pagecache_get_page(mapping, offset, 0, 0);
}

static inline struct page *find_lock_page(struct address_space *mapping, pgoff_t offset)
{
	return pagecache_get_page(mapping, offset, PCGET_LOCK, 0);
}

static inline struct page *find_or_create_page(struct address_space *mapping, pgoff_t index,
					       gfp_t gfp)
{
	return pagecache_get_page(mapping, index, PCGET_LOCK | PCGET_ACCESSED | PCGET_CREATE, gfp);
}

static inline struct page *grab_cache_page(struct address_space *mapping, pgoff_t index)
{
	return find_or_create_page(mapping, index, mapping_gfp_mask(mapping));
}

static inline struct page *page_cache_alloc(struct address_space *x)
{
	return alloc_pages(mapping_gfp_mask(x), 0);
}

#endif /* _NORVA_PAGEMAP_H */
