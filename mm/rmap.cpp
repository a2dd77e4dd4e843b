// SPDX-License-Identifier: GPL-2.0
/*
 * Reverse mapping of anonymous pages: the anon_vma family that follows
 * fork and mapping splits, and the links (anon_vma_chain) between mappings
 * and the anon_vmas whose pages they may map. Also the map counts of
 * pages and the owner a page records when it is first mapped.
 *
 * Lock order: mmap_sem, then the family's root rwsem, then page_table_lock.
 * anon_vma objects come from a type-safe-by-RCU cache: a reader that found
 * one under RCU may see a recycled anon_vma, never foreign memory.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/hugetlb.h>
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/rmap.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/vmstat.h>

static struct kmem_cache *anon_vma_cachep;
static struct kmem_cache *anon_vma_chain_cachep;

static struct anon_vma *anon_vma_alloc(void)
{
	struct anon_vma *anon_vma = (struct anon_vma *)kmem_cache_alloc(anon_vma_cachep, GFP_KERNEL);

	if (anon_vma) {
		atomic_set(&anon_vma->refcount, 1);
		anon_vma->degree = 1;
		anon_vma->parent = anon_vma;
		anon_vma->root = anon_vma;
	}
	return anon_vma;
}

static void anon_vma_free(struct anon_vma *anon_vma)
{
	/*
	 * A reader that locked it through page_lock_anon_vma_read may still be
	 * inside: wait for it by taking the root's lock once.
	 */
	if (rwsem_is_locked(&anon_vma->root->rwsem)) {
		anon_vma_lock_write(anon_vma);
		anon_vma_unlock_write(anon_vma);
	}
	kmem_cache_free(anon_vma_cachep, anon_vma);
}

static struct anon_vma_chain *anon_vma_chain_alloc(gfp_t gfp)
{
	return (struct anon_vma_chain *)kmem_cache_alloc(anon_vma_chain_cachep, gfp);
}

static void anon_vma_chain_free(struct anon_vma_chain *avc)
{
	kmem_cache_free(anon_vma_chain_cachep, avc);
}

/* Takes root's lock for writing unless it is the one already held; returns root. */
static struct anon_vma *lock_anon_vma_root(struct anon_vma *root, struct anon_vma *anon_vma)
	__no_thread_safety_analysis /* the held root changes along the chain */
{
	struct anon_vma *new_root = anon_vma->root;

	if (new_root != root) {
		if (WARN_ON_ONCE(root))
			up_write(&root->rwsem);
		root = new_root;
		down_write(&root->rwsem);
	}
	return root;
}

static void unlock_anon_vma_root(struct anon_vma *root) __no_thread_safety_analysis /* see above */
{
	if (root)
		up_write(&root->rwsem);
}

extern "C" {

void anon_vma_ctor(void *data)
{
	struct anon_vma *anon_vma = (struct anon_vma *)data;

	init_rwsem(&anon_vma->rwsem);
	atomic_set(&anon_vma->refcount, 0);
	anon_vma->rb_root = RB_ROOT_CACHED;
}

void anon_vma_init(void)
{
	anon_vma_cachep = kmem_cache_create("anon_vma", sizeof(struct anon_vma), 0,
					    SLAB_DESTROY_BY_RCU | SLAB_PANIC | SLAB_ACCOUNT,
					    anon_vma_ctor);
	anon_vma_chain_cachep = kmem_cache_create("anon_vma_chain", sizeof(struct anon_vma_chain),
						  __alignof__(struct anon_vma_chain),
						  SLAB_PANIC | SLAB_ACCOUNT, NULL);
}

void anon_vma_chain_link(struct vm_area_struct *vma, struct anon_vma_chain *avc,
			 struct anon_vma *anon_vma)
{
	avc->vma = vma;
	avc->anon_vma = anon_vma;
	list_add(&avc->same_vma, &vma->anon_vma_chain);
	anon_vma_interval_tree_insert(avc, &anon_vma->rb_root);
}

int __anon_vma_prepare(struct vm_area_struct *vma)
{
	struct mm_struct *mm = vma->vm_mm;
	struct anon_vma *anon_vma, *allocated;
	struct anon_vma_chain *avc;

	avc = anon_vma_chain_alloc(GFP_KERNEL);
	if (!avc)
		return -ENOMEM;
	anon_vma = find_mergeable_anon_vma(vma);
	allocated = NULL;
	if (!anon_vma) {
		anon_vma = anon_vma_alloc();
		if (unlikely(!anon_vma)) {
			anon_vma_chain_free(avc);
			return -ENOMEM;
		}
		allocated = anon_vma;
	}

	anon_vma_lock_write(anon_vma);
	spin_lock(&mm->page_table_lock);
	if (likely(!vma->anon_vma)) {
		vma->anon_vma = anon_vma;
		anon_vma_chain_link(vma, avc, anon_vma);
		anon_vma->degree++;
		allocated = NULL;
		avc = NULL;
	}
	spin_unlock(&mm->page_table_lock);
	anon_vma_unlock_write(anon_vma);

	/* Another thread of the process won. */
	if (unlikely(allocated))
		put_anon_vma(allocated);
	if (unlikely(avc))
		anon_vma_chain_free(avc);
	return 0;
}

int anon_vma_clone(struct vm_area_struct *dst, struct vm_area_struct *src)
{
	struct anon_vma_chain *avc, *pavc;
	struct anon_vma *root = NULL;

	list_for_each_entry_reverse(pavc, &src->anon_vma_chain, same_vma) {
		struct anon_vma *anon_vma;

		avc = anon_vma_chain_alloc(GFP_NOWAIT | __GFP_NOWARN);
		if (unlikely(!avc)) {
			unlock_anon_vma_root(root);
			root = NULL;
			avc = anon_vma_chain_alloc(GFP_KERNEL);
			if (!avc)
				goto enomem_failure;
		}
		anon_vma = pavc->anon_vma;
		root = lock_anon_vma_root(root, anon_vma);
		anon_vma_chain_link(dst, avc, anon_vma);

		/*
		 * Adopt an anon_vma left with at most one user (no mapping, one
		 * child): chains stay bounded under fork of exited parents.
		 */
		if (!dst->anon_vma && anon_vma != src->anon_vma && anon_vma->degree < 2)
			dst->anon_vma = anon_vma;
	}
	if (dst->anon_vma)
		dst->anon_vma->degree++;
	unlock_anon_vma_root(root);
	return 0;

enomem_failure:
	dst->anon_vma = NULL;
	unlink_anon_vmas(dst);
	return -ENOMEM;
}

int anon_vma_fork(struct vm_area_struct *vma, struct vm_area_struct *pvma)
{
	struct anon_vma_chain *avc;
	struct anon_vma *anon_vma;
	int error;

	if (!pvma->anon_vma)
		return 0;
	vma->anon_vma = NULL;
	error = anon_vma_clone(vma, pvma);
	if (error)
		return error;
	if (vma->anon_vma)
		return 0;

	anon_vma = anon_vma_alloc();
	if (!anon_vma)
		goto out_error;
	avc = anon_vma_chain_alloc(GFP_KERNEL);
	if (!avc)
		goto out_error_free_anon_vma;

	anon_vma->root = pvma->anon_vma->root;
	anon_vma->parent = pvma->anon_vma;
	/* The child keeps its root alive. */
	get_anon_vma(anon_vma->root);
	vma->anon_vma = anon_vma;
	anon_vma_lock_write(anon_vma);
	anon_vma_chain_link(vma, avc, anon_vma);
	anon_vma->parent->degree++;
	anon_vma_unlock_write(anon_vma);
	return 0;

out_error_free_anon_vma:
	put_anon_vma(anon_vma);
out_error:
	unlink_anon_vmas(vma);
	return -ENOMEM;
}

void unlink_anon_vmas(struct vm_area_struct *vma)
{
	struct anon_vma_chain *avc, *next;
	struct anon_vma *root = NULL;

	list_for_each_entry_safe(avc, next, &vma->anon_vma_chain, same_vma) {
		struct anon_vma *anon_vma = avc->anon_vma;

		root = lock_anon_vma_root(root, anon_vma);
		anon_vma_interval_tree_remove(avc, &anon_vma->rb_root);
		/* An emptied anon_vma is released below, after the lock. */
		if (RB_EMPTY_ROOT(&anon_vma->rb_root.rb_root)) {
			anon_vma->parent->degree--;
			continue;
		}
		list_del(&avc->same_vma);
		anon_vma_chain_free(avc);
	}
	if (vma->anon_vma)
		vma->anon_vma->degree--;
	unlock_anon_vma_root(root);

	/* Freeing takes the root's lock; the root's link is the last one. */
	list_for_each_entry_safe(avc, next, &vma->anon_vma_chain, same_vma) {
		struct anon_vma *anon_vma = avc->anon_vma;

		put_anon_vma(anon_vma);
		list_del(&avc->same_vma);
		anon_vma_chain_free(avc);
	}
}

void __put_anon_vma(struct anon_vma *anon_vma)
{
	struct anon_vma *root = anon_vma->root;

	anon_vma_free(anon_vma);
	if (root != anon_vma && atomic_dec_and_test(&root->refcount))
		anon_vma_free(root);
}

} /* extern "C" */

/* Records the page's owner: the VMA's anon_vma when exclusive, else its root. */
static void __page_set_anon_rmap(struct page *page, struct vm_area_struct *vma,
				 unsigned long address, int exclusive)
{
	struct anon_vma *anon_vma = vma->anon_vma;

	BUG_ON(!anon_vma);
	if (PageAnon(page))
		return;
	if (!exclusive)
		anon_vma = anon_vma->root;
	page->mapping = (struct address_space *)((unsigned long)anon_vma + PAGE_MAPPING_ANON);
	page->index = ((address - vma->vm_start) >> PAGE_SHIFT) + vma->vm_pgoff;
}

extern "C" {

void page_add_new_anon_rmap(struct page *page, struct vm_area_struct *vma,
			    unsigned long address, bool compound)
{
	int nr = 1;

	__SetPageSwapBacked(page);
	if (compound) {
		atomic_set(compound_mapcount_ptr(page), 0);
		__inc_node_page_state(page, NR_ANON_THPS);
		nr = 1 << compound_order(page);
	} else {
		atomic_set(&page->_mapcount, 0);
	}
	__mod_node_page_state(page_pgdat(page), NR_ANON_MAPPED, nr);
	__page_set_anon_rmap(page, vma, address, 1);
}

void do_page_add_anon_rmap(struct page *page, struct vm_area_struct *vma,
			   unsigned long address, int flags)
{
	bool compound = flags & RMAP_COMPOUND;
	bool first;

	if (compound)
		first = atomic_inc_and_test(compound_mapcount_ptr(page));
	else
		first = atomic_inc_and_test(&page->_mapcount);
	if (first) {
		int nr = compound ? 1 << compound_order(page) : 1;

		if (compound)
			__inc_node_page_state(page, NR_ANON_THPS);
		__mod_node_page_state(page_pgdat(page), NR_ANON_MAPPED, nr);
	}
	if (((unsigned long)page->mapping & PAGE_MAPPING_FLAGS) == PAGE_MAPPING_KSM)
		return;
	if (first)
		__page_set_anon_rmap(page, vma, address, flags & RMAP_EXCLUSIVE);
}

void page_add_anon_rmap(struct page *page, struct vm_area_struct *vma, unsigned long address,
			bool compound)
{
	do_page_add_anon_rmap(page, vma, address, compound ? RMAP_COMPOUND : 0);
}

void page_add_file_rmap(struct page *page, bool compound)
{
	int nr = 1;

	if (compound) {
		nr = 0;
		for (int i = 0, n = 1 << compound_order(page); i < n; i++)
			if (atomic_inc_and_test(&page[i]._mapcount))
				nr++;
		if (!atomic_inc_and_test(compound_mapcount_ptr(page)))
			return;
		__inc_node_page_state(page, NR_SHMEM_PMDMAPPED);
	} else {
		if (PageCompound(page) && page_mapping(page))
			SetPageDoubleMap(compound_head(page));
		if (!atomic_inc_and_test(&page->_mapcount))
			return;
	}
	__mod_node_page_state(page_pgdat(page), NR_FILE_MAPPED, nr);
}

static void page_remove_file_rmap(struct page *page, bool compound)
{
	int nr = 1;

	if (unlikely(PageHuge(page))) {
		atomic_dec(compound_mapcount_ptr(compound_head(page)));
		return;
	}
	if (compound) {
		nr = 0;
		for (int i = 0, n = 1 << compound_order(page); i < n; i++)
			if (atomic_add_negative(-1, &page[i]._mapcount))
				nr++;
		if (!atomic_add_negative(-1, compound_mapcount_ptr(page)))
			return;
		__dec_node_page_state(page, NR_SHMEM_PMDMAPPED);
	} else {
		if (!atomic_add_negative(-1, &page->_mapcount))
			return;
	}
	__mod_node_page_state(page_pgdat(page), NR_FILE_MAPPED, -nr);
	if (unlikely(PageMlocked(page)))
		clear_page_mlock(page);
}

static void page_remove_anon_compound_rmap(struct page *page)
{
	int nr;

	if (!atomic_add_negative(-1, compound_mapcount_ptr(page)))
		return;
	if (unlikely(PageHuge(page)))
		return;
	__dec_node_page_state(page, NR_ANON_THPS);
	if (TestClearPageDoubleMap(page)) {
		nr = 0;
		for (int i = 0, n = 1 << compound_order(page); i < n; i++)
			if (atomic_add_negative(-1, &page[i]._mapcount))
				nr++;
	} else {
		nr = 1 << compound_order(page);
	}
	if (unlikely(PageMlocked(page)))
		clear_page_mlock(page);
	if (nr)
		__mod_node_page_state(page_pgdat(page), NR_ANON_MAPPED, -nr);
}

void page_remove_rmap(struct page *page, bool compound)
{
	if (!PageAnon(page)) {
		page_remove_file_rmap(page, compound);
		return;
	}
	if (compound) {
		page_remove_anon_compound_rmap(page);
		return;
	}
	if (!atomic_add_negative(-1, &page->_mapcount))
		return;
	__dec_node_page_state(page, NR_ANON_MAPPED);
	if (unlikely(PageMlocked(page)))
		clear_page_mlock(page);
	/* The page keeps its mapping: a concurrent add still finds the anon_vma. */
}

void hugepage_add_anon_rmap(struct page *page, struct vm_area_struct *vma, unsigned long address)
{
	bool first = atomic_inc_and_test(compound_mapcount_ptr(page));

	BUG_ON(!vma->anon_vma);
	if (first)
		__page_set_anon_rmap(page, vma, address, 0);
}

void hugepage_add_new_anon_rmap(struct page *page, struct vm_area_struct *vma,
				unsigned long address)
{
	BUG_ON(address < vma->vm_start || address >= vma->vm_end);
	atomic_set(compound_mapcount_ptr(page), 0);
	__page_set_anon_rmap(page, vma, address, 1);
	/* Huge pages are indexed in huge-page units. */
	page->index = linear_hugepage_index(vma, address);
}

void page_move_anon_rmap(struct page *page, struct vm_area_struct *vma)
{
	struct anon_vma *anon_vma = vma->anon_vma;

	page = compound_head(page);
	WRITE_ONCE(page->mapping,
		   (struct address_space *)((unsigned long)anon_vma + PAGE_MAPPING_ANON));
}

bool is_vma_temporary_stack(struct vm_area_struct *vma)
{
	return (vma->vm_flags & VM_GROWSDOWN) &&
	       (vma->vm_flags & (VM_SEQREAD | VM_RANDREAD)) == (VM_SEQREAD | VM_RANDREAD);
}

} /* extern "C" */
