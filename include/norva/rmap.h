/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Reverse mapping: the anon_vma objects that let the kernel find every
 * mapping of an anonymous page, their links to mappings (anon_vma_chain),
 * the interval trees of both kinds of mapping, and the map-count calls of
 * the fault, fork and unmap paths.
 */
#ifndef _NORVA_RMAP_H
#define _NORVA_RMAP_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/mm_types.h>
#include <norva/rbtree.h>
#include <norva/rwsem.h>

/*
 * The owner of a family of anonymous pages. Only the root's rwsem is used:
 * it locks the whole family (each member's interval tree).
 */
struct anon_vma {
	struct anon_vma *root;	   /* root of the family; itself for a root */
	struct rw_semaphore rwsem; /* the family's lock (root's only) */
	atomic_t refcount;	   /* creator, one per child on the root, pins */
	unsigned int degree;	   /* mappings naming it + child anon_vmas */
	struct anon_vma *parent;   /* forked from; itself for a root */
	struct rb_root_cached rb_root; /* anon_vma_chains by page range */
};

/* One link between a mapping and an anon_vma whose pages it may map. */
struct anon_vma_chain {
	struct vm_area_struct *vma;
	struct anon_vma *anon_vma;
	struct list_head same_vma; /* on the mapping's list, newest first */
	struct rb_node rb;	   /* in anon_vma->rb_root */
	unsigned long rb_subtree_last;
};

/* One reverse-map walk: rmap_one acts on the page in each mapping (false stops). */
struct rmap_walk_control {
	void *arg;
	bool (*rmap_one)(struct page *page, struct vm_area_struct *vma, unsigned long addr,
			 void *arg);
	int (*done)(struct page *page);
	struct anon_vma *(*anon_lock)(struct page *page);
	bool (*invalid_vma)(struct vm_area_struct *vma, void *arg);
};

/* Flags of do_page_add_anon_rmap. */
#define RMAP_EXCLUSIVE 0x01
#define RMAP_COMPOUND 0x02

struct address_space;
struct page;

__BEGIN_DECLS
/* File mappings by page range (address_space.i_mmap). */
void vma_interval_tree_insert(struct vm_area_struct *node, struct rb_root_cached *root);
void vma_interval_tree_insert_after(struct vm_area_struct *node, struct vm_area_struct *prev,
				    struct rb_root_cached *root);
void vma_interval_tree_remove(struct vm_area_struct *node, struct rb_root_cached *root);
struct vm_area_struct *vma_interval_tree_iter_first(struct rb_root_cached *root,
						    unsigned long start, unsigned long last);
struct vm_area_struct *vma_interval_tree_iter_next(struct vm_area_struct *node,
						   unsigned long start, unsigned long last);

/* anon_vma links by page range (anon_vma.rb_root). */
void anon_vma_interval_tree_insert(struct anon_vma_chain *node, struct rb_root_cached *root);
void anon_vma_interval_tree_remove(struct anon_vma_chain *node, struct rb_root_cached *root);
struct anon_vma_chain *anon_vma_interval_tree_iter_first(struct rb_root_cached *root,
							 unsigned long start, unsigned long last);
struct anon_vma_chain *anon_vma_interval_tree_iter_next(struct anon_vma_chain *node,
							unsigned long start, unsigned long last);

/* The file references of a mapping (vm_file and, paired, vm_prfile). */
void vma_do_get_file(struct vm_area_struct *vma, const char func[], int line);
void vma_do_fput(struct vm_area_struct *vma, const char func[], int line);
struct file *vma_do_pr_or_file(struct vm_area_struct *vma, const char func[], int line);
void vma_do_file_update_time(struct vm_area_struct *vma, const char func[], int line);

/* anon_vma life. */
int __anon_vma_prepare(struct vm_area_struct *vma);
int anon_vma_clone(struct vm_area_struct *dst, struct vm_area_struct *src);
int anon_vma_fork(struct vm_area_struct *vma, struct vm_area_struct *pvma);
void unlink_anon_vmas(struct vm_area_struct *vma);
void __put_anon_vma(struct anon_vma *anon_vma);
void anon_vma_ctor(void *data);
void anon_vma_init(void);

/* Map counts and page ownership. */
void page_add_new_anon_rmap(struct page *page, struct vm_area_struct *vma,
			    unsigned long address, bool compound);
void page_add_anon_rmap(struct page *page, struct vm_area_struct *vma, unsigned long address,
			bool compound);
void do_page_add_anon_rmap(struct page *page, struct vm_area_struct *vma,
			   unsigned long address, int flags);
void page_add_file_rmap(struct page *page, bool compound);
void page_remove_rmap(struct page *page, bool compound);
void page_move_anon_rmap(struct page *page, struct vm_area_struct *vma);
/* Huge-page mappings: the compound map count only, no statistics. */
void hugepage_add_anon_rmap(struct page *page, struct vm_area_struct *vma, unsigned long address);
void hugepage_add_new_anon_rmap(struct page *page, struct vm_area_struct *vma,
				unsigned long address);
unsigned long page_address_in_vma(struct page *page, struct vm_area_struct *vma);
pmd_t *mm_find_pmd(struct mm_struct *mm, unsigned long address);

void anon_vma_chain_link(struct vm_area_struct *vma, struct anon_vma_chain *avc,
			 struct anon_vma *anon_vma);
bool is_vma_temporary_stack(struct vm_area_struct *vma);

/* Reverse-map walks. */
void rmap_walk(struct page *page, struct rmap_walk_control *rwc);
void rmap_walk_locked(struct page *page, struct rmap_walk_control *rwc);
struct anon_vma *page_get_anon_vma(struct page *page);
struct anon_vma *page_lock_anon_vma_read(struct page *page);
void page_unlock_anon_vma_read(struct anon_vma *anon_vma);
int page_referenced(struct page *page, int is_locked, struct mem_cgroup *memcg,
		    unsigned long *vm_flags);
int page_mkclean(struct page *page);
/* Marks a page mlocked again if any locked VMA still maps it (page locked, off its list). */
void try_to_munlock(struct page *page);
int page_mapped_in_vma(struct page *page, struct vm_area_struct *vma);
__END_DECLS

#define vma_get_file(vma) vma_do_get_file(vma, __func__, __LINE__)
#define vma_fput(vma) vma_do_fput(vma, __func__, __LINE__)
#define vma_pr_or_file(vma) vma_do_pr_or_file(vma, __func__, __LINE__)

static inline void get_anon_vma(struct anon_vma *anon_vma)
{
	atomic_inc(&anon_vma->refcount);
}

static inline void put_anon_vma(struct anon_vma *anon_vma)
{
	if (atomic_dec_and_test(&anon_vma->refcount))
		__put_anon_vma(anon_vma);
}

static inline void anon_vma_lock_write(struct anon_vma *anon_vma)
	__no_thread_safety_analysis /* the family's lock is the root's */
{
	down_write(&anon_vma->root->rwsem);
}

static inline void anon_vma_unlock_write(struct anon_vma *anon_vma)
	__no_thread_safety_analysis /* the family's lock is the root's */
{
	up_write(&anon_vma->root->rwsem);
}

/* Gives vma an anon_vma for its first anonymous page: 0 or -ENOMEM. */
static inline int anon_vma_prepare(struct vm_area_struct *vma)
{
	if (likely(vma->anon_vma))
		return 0;
	return __anon_vma_prepare(vma);
}

/* One more mapping of a page already mapped (fork). */
static inline void page_dup_rmap(struct page *page, bool compound)
{
	atomic_inc(compound ? compound_mapcount_ptr(page) : &page->_mapcount);
}

#endif /* _NORVA_RMAP_H */
