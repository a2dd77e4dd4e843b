// SPDX-License-Identifier: GPL-2.0
/*
 * Reverse-map walks: every mapping of a page, found through its anon_vma
 * (read-locked at the family's root) or its file's interval tree (under
 * i_mmap_rwsem for reading), and the two walks built on them: which
 * mappings used the page lately, and write-protecting its shared entries.
 * anon_vmas are type-safe under RCU: a reader pins one with an increment
 * that fails at 0 and re-checks that the page is still mapped.
 */
#include <norva/fs.h>
#include <norva/mm.h>
#include <norva/mmdebug.h>
#include <norva/pagemap.h>
#include <norva/pagewalk.h>
#include <norva/rcupdate.h>
#include <norva/rmap.h>
#include <asm/cacheflush.h>

struct page_referenced_arg {
	int mapcount;
	int referenced;
	unsigned long vm_flags;
	struct mem_cgroup *memcg;
};

static struct anon_vma *page_anon_vma_rcu(struct page *page)
{
	unsigned long mapping = (unsigned long)READ_ONCE(page->mapping);

	if ((mapping & PAGE_MAPPING_FLAGS) != PAGE_MAPPING_ANON)
		return NULL;
	return (struct anon_vma *)(mapping - PAGE_MAPPING_ANON);
}

extern "C" {

struct anon_vma *page_get_anon_vma(struct page *page)
{
	struct anon_vma *anon_vma = NULL;

	rcu_read_lock();
	anon_vma = page_anon_vma_rcu(page);
	if (!anon_vma || !page_mapped(page))
		goto out;
	if (!atomic_inc_not_zero(&anon_vma->refcount)) {
		anon_vma = NULL;
		goto out;
	}
	/* Unmapped meanwhile: the anon_vma may belong to someone else now. */
	if (!page_mapped(page)) {
		rcu_read_unlock();
		put_anon_vma(anon_vma);
		return NULL;
	}
out:
	rcu_read_unlock();
	return anon_vma;
}

struct anon_vma *page_lock_anon_vma_read(struct page *page)
	__no_thread_safety_analysis /* returned read-locked at the family's root */
{
	struct anon_vma *anon_vma, *root;

	rcu_read_lock();
	anon_vma = page_anon_vma_rcu(page);
	if (!anon_vma || !page_mapped(page))
		goto fail;
	root = READ_ONCE(anon_vma->root);
	if (down_read_trylock(&root->rwsem)) {
		if (!page_mapped(page)) {
			up_read(&root->rwsem);
			goto fail;
		}
		rcu_read_unlock();
		return anon_vma;
	}
	if (!atomic_inc_not_zero(&anon_vma->refcount))
		goto fail;
	if (!page_mapped(page)) {
		rcu_read_unlock();
		put_anon_vma(anon_vma);
		return NULL;
	}
	rcu_read_unlock();
	down_read(&anon_vma->root->rwsem);
	if (atomic_dec_and_test(&anon_vma->refcount)) {
		/* The last reference: nobody else can find it any more. */
		up_read(&anon_vma->root->rwsem);
		__put_anon_vma(anon_vma);
		return NULL;
	}
	return anon_vma;
fail:
	rcu_read_unlock();
	return NULL;
}

void page_unlock_anon_vma_read(struct anon_vma *anon_vma) __no_thread_safety_analysis /* see above */
{
	up_read(&anon_vma->root->rwsem);
}

} /* extern "C" */

/* The page's offset range and its address in a mapping of it. */
static void page_pgoff_range(struct page *page, pgoff_t *first, pgoff_t *last)
{
	*first = page->index;
	*last = *first + (PageHead(page) ? (1UL << compound_order(page)) - 1 : 0);
}

static unsigned long rmap_vma_address(struct page *page, struct vm_area_struct *vma)
{
	if (page->index >= vma->vm_pgoff)
		return vma->vm_start + ((page->index - vma->vm_pgoff) << PAGE_SHIFT);
	return vma->vm_start;
}

static void rmap_walk_anon(struct page *page, struct rmap_walk_control *rwc, bool locked)
	__no_thread_safety_analysis /* the family's lock is the root's, taken through the callback */
{
	struct anon_vma *anon_vma;
	struct anon_vma_chain *avc;
	pgoff_t first, last;

	if (locked)
		anon_vma = page_anon_vma(page);
	else
		anon_vma = rwc->anon_lock ? rwc->anon_lock(page) : page_lock_anon_vma_read(page);
	if (!anon_vma)
		return;
	page_pgoff_range(page, &first, &last);
	for (avc = anon_vma_interval_tree_iter_first(&anon_vma->rb_root, first, last); avc;
	     avc = anon_vma_interval_tree_iter_next(avc, first, last)) {
		struct vm_area_struct *vma = avc->vma;

		cond_resched();
		if (rwc->invalid_vma && rwc->invalid_vma(vma, rwc->arg))
			continue;
		if (!rwc->rmap_one(page, vma, rmap_vma_address(page, vma), rwc->arg))
			break;
		if (rwc->done && rwc->done(page))
			break;
	}
	if (!locked)
		page_unlock_anon_vma_read(anon_vma);
}

static void rmap_walk_file(struct page *page, struct rmap_walk_control *rwc, bool locked)
	__no_thread_safety_analysis /* i_mmap_rwsem is the caller's when locked */
{
	struct address_space *mapping = page_mapping(page);
	struct vm_area_struct *vma;
	pgoff_t first, last;

	if (!mapping)
		return;
	page_pgoff_range(page, &first, &last);
	if (!locked)
		down_read(&mapping->i_mmap_rwsem);
	for (vma = vma_interval_tree_iter_first(&mapping->i_mmap, first, last); vma;
	     vma = vma_interval_tree_iter_next(vma, first, last)) {
		cond_resched();
		if (rwc->invalid_vma && rwc->invalid_vma(vma, rwc->arg))
			continue;
		if (!rwc->rmap_one(page, vma, rmap_vma_address(page, vma), rwc->arg))
			break;
		if (rwc->done && rwc->done(page))
			break;
	}
	if (!locked)
		up_read(&mapping->i_mmap_rwsem);
}

/* The page's young entries in one mapping; a locked mapping stops the walk. */
static bool page_referenced_one(struct page *page, struct vm_area_struct *vma,
				unsigned long address, void *arg)
{
	struct page_referenced_arg *pra = (struct page_referenced_arg *)arg;
	struct page_vma_mapped_walk pvmw = {};
	int referenced = 0;

	pvmw.page = page;
	pvmw.vma = vma;
	pvmw.address = address;
	while (page_vma_mapped_walk(&pvmw)) {
		if (vma->vm_flags & VM_LOCKED) {
			page_vma_mapped_walk_done(&pvmw);
			pra->vm_flags |= VM_LOCKED;
			return false;
		}
		if (ptep_clear_flush_young(vma, pvmw.address, pvmw.pte) &&
		    !(vma->vm_flags & VM_SEQREAD))
			referenced++;
		pra->mapcount--;
	}
	if (referenced) {
		pra->referenced++;
		pra->vm_flags |= vma->vm_flags;
	}
	return pra->mapcount > 0;
}

/* A locked mapping of the page marks it mlocked again and ends the walk. */
static bool try_to_munlock_one(struct page *page, struct vm_area_struct *vma,
			       unsigned long address, void *arg)
{
	struct page_vma_mapped_walk pvmw = {};

	pvmw.page = page;
	pvmw.vma = vma;
	pvmw.address = address;
	while (page_vma_mapped_walk(&pvmw)) {
		if (vma->vm_flags & VM_LOCKED) {
			page_vma_mapped_walk_done(&pvmw);
			mlock_vma_page(page);
			return false;
		}
	}
	return true;
}

/* Write-protects and cleans the page's entries in one shared mapping. */
static bool page_mkclean_one(struct page *page, struct vm_area_struct *vma,
			     unsigned long address, void *arg)
{
	struct page_vma_mapped_walk pvmw = {};
	int *cleaned = (int *)arg;

	pvmw.page = page;
	pvmw.vma = vma;
	pvmw.address = address;
	pvmw.flags = PVMW_SYNC;
	while (page_vma_mapped_walk(&pvmw)) {
		pte_t entry = *pvmw.pte;

		if (!pte_dirty(entry) && !pte_write(entry))
			continue;
		flush_cache_page(vma, pvmw.address, pte_pfn(entry));
		entry = ptep_clear_flush(vma, pvmw.address, pvmw.pte);
		set_pte_at(vma->vm_mm, pvmw.address, pvmw.pte, pte_mkclean(pte_wrprotect(entry)));
		(*cleaned)++;
	}
	return true;
}

static bool invalid_mkclean_vma(struct vm_area_struct *vma, void *arg)
{
	return !(vma->vm_flags & VM_SHARED);
}

extern "C" {

void rmap_walk(struct page *page, struct rmap_walk_control *rwc)
{
	if (PageAnon(page)) {
		/* Same-page merging keeps its own records; none exist here. */
		if (((unsigned long)page->mapping & PAGE_MAPPING_FLAGS) == PAGE_MAPPING_KSM)
			return;
		rmap_walk_anon(page, rwc, false);
	} else {
		rmap_walk_file(page, rwc, false);
	}
}

void rmap_walk_locked(struct page *page, struct rmap_walk_control *rwc)
{
	if (PageAnon(page))
		rmap_walk_anon(page, rwc, true);
	else
		rmap_walk_file(page, rwc, true);
}

int page_referenced(struct page *page, int is_locked, struct mem_cgroup *memcg,
		    unsigned long *vm_flags)
{
	struct page_referenced_arg pra = {};
	struct rmap_walk_control rwc = {};
	bool we_locked = false;

	pra.mapcount = page_mapcount(page);
	pra.memcg = memcg;
	*vm_flags = 0;
	if (!page_mapped(page) || !page_rmapping(page))
		return 0;
	if (!is_locked && !PageAnon(page)) {
		we_locked = trylock_page(page);
		if (!we_locked)
			return 1;
	}
	rwc.arg = &pra;
	rwc.rmap_one = page_referenced_one;
	rwc.anon_lock = page_lock_anon_vma_read;
	rmap_walk(page, &rwc);
	*vm_flags = pra.vm_flags;
	if (we_locked)
		unlock_page(page);
	return pra.referenced;
}

void try_to_munlock(struct page *page)
{
	struct rmap_walk_control rwc = {};

	VM_BUG_ON_PAGE(!PageLocked(page) || PageLRU(page), page);
	rwc.rmap_one = try_to_munlock_one;
	rwc.anon_lock = page_lock_anon_vma_read;
	rmap_walk(page, &rwc);
}

int page_mkclean(struct page *page)
{
	struct rmap_walk_control rwc = {};
	int cleaned = 0;

	if (!page_mapped(page) || !page_mapping(page))
		return 0;
	rwc.arg = &cleaned;
	rwc.rmap_one = page_mkclean_one;
	rwc.invalid_vma = invalid_mkclean_vma;
	rmap_walk(page, &rwc);
	return cleaned;
}

} /* extern "C" */
