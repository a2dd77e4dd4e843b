// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/kpagecount, /proc/kpageflags and /proc/kpagecgroup: one 64-bit
 * entry per physical page frame (position / 8), up to max_pfn. Descriptors
 * are read without locks: each value is a snapshot.
 */
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/page-flags.h>
#include <norva/proc_fs.h>
#include <norva/sched.h>
#include <asm/uaccess.h>

#define KPMSIZE sizeof(u64)
#define KPMMASK (KPMSIZE - 1)

/* The stable bits of /proc/kpageflags. */
enum {
	KPF_LOCKED = 0,
	KPF_ERROR = 1,
	KPF_REFERENCED = 2,
	KPF_UPTODATE = 3,
	KPF_DIRTY = 4,
	KPF_LRU = 5,
	KPF_ACTIVE = 6,
	KPF_SLAB = 7,
	KPF_WRITEBACK = 8,
	KPF_RECLAIM = 9,
	KPF_BUDDY = 10,
	KPF_MMAP = 11,
	KPF_ANON = 12,
	KPF_SWAPCACHE = 13,
	KPF_SWAPBACKED = 14,
	KPF_COMPOUND_HEAD = 15,
	KPF_COMPOUND_TAIL = 16,
	KPF_HUGE = 17,
	KPF_UNEVICTABLE = 18,
	KPF_NOPAGE = 20,
	KPF_KSM = 21,
	KPF_THP = 22,
	KPF_BALLOON = 23,
	KPF_ZERO_PAGE = 24,
	KPF_PGTABLE = 26,
	KPF_RESERVED = 32,
	KPF_MLOCKED = 33,
	KPF_MAPPEDTODISK = 34,
	KPF_PRIVATE = 35,
	KPF_PRIVATE_2 = 36,
	KPF_OWNER_PRIVATE = 37,
	KPF_ARCH = 38,
};

static inline u64 kpf_copy_bit(u64 kflags, int ubit, int kbit)
{
	return ((kflags >> kbit) & 1) << ubit;
}

static u64 stable_page_flags(struct page *page)
{
	u64 k, u = 0;

	if (!page)
		return 1ULL << KPF_NOPAGE;

	k = page->flags;

	/* Slab pages are the kernel's: their map count means something else. */
	if (!PageSlab(page) && page_mapped(page))
		u |= 1ULL << KPF_MMAP;
	if (PageAnon(page))
		u |= 1ULL << KPF_ANON;

	if (PageHead(page))
		u |= 1ULL << KPF_COMPOUND_HEAD;
	if (PageTail(page))
		u |= 1ULL << KPF_COMPOUND_TAIL;
	if (PageHuge(page))
		u |= 1ULL << KPF_HUGE;

	if (page_to_pfn(page) == zero_pfn)
		u |= 1ULL << KPF_ZERO_PAGE;

	/* A free page: a buddy head, or one the allocator reports free. */
	if (PageBuddy(page) || (!page_count(page) && is_free_buddy_page(page)))
		u |= 1ULL << KPF_BUDDY;
	if (PageBalloon(page))
		u |= 1ULL << KPF_BALLOON;
	if (PageTable(page))
		u |= 1ULL << KPF_PGTABLE;

	if (PageSlab(compound_head(page)))
		u |= 1ULL << KPF_SLAB;

	u |= kpf_copy_bit(k, KPF_LOCKED, PG_locked);
	u |= kpf_copy_bit(k, KPF_ERROR, PG_error);
	u |= kpf_copy_bit(k, KPF_REFERENCED, PG_referenced);
	u |= kpf_copy_bit(k, KPF_UPTODATE, PG_uptodate);
	u |= kpf_copy_bit(k, KPF_DIRTY, PG_dirty);
	u |= kpf_copy_bit(k, KPF_LRU, PG_lru);
	u |= kpf_copy_bit(k, KPF_ACTIVE, PG_active);
	u |= kpf_copy_bit(k, KPF_WRITEBACK, PG_writeback);
	u |= kpf_copy_bit(k, KPF_RECLAIM, PG_reclaim);

	if (PageSwapCache(page))
		u |= 1ULL << KPF_SWAPCACHE;
	u |= kpf_copy_bit(k, KPF_SWAPBACKED, PG_swapbacked);
	u |= kpf_copy_bit(k, KPF_UNEVICTABLE, PG_unevictable);
	u |= kpf_copy_bit(k, KPF_MLOCKED, PG_mlocked);
	u |= kpf_copy_bit(k, KPF_MAPPEDTODISK, PG_mappedtodisk);
	u |= kpf_copy_bit(k, KPF_RESERVED, PG_reserved);
	u |= kpf_copy_bit(k, KPF_PRIVATE, PG_private);
	u |= kpf_copy_bit(k, KPF_PRIVATE_2, PG_private_2);
	u |= kpf_copy_bit(k, KPF_OWNER_PRIVATE, PG_owner_priv_1);
	u |= kpf_copy_bit(k, KPF_ARCH, PG_arch_1);
	return u;
}

/*
 * The shared walk: whole 8-byte entries from frame *ppos / 8 on, each
 * computed by entry() from the frame's descriptor (NULL without one). A
 * failed store ends the read with -EFAULT after the position has passed
 * the entries already delivered.
 */
static ssize_t kpage_read(char __user *buf, size_t count, loff_t *ppos,
			  u64 (*entry)(struct page *page))
{
	unsigned long src = (unsigned long)*ppos;
	unsigned long pfn = src / KPMSIZE;
	size_t stored = 0;
	ssize_t ret = 0;

	/* 32-bit arithmetic: a position beyond the end leaves count as it is. */
	count = min_t(unsigned long, count, (max_pfn * KPMSIZE) - src);
	if (src & KPMMASK || count & KPMMASK)
		return -EINVAL;

	while (count > 0) {
		struct page *ppage = pfn_valid(pfn) ? pfn_to_page(pfn) : nullptr;
		u64 value = entry(ppage);

		if (copy_to_user(buf + stored, &value, KPMSIZE)) {
			ret = -EFAULT;
			break;
		}
		pfn++;
		stored += KPMSIZE;
		count -= KPMSIZE;
		cond_resched();
	}
	*ppos += stored;
	return ret ? ret : (ssize_t)stored;
}

/* Mappings of the frame; slab pages and frames without a descriptor count 0. */
static u64 kpagecount_entry(struct page *page)
{
	if (!page || PageSlab(page))
		return 0;
	return (u64)page_mapcount(page);
}

/* The inode number of the memory control group the page is charged to: none here. */
static u64 kpagecgroup_entry(struct page *page)
{
	return 0;
}

static ssize_t kpagecount_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	return kpage_read(buf, count, ppos, kpagecount_entry);
}

static ssize_t kpageflags_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	return kpage_read(buf, count, ppos, stable_page_flags);
}

static ssize_t kpagecgroup_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	return kpage_read(buf, count, ppos, kpagecgroup_entry);
}

static const struct file_operations proc_kpagecount_operations = {
	.llseek = default_llseek,
	.read = kpagecount_read,
};

static const struct file_operations proc_kpageflags_operations = {
	.llseek = default_llseek,
	.read = kpageflags_read,
};

static const struct file_operations proc_kpagecgroup_operations = {
	.llseek = default_llseek,
	.read = kpagecgroup_read,
};

static int __init proc_page_init(void)
{
	proc_create("kpagecount", 0400, nullptr, &proc_kpagecount_operations);
	proc_create("kpageflags", 0400, nullptr, &proc_kpageflags_operations);
	proc_create("kpagecgroup", 0400, nullptr, &proc_kpagecgroup_operations);
	return 0;
}
fs_initcall(proc_page_init);
