// SPDX-License-Identifier: GPL-2.0
/*
 * Write faults on present read-only entries (copy-on-write or reuse in
 * place), and faults on entries that are not present (swap entries).
 *
 * A page mapped once and owned by an anonymous mapping is taken over by
 * the write; any other private page is copied, the old entry cleared and
 * flushed before the new one is written so no CPU keeps using the old page.
 * There is no swap device: no page sits in a swap cache and no swap entry
 * can be read back.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/rmap.h>
#include <norva/uaccess.h>
#include <asm/tlbflush.h>
#include "fault_internal.h"
#include "vma.h"

/*
 * Whether an anonymous page may be written in place: mapped at most once
 * and, having no swap cache, referenced by nothing else that reads it.
 */
static bool reuse_swap_page(struct page *page, int *total_map_swapcount)
{
	int mapcount = page_mapcount(page);

	if (total_map_swapcount)
		*total_map_swapcount = mapcount;
	return mapcount <= 1;
}

/*
 * Fills the copy: from the old page, or for a raw frame through the user
 * address itself (an unreadable one leaves a cleared page and a warning).
 */
static void cow_user_page(struct page *dst, struct page *src, struct vm_fault *vmf)
{
	void *kaddr;

	if (likely(src)) {
		copy_user_highpage(dst, src, vmf->address, vmf->vma);
		return;
	}
	kaddr = kmap_atomic(dst);
	if (__copy_from_user(kaddr, (const void __user *)(vmf->address & PAGE_MASK), PAGE_SIZE)) {
		WARN_ON_ONCE(1);
		memset(kaddr, 0, PAGE_SIZE);
	}
	kunmap_atomic(kaddr);
}

/* The copy step: a new private page replaces the entry (old: the previous page or NULL). */
static vm_fault_t wp_page_copy(struct vm_fault *vmf)
{
	struct vm_area_struct *vma = vmf->vma;
	struct mm_struct *mm = vma->vm_mm;
	struct page *old_page = vmf->page, *new_page;
	bool page_copied = false;
	pte_t entry;

	if (unlikely(anon_vma_prepare(vma)))
		goto oom;
	new_page = alloc_page(GFP_HIGHUSER_MOVABLE);
	if (!new_page)
		goto oom;
	if (pte_pfn(vmf->orig_pte) == zero_pfn)
		clear_user_highpage(new_page, vmf->address);
	else
		cow_user_page(new_page, old_page, vmf);
	SetPageUptodate(new_page);

	vmf->pte = pte_offset_map_lock(mm, vmf->pmd, vmf->address, &vmf->ptl);
	if (likely(pte_same(*vmf->pte, vmf->orig_pte))) {
		if (old_page) {
			if (!PageAnon(old_page)) {
				dec_mm_counter_fast(mm, mm_counter_file(old_page));
				inc_mm_counter_fast(mm, MM_ANONPAGES);
			}
		} else {
			inc_mm_counter_fast(mm, MM_ANONPAGES);
		}
		flush_cache_page(vma, vmf->address, pte_pfn(vmf->orig_pte));
		entry = mk_pte(new_page, vma->vm_page_prot);
		entry = pte_mkdirty(entry);
		if (vma->vm_flags & VM_WRITE)
			entry = pte_mkwrite(entry);
		/* The old entry goes first: no CPU may keep using the old page. */
		ptep_clear_flush(vma, vmf->address, vmf->pte);
		page_add_new_anon_rmap(new_page, vma, vmf->address, false);
		if ((vma->vm_flags & (VM_LOCKED | VM_SPECIAL)) == VM_LOCKED)
			mlock_new_page(new_page);
		set_pte_at(mm, vmf->address, vmf->pte, entry);
		/* Only now may another process see the old page's count fall and reuse it. */
		if (old_page)
			page_remove_rmap(old_page, false);
		new_page = old_page;
		page_copied = true;
	}
	if (new_page)
		put_page(new_page);
	pte_unmap_unlock(vmf->pte, vmf->ptl);
	if (old_page) {
		/* The locked VMA now maps its copy: the old page may be unlocked. */
		if (page_copied && (vma->vm_flags & VM_LOCKED)) {
			lock_page(old_page);
			if (PageMlocked(old_page))
				munlock_vma_page(old_page);
			unlock_page(old_page);
		}
		put_page(old_page);
	}
	return page_copied ? VM_FAULT_WRITE : 0;
oom:
	if (old_page)
		put_page(old_page);
	return VM_FAULT_OOM;
}

/* A shared mapping's page becoming writable, told to the mapping first. */
static vm_fault_t wp_page_shared(struct vm_fault *vmf)
{
	struct vm_area_struct *vma = vmf->vma;

	get_page(vmf->page);
	if (vma->vm_ops && vma->vm_ops->page_mkwrite) {
		vm_fault_t tmp;

		pte_unmap_unlock(vmf->pte, vmf->ptl);
		tmp = do_page_mkwrite(vmf);
		if (unlikely(!tmp || (tmp & (VM_FAULT_ERROR | VM_FAULT_NOPAGE)))) {
			put_page(vmf->page);
			return tmp;
		}
		tmp = finish_mkwrite_fault(vmf);
		if (unlikely(tmp & (VM_FAULT_ERROR | VM_FAULT_NOPAGE))) {
			unlock_page(vmf->page);
			put_page(vmf->page);
			return tmp;
		}
	} else {
		wp_page_reuse(vmf);
		lock_page(vmf->page);
	}
	fault_dirty_shared_page(vma, vmf->page);
	put_page(vmf->page);
	return VM_FAULT_WRITE;
}

extern "C" {

vm_fault_t finish_mkwrite_fault(struct vm_fault *vmf)
{
	WARN_ON_ONCE(!(vmf->vma->vm_flags & VM_SHARED));
	vmf->pte = pte_offset_map_lock(vmf->vma->vm_mm, vmf->pmd, vmf->address, &vmf->ptl);
	if (!pte_same(*vmf->pte, vmf->orig_pte)) {
		pte_unmap_unlock(vmf->pte, vmf->ptl);
		return VM_FAULT_NOPAGE;
	}
	wp_page_reuse(vmf);
	return 0;
}
EXPORT_SYMBOL_GPL(finish_mkwrite_fault);

vm_fault_t do_page_mkwrite(struct vm_fault *vmf)
{
	struct page *page = vmf->page;
	unsigned int old_flags = vmf->flags;
	vm_fault_t ret;

	vmf->flags = FAULT_FLAG_WRITE | FAULT_FLAG_MKWRITE;
	ret = vmf->vma->vm_ops->page_mkwrite(vmf);
	vmf->flags = old_flags;
	if (unlikely(ret & (VM_FAULT_ERROR | VM_FAULT_NOPAGE)))
		return ret;
	if (!(ret & VM_FAULT_LOCKED)) {
		lock_page(page);
		/* Truncated meanwhile: let the access fault again. */
		if (!page->mapping) {
			unlock_page(page);
			return 0;
		}
		ret |= VM_FAULT_LOCKED;
	}
	return ret;
}

void fault_dirty_shared_page(struct vm_area_struct *vma, struct page *page)
{
	SetPageDirty(page);
	unlock_page(page);
	if (!(vma->vm_ops && vma->vm_ops->page_mkwrite) && vma->vm_file)
		vma_do_file_update_time(vma, __func__, __LINE__);
}

/* Entered with the PTE mapped and locked; every path releases it. */
vm_fault_t do_wp_page(struct vm_fault *vmf)
{
	struct vm_area_struct *vma = vmf->vma;
	bool shared_writable = (vma->vm_flags & (VM_WRITE | VM_SHARED)) == (VM_WRITE | VM_SHARED);

	vmf->page = _vm_normal_page(vma, vmf->address, vmf->orig_pte, false);
	if (!vmf->page) {
		if (shared_writable) {
			if (vma->vm_ops && vma->vm_ops->pfn_mkwrite) {
				vm_fault_t ret;

				pte_unmap_unlock(vmf->pte, vmf->ptl);
				vmf->flags |= FAULT_FLAG_MKWRITE;
				ret = vma->vm_ops->pfn_mkwrite(vmf);
				if (ret & (VM_FAULT_ERROR | VM_FAULT_NOPAGE))
					return ret;
				return finish_mkwrite_fault(vmf);
			}
			wp_page_reuse(vmf);
			return VM_FAULT_WRITE;
		}
		pte_unmap_unlock(vmf->pte, vmf->ptl);
		return wp_page_copy(vmf);
	}

	if (PageAnon(vmf->page) &&
	    ((unsigned long)vmf->page->mapping & PAGE_MAPPING_FLAGS) != PAGE_MAPPING_KSM) {
		int total_map_swapcount;

		if (!trylock_page(vmf->page)) {
			get_page(vmf->page);
			pte_unmap_unlock(vmf->pte, vmf->ptl);
			lock_page(vmf->page);
			vmf->pte = pte_offset_map_lock(vma->vm_mm, vmf->pmd, vmf->address, &vmf->ptl);
			if (!pte_same(*vmf->pte, vmf->orig_pte)) {
				unlock_page(vmf->page);
				pte_unmap_unlock(vmf->pte, vmf->ptl);
				put_page(vmf->page);
				return 0;
			}
			put_page(vmf->page);
		}
		if (reuse_swap_page(vmf->page, &total_map_swapcount)) {
			/* The only mapping: later walks need not search the family. */
			if (total_map_swapcount == 1)
				page_move_anon_rmap(vmf->page, vma);
			unlock_page(vmf->page);
			wp_page_reuse(vmf);
			return VM_FAULT_WRITE;
		}
		unlock_page(vmf->page);
	} else if (shared_writable) {
		return wp_page_shared(vmf);
	}

	get_page(vmf->page);
	pte_unmap_unlock(vmf->pte, vmf->ptl);
	return wp_page_copy(vmf);
}

/*
 * An entry that is not present. Without a swap device no swap entry can
 * be read back: an unchanged entry gets the answer for a page that could
 * not be had.
 */
vm_fault_t do_swap_page(struct vm_fault *vmf)
{
	spinlock_t *ptl = pte_lockptr(vmf->vma->vm_mm, vmf->pmd);
	bool same;

	pte_lock(ptl);
	same = pte_same(*vmf->pte, vmf->orig_pte);
	pte_unlock(ptl);
	pte_unmap(vmf->pte);
	return same ? VM_FAULT_OOM : 0;
}

} /* extern "C" */
