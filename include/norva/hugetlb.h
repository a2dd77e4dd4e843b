/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Huge-page pools and mappings: 2 MiB pages kept apart from the page
 * allocator (one size state, hstate), the reservations that promise them
 * to mappings and files, the subpools of huge-page file-system instances,
 * and the block entries of the second table level that map them.
 *
 * Lock order: a reservation map's lock and a subpool's lock are leaves;
 * hugetlb_lock is never taken with either held.
 */
#ifndef _NORVA_HUGETLB_H
#define _NORVA_HUGETLB_H

#include <norva/compiler.h>
#include <norva/fs.h>
#include <norva/gfp.h>
#include <norva/kref.h>
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/mutex.h>
#include <norva/spinlock.h>

struct ctl_table;
struct mmu_gather;
struct seq_file;
struct user_struct;

#define HSTATE_NAME_LEN 32
#define HUGE_MAX_HSTATE 1

struct hstate {
	int next_nid_to_alloc;
	int next_nid_to_free;
	unsigned int order;
	unsigned long mask;
	unsigned long max_huge_pages;
	unsigned long nr_huge_pages;
	unsigned long free_huge_pages;
	unsigned long resv_huge_pages;
	unsigned long surplus_huge_pages;
	unsigned long nr_overcommit_huge_pages;
	struct list_head hugepage_activelist;
	struct list_head hugepage_freelists[MAX_NUMNODES];
	unsigned int nr_huge_pages_node[MAX_NUMNODES];
	unsigned int free_huge_pages_node[MAX_NUMNODES];
	unsigned int surplus_huge_pages_node[MAX_NUMNODES];
	char name[HSTATE_NAME_LEN];
};

/* One range [from, to) of huge-page indices of a reservation map. */
struct file_region {
	struct list_head link;
	long from;
	long to;
};

struct resv_map {
	struct kref refs;
	spinlock_t lock;
	struct list_head regions __guarded_by(lock);
	long adds_in_progress __guarded_by(lock);
	struct list_head region_cache __guarded_by(lock);
	long region_cache_count __guarded_by(lock);
};

/* The limits of one huge-page file-system instance. */
struct hugepage_subpool {
	spinlock_t lock;
	long count __guarded_by(lock);
	long max_hpages __guarded_by(lock);
	long used_hpages __guarded_by(lock);
	struct hstate *hstate;
	long min_hpages __guarded_by(lock);
	long rsv_hpages __guarded_by(lock);
};

/* The super-block record of a huge-page file-system instance. */
struct hugetlbfs_sb_info {
	long max_inodes;
	long free_inodes __guarded_by(stat_lock);
	spinlock_t stat_lock;
	struct hstate *hstate;
	struct hugepage_subpool *spool;
	kuid_t uid;
	kgid_t gid;
	umode_t mode;
};

struct hugetlbfs_inode_info {
	struct inode vfs_inode;
	unsigned int seals;
};

/* The two flag bits kept in the low bits of a private VMA's reservation word. */
#define HPAGE_RESV_OWNER (1UL << 0)
#define HPAGE_RESV_UNMAPPED (1UL << 1)
#define HPAGE_RESV_MASK (HPAGE_RESV_OWNER | HPAGE_RESV_UNMAPPED)

/* Creation kinds of hugetlb_file_setup. */
enum {
	HUGETLB_SHMFS_INODE = 1,
	HUGETLB_ANONHUGE_INODE = 2,
};

#define HUGETLB_ANON_FILE "anon_hugepage"

__BEGIN_DECLS
extern struct hstate hstates[HUGE_MAX_HSTATE];
extern unsigned int default_hstate_idx;
extern int hugetlb_max_hstate;
extern unsigned int minimum_order;
extern spinlock_t hugetlb_lock;
extern struct mutex *hugetlb_fault_mutex_table;
extern int num_fault_mutexes;
extern int sysctl_hugetlb_shm_group;
extern const struct vm_operations_struct hugetlb_vm_ops;
extern const struct file_operations hugetlbfs_file_operations;

/* Pools. */
struct hstate *size_to_hstate(unsigned long size);
int PageHeadHuge(struct page *page);
bool page_huge_active(struct page *page);
void set_page_huge_active(struct page *page);
pgoff_t hugetlb_basepage_index(struct page *page);
unsigned long hugetlb_total_pages(void);
void free_huge_page(struct page *page);
void enqueue_huge_page(struct hstate *h, struct page *page) __requires(hugetlb_lock);
struct page *dequeue_huge_page_nodemask(struct hstate *h, gfp_t gfp_mask, int nid,
					nodemask_t *nmask) __requires(hugetlb_lock);
struct page *alloc_fresh_huge_page(struct hstate *h, gfp_t gfp_mask, int nid,
				   nodemask_t *nmask);
int alloc_pool_huge_page(struct hstate *h, nodemask_t *nodes_allowed);
struct page *alloc_surplus_huge_page(struct hstate *h, gfp_t gfp_mask, int nid,
				     nodemask_t *nmask);
int free_pool_huge_page(struct hstate *h, nodemask_t *nodes_allowed, bool acct_surplus)
	__requires(hugetlb_lock);
void update_and_free_page(struct hstate *h, struct page *page) __requires(hugetlb_lock);
unsigned long set_max_huge_pages(struct hstate *h, unsigned long count,
				 nodemask_t *nodes_allowed);
int gather_surplus_pages(struct hstate *h, int delta) __requires(hugetlb_lock);
void return_unused_surplus_pages(struct hstate *h, unsigned long unused_resv_pages)
	__requires(hugetlb_lock);
int hugetlb_acct_memory(struct hstate *h, long delta);
struct page *alloc_huge_page_node(struct hstate *h, int nid);
struct page *alloc_huge_page_nodemask(struct hstate *h, int preferred_nid, nodemask_t *nmask);
struct page *alloc_huge_page_vma(struct hstate *h, struct vm_area_struct *vma,
				 unsigned long address);
bool isolate_huge_page(struct page *page, struct list_head *list);
void putback_active_hugepage(struct page *page);
void move_hugetlb_state(struct page *oldpage, struct page *newpage, int reason);
int dissolve_free_huge_page(struct page *page);
int dissolve_free_huge_pages(unsigned long start_pfn, unsigned long end_pfn);

/* Reports and administration. */
void hugetlb_report_meminfo(struct seq_file *m);
int hugetlb_report_node_meminfo(int nid, char *buf);
void hugetlb_show_meminfo(void);
void hugetlb_report_usage(struct seq_file *m, struct mm_struct *mm);
int hugetlb_sysctl_handler(struct ctl_table *table, int write, void __user *buffer,
			   size_t *length, loff_t *ppos);
int hugetlb_overcommit_handler(struct ctl_table *table, int write, void __user *buffer,
			       size_t *length, loff_t *ppos);

/* Reservation maps. */
struct resv_map *resv_map_alloc(void);
void resv_map_release(struct kref *ref);
long region_chg(struct resv_map *resv, long f, long t);
long region_add(struct resv_map *resv, long f, long t);
void region_abort(struct resv_map *resv, long f, long t);
long region_del(struct resv_map *resv, long f, long t);
long region_count(struct resv_map *resv, long f, long t);

/* Subpools. */
struct hugepage_subpool *hugepage_new_subpool(struct hstate *h, long max_hpages, long min_hpages);
void hugepage_put_subpool(struct hugepage_subpool *spool);
long hugepage_subpool_get_pages(struct hugepage_subpool *spool, long delta);
long hugepage_subpool_put_pages(struct hugepage_subpool *spool, long delta);

/* Reservations of mappings and files. */
long vma_needs_reservation(struct hstate *h, struct vm_area_struct *vma, unsigned long addr);
long vma_commit_reservation(struct hstate *h, struct vm_area_struct *vma, unsigned long addr);
void vma_end_reservation(struct hstate *h, struct vm_area_struct *vma, unsigned long addr);
long vma_add_reservation(struct hstate *h, struct vm_area_struct *vma, unsigned long addr);
bool vma_has_reserves(struct vm_area_struct *vma, long chg);
int hugetlb_reserve_pages(struct inode *inode, long from, long to, struct vm_area_struct *vma,
			  unsigned long vm_flags);
long hugetlb_unreserve_pages(struct inode *inode, long start, long end, long freed);
void hugetlb_fix_reserve_counts(struct inode *inode);
struct page *alloc_huge_page(struct vm_area_struct *vma, unsigned long addr, int avoid_reserve);
void restore_reserve_on_error(struct hstate *h, struct vm_area_struct *vma,
			      unsigned long address, struct page *page);
void reset_vma_resv_huge_pages(struct vm_area_struct *vma);
void hugetlb_vm_op_open(struct vm_area_struct *vma);
void hugetlb_vm_op_close(struct vm_area_struct *vma);
struct resv_map *vma_resv_map(struct vm_area_struct *vma);
bool is_vma_resv_set(struct vm_area_struct *vma, unsigned long flag);
void set_vma_resv_flags(struct vm_area_struct *vma, unsigned long flags);

/* Faults and page tables. */
vm_fault_t hugetlb_fault(struct mm_struct *mm, struct vm_area_struct *vma,
			 unsigned long address, unsigned int flags);
u32 hugetlb_fault_mutex_hash(struct hstate *h, struct address_space *mapping, pgoff_t idx);
int hugetlb_mcopy_atomic_pte(struct mm_struct *dst_mm, pte_t *dst_pte,
			     struct vm_area_struct *dst_vma, unsigned long dst_addr,
			     unsigned long src_addr, struct page **pagep);
long follow_hugetlb_page(struct mm_struct *mm, struct vm_area_struct *vma, struct page **pages,
			 struct vm_area_struct **vmas, unsigned long *position,
			 unsigned long *nr_pages, long i, unsigned int flags, int *nonblocking);
struct page *follow_huge_pmd(struct mm_struct *mm, unsigned long address, pmd_t *pmd,
			     int flags);
struct page *follow_huge_pud(struct mm_struct *mm, unsigned long address, pud_t *pud,
			     int flags);
struct page *follow_huge_pgd(struct mm_struct *mm, unsigned long address, pgd_t *pgd,
			     int flags);
struct page *follow_huge_pd(struct vm_area_struct *vma, unsigned long address, pte_t *hpd,
			    int flags, int pdshift);
struct page *follow_huge_addr(struct mm_struct *mm, unsigned long address, int write);
int copy_hugetlb_page_range(struct mm_struct *dst, struct mm_struct *src,
			    struct vm_area_struct *vma);
void __unmap_hugepage_range(struct mmu_gather *tlb, struct vm_area_struct *vma,
			    unsigned long start, unsigned long end, struct page *ref_page);
void __unmap_hugepage_range_final(struct mmu_gather *tlb, struct vm_area_struct *vma,
				  unsigned long start, unsigned long end, struct page *ref_page);
void unmap_hugepage_range(struct vm_area_struct *vma, unsigned long start, unsigned long end,
			  struct page *ref_page);
unsigned long hugetlb_change_protection(struct vm_area_struct *vma, unsigned long address,
					unsigned long end, pgprot_t newprot);
pte_t *huge_pte_alloc(struct mm_struct *mm, unsigned long addr, unsigned long sz);
pte_t *huge_pte_offset(struct mm_struct *mm, unsigned long addr, unsigned long sz);
pte_t *huge_pmd_share(struct mm_struct *mm, unsigned long addr, pud_t *pud);
int huge_pmd_unshare(struct mm_struct *mm, unsigned long *addr, pte_t *ptep);
void adjust_range_if_pmd_sharing_possible(struct vm_area_struct *vma, unsigned long *start,
					  unsigned long *end);
int huge_add_to_page_cache(struct page *page, struct address_space *mapping, pgoff_t idx);
bool hugetlbfs_pagecache_present(struct hstate *h, struct vm_area_struct *vma,
				 unsigned long address);
pgoff_t linear_hugepage_index(struct vm_area_struct *vma, unsigned long address);
unsigned long vma_kernel_pagesize(struct vm_area_struct *vma);
unsigned long vma_mmu_pagesize(struct vm_area_struct *vma);
pte_t make_huge_pte(struct vm_area_struct *vma, struct page *page, int writable);

/* The huge-page file system's side. */
struct file *hugetlb_file_setup(const char *name, size_t size, unsigned long acctflag,
				struct user_struct **user, int creat_flags, int page_size_log);
void remove_inode_hugepages(struct inode *inode, loff_t lstart, loff_t lend);
__END_DECLS

static inline struct hstate *default_hstate(void)
{
	return &hstates[default_hstate_idx];
}

/* Pool pages: may sleep and come from high memory; never movable here. */
static inline gfp_t htlb_alloc_mask(struct hstate *h)
{
	return GFP_HIGHUSER;
}

static inline unsigned long huge_page_size(struct hstate *h)
{
	return PAGE_SIZE << h->order;
}

static inline unsigned long huge_page_mask(struct hstate *h)
{
	return h->mask;
}

static inline unsigned int huge_page_order(struct hstate *h)
{
	return h->order;
}

static inline unsigned int huge_page_shift(struct hstate *h)
{
	return h->order + PAGE_SHIFT;
}

static inline unsigned int pages_per_huge_page(struct hstate *h)
{
	return 1U << h->order;
}

static inline unsigned int blocks_per_huge_page(struct hstate *h)
{
	return (unsigned int)(huge_page_size(h) / 512);
}

static inline int hstate_index(struct hstate *h)
{
	return (int)(h - hstates);
}

static inline bool hstate_is_gigantic(struct hstate *h)
{
	return huge_page_order(h) >= MAX_ORDER;
}

static inline struct hstate *page_hstate(struct page *page)
{
	return size_to_hstate(page_size(compound_head(page)));
}

static inline struct hstate *hstate_sizelog(int page_size_log)
{
	if (!page_size_log)
		return default_hstate();
	return size_to_hstate(1UL << page_size_log);
}

static inline struct hugetlbfs_sb_info *HUGETLBFS_SB(struct super_block *sb)
{
	return (struct hugetlbfs_sb_info *)sb->s_fs_info;
}

static inline struct hugetlbfs_inode_info *HUGETLBFS_I(struct inode *inode)
{
	return container_of(inode, struct hugetlbfs_inode_info, vfs_inode);
}

static inline struct hstate *hstate_inode(struct inode *i)
{
	return HUGETLBFS_SB(i->i_sb)->hstate;
}

static inline struct hstate *hstate_file(struct file *f)
{
	return hstate_inode(file_inode(f));
}

static inline struct hstate *hstate_vma(struct vm_area_struct *vma)
{
	return hstate_file(vma->vm_file);
}

static inline struct hugepage_subpool *subpool_inode(struct inode *inode)
{
	return HUGETLBFS_SB(inode->i_sb)->spool;
}

static inline struct hugepage_subpool *subpool_vma(struct vm_area_struct *vma)
{
	return subpool_inode(file_inode(vma->vm_file));
}

static inline bool is_file_hugepages(struct file *file)
{
	return file->f_op == &hugetlbfs_file_operations;
}

static inline bool is_vm_hugetlb_page(struct vm_area_struct *vma)
{
	return !!(vma->vm_flags & VM_HUGETLB);
}

/* The subpool a page in use was charged to, kept in the head's private word. */
static inline struct hugepage_subpool *subpool_of_page(struct page *hpage)
{
	return (struct hugepage_subpool *)page_private(hpage);
}

/* The size a first-level block would map (none is ever made here). */
#define HUGE_PUD_SIZE ((unsigned long)PGDIR_SIZE)

static inline struct page *pte_page(pte_t pte)
{
	return pfn_to_page(pte_pfn(pte));
}

static inline void set_huge_pte_at(struct mm_struct *mm, unsigned long addr, pte_t *ptep,
				   pte_t pte)
{
	set_pte_at(mm, addr, ptep, pte);
}

/* Huge entries are second-level block entries read and written as 64-bit words. */
static inline pte_t huge_ptep_get(pte_t *ptep)
{
	return READ_ONCE(*ptep);
}

static inline int huge_pte_none(pte_t pte)
{
	return pte_none(pte);
}

static inline pte_t huge_pte_wrprotect(pte_t pte)
{
	return pte_wrprotect(pte);
}

static inline int huge_pte_write(pte_t pte)
{
	return pte_write(pte);
}

static inline int huge_pte_dirty(pte_t pte)
{
	return pte_dirty(pte);
}

/* The table bit cleared: a block entry. */
static inline pte_t pte_mkhuge(pte_t pte)
{
	return __pte(pte_val(pte) & ~(pteval_t)PMD_TABLE_BIT);
}

/* A non-empty second-level entry that is not a table pointer. */
static inline int pmd_huge(pmd_t pmd)
{
	return pmd_val(pmd) && !(pmd_val(pmd) & PMD_TABLE_BIT);
}

static inline int pud_huge(pud_t pud)
{
	return 0;
}

static inline void huge_pte_clear(struct mm_struct *mm, unsigned long addr, pte_t *ptep,
				  unsigned long sz)
{
	pte_clear(mm, addr, ptep);
}

static inline spinlock_t *huge_pte_lockptr(struct hstate *h, struct mm_struct *mm, pte_t *pte)
{
	return &mm->page_table_lock;
}

static inline void hugetlb_count_add(long l, struct mm_struct *mm)
{
	atomic_long_add(l, &mm->hugetlb_usage);
}

static inline void hugetlb_count_sub(long l, struct mm_struct *mm)
{
	atomic_long_sub(l, &mm->hugetlb_usage);
}

#endif /* _NORVA_HUGETLB_H */
