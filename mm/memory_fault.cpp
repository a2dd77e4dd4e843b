// SPDX-License-Identifier: GPL-2.0
/*
 * Resolving a fault on a user address inside a known mapping: walk the
 * three-level table (creating missing levels), then decide by the entry:
 * a new anonymous page or the zero page, a page from the mapping's fault
 * operation, a copy-on-write, or only the access and dirty bits (the
 * processor keeps neither for user entries: their first use faults).
 *
 * The caller holds mmap_sem for reading; every PTE change is made under
 * the table's split lock after re-checking the unlocked snapshot.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/hugetlb.h>
#include <norva/mm.h>
#include <norva/mmdebug.h>
#include <norva/pagemap.h>
#include <norva/printk.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/userfaultfd_k.h>
#include <norva/vmstat.h>
#include <asm/pgalloc.h>
#include <asm/pgtable_kernel.h>
#include <asm/tlbflush.h>
#include "fault_internal.h"
#include "vma.h"

unsigned long zero_pfn;
EXPORT_SYMBOL(zero_pfn);
unsigned long fault_around_bytes = 65536;
int randomize_va_space = 2;

static int __init init_zero_pfn(void)
{
	zero_pfn = page_to_pfn(empty_zero_page);
	return 0;
}
early_initcall(init_zero_pfn);

static bool is_zero_pfn(unsigned long pfn)
{
	return pfn == zero_pfn;
}

extern "C" {

void sync_mm_rss(struct mm_struct *mm)
{
	struct task_struct *task = current;

	for (int i = 0; i < NR_MM_COUNTERS; i++) {
		if (task->rss_stat.count[i]) {
			add_mm_counter(mm, i, task->rss_stat.count[i]);
			task->rss_stat.count[i] = 0;
		}
	}
	task->rss_stat.events = 0;
}

/* At most 60 reports a minute; the first after a quiet spell says how many were held back. */
void print_bad_pte(struct vm_area_struct *vma, unsigned long addr, pte_t pte, struct page *page)
{
	static unsigned long resume, nr_shown, nr_unshown;
	pgd_t *pgd = pgd_offset(vma->vm_mm, addr);
	pmd_t *pmd = pmd_offset(pgd, addr);

	if (nr_shown == 60) {
		if (time_before(jiffies, resume)) {
			nr_unshown++;
			return;
		}
		if (nr_unshown) {
			pr_alert("BUG: Bad page map: %lu messages suppressed\n", nr_unshown);
			nr_unshown = 0;
		}
		nr_shown = 0;
	}
	if (nr_shown++ == 0)
		resume = jiffies + 60 * HZ;

	pr_alert("BUG: Bad page map in process %s  pte:%08llx pmd:%08llx\n", current->comm,
		 (unsigned long long)pte_val(pte), (unsigned long long)pmd_val(*pmd));
	if (page)
		dump_page(page, "bad pte");
	pr_alert("addr:%p vm_flags:%08lx anon_vma:%p mapping:%p index:%lx\n", (void *)addr,
		 vma->vm_flags, vma->anon_vma, vma->vm_file ? vma_file_mapping(vma) : NULL,
		 ((addr - vma->vm_start) >> PAGE_SHIFT) + vma->vm_pgoff);
	pr_alert("file:%pD fault:%pf\n", vma->vm_file,
		 vma->vm_ops ? (void *)vma->vm_ops->fault : NULL);
	dump_stack();
	add_taint(TAINT_BAD_PAGE, LOCKDEP_NOW_UNRELIABLE);
}

struct page *_vm_normal_page(struct vm_area_struct *vma, unsigned long addr, pte_t pte,
			     bool with_public_device)
{
	unsigned long pfn = pte_pfn(pte);

	if (likely(!pte_special(pte))) {
		if (unlikely(pfn > highest_memmap_pfn)) {
			print_bad_pte(vma, addr, pte, NULL);
			return NULL;
		}
		return pfn_to_page(pfn);
	}
	if (vma->vm_ops && vma->vm_ops->find_special_page)
		return vma->vm_ops->find_special_page(vma, addr);
	if (vma->vm_flags & (VM_PFNMAP | VM_MIXEDMAP))
		return NULL;
	if (is_zero_pfn(pfn))
		return NULL;
	print_bad_pte(vma, addr, pte, NULL);
	return NULL;
}

} /* extern "C" */

/* 1 when the PMD entry is no table pointer (empty or huge); a malformed one is cleared. */
static int pmd_devmap_trans_unstable(pmd_t *pmd)
{
	pmd_t pmdval = READ_ONCE(*pmd);

	if (pmd_none(pmdval) || !pmd_table(pmdval)) {
		if (!pmd_none(pmdval) && pmd_bad(pmdval))
			pmd_clear_bad(pmd);
		return 1;
	}
	return 0;
}

/* Installs the preallocated table when the PMD entry is still empty. */
static void pte_install_prealloc(struct vm_fault *vmf)
{
	struct mm_struct *mm = vmf->vma->vm_mm;

	spin_lock(&mm->page_table_lock);
	if (likely(pmd_none(*vmf->pmd))) {
		atomic_long_add(PAGE_SIZE, &mm->pgtables_bytes);
		pmd_populate_table(mm, vmf->pmd, vmf->prealloc_pte);
		vmf->prealloc_pte = NULL;
	}
	spin_unlock(&mm->page_table_lock);
}

static vm_fault_t pte_alloc_one_map(struct vm_fault *vmf)
{
	struct vm_area_struct *vma = vmf->vma;

	if (!pmd_none(*vmf->pmd))
		goto map_pte;
	if (vmf->prealloc_pte)
		pte_install_prealloc(vmf);
	else if (unlikely(pte_alloc(vma->vm_mm, vmf->pmd, vmf->address)))
		return VM_FAULT_OOM;
map_pte:
	if (pmd_devmap_trans_unstable(vmf->pmd))
		return VM_FAULT_NOPAGE;
	vmf->pte = pte_offset_map_lock(vma->vm_mm, vmf->pmd, vmf->address, &vmf->ptl);
	return 0;
}

extern "C" {

vm_fault_t alloc_set_pte(struct vm_fault *vmf, struct mem_cgroup *memcg, struct page *page)
{
	struct vm_area_struct *vma = vmf->vma;
	bool write = vmf->flags & FAULT_FLAG_WRITE;
	pte_t entry;

	if (!vmf->pte) {
		vm_fault_t ret = pte_alloc_one_map(vmf);

		if (ret)
			return ret;
	}
	/* Someone else filled it meanwhile. */
	if (unlikely(!pte_none(*vmf->pte)))
		return VM_FAULT_NOPAGE;

	entry = mk_pte(page, vma->vm_page_prot);
	if (write) {
		entry = pte_mkdirty(entry);
		if (vma->vm_flags & VM_WRITE)
			entry = pte_mkwrite(entry);
	}
	if (write && !(vma->vm_flags & VM_SHARED)) {
		/* A private copy. */
		inc_mm_counter_fast(vma->vm_mm, MM_ANONPAGES);
		page_add_new_anon_rmap(page, vma, vmf->address, false);
		if ((vma->vm_flags & (VM_LOCKED | VM_SPECIAL)) == VM_LOCKED)
			mlock_new_page(page);
	} else {
		inc_mm_counter_fast(vma->vm_mm, mm_counter_file(page));
		page_add_file_rmap(page, false);
	}
	set_pte_at(vma->vm_mm, vmf->address, vmf->pte, entry);
	return 0;
}

vm_fault_t finish_fault(struct vm_fault *vmf)
{
	struct page *page;
	vm_fault_t ret = 0;

	if ((vmf->flags & FAULT_FLAG_WRITE) && !(vmf->vma->vm_flags & VM_SHARED))
		page = vmf->cow_page;
	else
		page = vmf->page;
	if (!(vmf->vma->vm_flags & VM_SHARED) &&
	    test_bit(MMF_UNSTABLE, &vmf->vma->vm_mm->flags))
		ret = VM_FAULT_SIGBUS;
	if (!ret)
		ret = alloc_set_pte(vmf, vmf->memcg, page);
	if (vmf->pte)
		pte_unmap_unlock(vmf->pte, vmf->ptl);
	return ret;
}

} /* extern "C" */

/* The mapping's fault operation, with a table preallocated and the page locked. */
static vm_fault_t __do_fault(struct vm_fault *vmf)
{
	struct vm_area_struct *vma = vmf->vma;
	vm_fault_t ret;

	if (pmd_none(*vmf->pmd) && !vmf->prealloc_pte) {
		vmf->prealloc_pte = pte_alloc_one(vma->vm_mm, vmf->address);
		if (!vmf->prealloc_pte)
			return VM_FAULT_OOM;
		smp_wmb();
	}
	ret = vma->vm_ops->fault(vmf);
	if (unlikely(ret & (VM_FAULT_ERROR | VM_FAULT_NOPAGE | VM_FAULT_RETRY | VM_FAULT_DONE_COW)))
		return ret;
	if (unlikely(!(ret & VM_FAULT_LOCKED)))
		lock_page(vmf->page);
	return ret;
}

/*
 * Maps the already present neighbours of a read fault (up to
 * fault_around_bytes, inside the mapping and the one PTE table).
 */
static vm_fault_t do_fault_around(struct vm_fault *vmf)
{
	unsigned long address = vmf->address, nr_pages, mask;
	pgoff_t start_pgoff = vmf->pgoff, end_pgoff;
	vm_fault_t ret = 0;
	long off;

	nr_pages = READ_ONCE(fault_around_bytes) >> PAGE_SHIFT;
	mask = ~(nr_pages * PAGE_SIZE - 1) & PAGE_MASK;
	vmf->address = (address & mask) > vmf->vma->vm_start ? address & mask : vmf->vma->vm_start;
	off = (long)(((address - vmf->address) >> PAGE_SHIFT) & (PTRS_PER_PTE - 1));
	start_pgoff -= (unsigned long)off;

	end_pgoff = start_pgoff - ((vmf->address >> PAGE_SHIFT) & (PTRS_PER_PTE - 1)) +
		    PTRS_PER_PTE - 1;
	if (end_pgoff > vma_pages(vmf->vma) + vmf->vma->vm_pgoff - 1)
		end_pgoff = vma_pages(vmf->vma) + vmf->vma->vm_pgoff - 1;
	if (end_pgoff > start_pgoff + nr_pages - 1)
		end_pgoff = start_pgoff + nr_pages - 1;

	if (pmd_none(*vmf->pmd)) {
		vmf->prealloc_pte = pte_alloc_one(vmf->vma->vm_mm, vmf->address);
		if (!vmf->prealloc_pte)
			goto out;
		smp_wmb();
	}
	vmf->vma->vm_ops->map_pages(vmf, start_pgoff, end_pgoff);

	/* A huge page was mapped. */
	if (!pmd_none(*vmf->pmd) && !pmd_table(*vmf->pmd)) {
		ret = VM_FAULT_NOPAGE;
		goto out;
	}
	if (!vmf->pte)
		goto out;
	/* Step back to the faulting page's entry. */
	vmf->pte -= (vmf->address >> PAGE_SHIFT) - (address >> PAGE_SHIFT);
	if (!pte_none(*vmf->pte))
		ret = VM_FAULT_NOPAGE;
	pte_unmap_unlock(vmf->pte, vmf->ptl);
out:
	vmf->address = address;
	vmf->pte = NULL;
	return ret;
}

static vm_fault_t do_read_fault(struct vm_fault *vmf)
{
	struct vm_area_struct *vma = vmf->vma;
	vm_fault_t ret = 0;

	if (vma->vm_ops->map_pages && fault_around_bytes >> PAGE_SHIFT > 1) {
		ret = do_fault_around(vmf);
		if (ret)
			return ret;
	}
	ret = __do_fault(vmf);
	if (unlikely(ret & (VM_FAULT_ERROR | VM_FAULT_NOPAGE | VM_FAULT_RETRY)))
		return ret;
	ret |= finish_fault(vmf);
	unlock_page(vmf->page);
	if (unlikely(ret & (VM_FAULT_ERROR | VM_FAULT_NOPAGE | VM_FAULT_RETRY)))
		put_page(vmf->page);
	return ret;
}

static vm_fault_t do_cow_fault(struct vm_fault *vmf)
{
	struct vm_area_struct *vma = vmf->vma;
	vm_fault_t ret;

	if (unlikely(anon_vma_prepare(vma)))
		return VM_FAULT_OOM;
	vmf->cow_page = alloc_page(GFP_HIGHUSER_MOVABLE);
	if (!vmf->cow_page)
		return VM_FAULT_OOM;

	ret = __do_fault(vmf);
	if (unlikely(ret & (VM_FAULT_ERROR | VM_FAULT_NOPAGE | VM_FAULT_RETRY)))
		goto uncharge_out;
	if (ret & VM_FAULT_DONE_COW)
		return ret;

	copy_user_highpage(vmf->cow_page, vmf->page, vmf->address, vma);
	SetPageUptodate(vmf->cow_page);
	ret |= finish_fault(vmf);
	unlock_page(vmf->page);
	put_page(vmf->page);
	if (unlikely(ret & (VM_FAULT_ERROR | VM_FAULT_NOPAGE | VM_FAULT_RETRY)))
		goto uncharge_out;
	return ret;
uncharge_out:
	put_page(vmf->cow_page);
	return ret;
}

static vm_fault_t do_shared_fault(struct vm_fault *vmf)
{
	struct vm_area_struct *vma = vmf->vma;
	vm_fault_t ret, tmp;

	ret = __do_fault(vmf);
	if (unlikely(ret & (VM_FAULT_ERROR | VM_FAULT_NOPAGE | VM_FAULT_RETRY)))
		return ret;
	/* The mapping is told before the page becomes writable. */
	if (vma->vm_ops->page_mkwrite) {
		unlock_page(vmf->page);
		tmp = do_page_mkwrite(vmf);
		if (unlikely(!tmp || (tmp & (VM_FAULT_ERROR | VM_FAULT_NOPAGE)))) {
			put_page(vmf->page);
			return tmp;
		}
	}
	ret |= finish_fault(vmf);
	if (unlikely(ret & (VM_FAULT_ERROR | VM_FAULT_NOPAGE | VM_FAULT_RETRY))) {
		unlock_page(vmf->page);
		put_page(vmf->page);
		return ret;
	}
	fault_dirty_shared_page(vma, vmf->page);
	return ret;
}

/* A missing entry of a mapping with operations. */
static vm_fault_t do_fault(struct vm_fault *vmf)
{
	struct vm_area_struct *vma = vmf->vma;
	vm_fault_t ret;

	if (!vma->vm_ops->fault) {
		if (unlikely(!pmd_present(*vmf->pmd))) {
			ret = VM_FAULT_SIGBUS;
		} else {
			vmf->pte = pte_offset_map_lock(vma->vm_mm, vmf->pmd, vmf->address, &vmf->ptl);
			ret = pte_none(*vmf->pte) ? VM_FAULT_SIGBUS : VM_FAULT_NOPAGE;
			pte_unmap_unlock(vmf->pte, vmf->ptl);
		}
	} else if (!(vmf->flags & FAULT_FLAG_WRITE)) {
		ret = do_read_fault(vmf);
	} else if (!(vma->vm_flags & VM_SHARED)) {
		ret = do_cow_fault(vmf);
	} else {
		ret = do_shared_fault(vmf);
	}
	if (vmf->prealloc_pte) {
		pte_free(vma->vm_mm, vmf->prealloc_pte);
		vmf->prealloc_pte = NULL;
	}
	return ret;
}

/* A missing entry of an anonymous mapping: the zero page for a read, a cleared page for a write. */
static vm_fault_t do_anonymous_page(struct vm_fault *vmf)
{
	struct vm_area_struct *vma = vmf->vma;
	struct page *page;
	vm_fault_t ret = 0;
	pte_t entry;

	if (vma->vm_flags & VM_SHARED)
		return VM_FAULT_SIGBUS;
	if (pte_alloc(vma->vm_mm, vmf->pmd, vmf->address))
		return VM_FAULT_OOM;
	if (unlikely(pmd_devmap_trans_unstable(vmf->pmd)))
		return 0;

	if (!(vmf->flags & FAULT_FLAG_WRITE)) {
		entry = pte_mkspecial(pfn_pte(zero_pfn, vma->vm_page_prot));
		vmf->pte = pte_offset_map_lock(vma->vm_mm, vmf->pmd, vmf->address, &vmf->ptl);
		if (!pte_none(*vmf->pte))
			goto unlock;
		if (test_bit(MMF_UNSTABLE, &vma->vm_mm->flags)) {
			ret = VM_FAULT_SIGBUS;
			goto unlock;
		}
		if (userfaultfd_missing(vma)) {
			pte_unmap_unlock(vmf->pte, vmf->ptl);
			return handle_userfault(vmf, VM_UFFD_MISSING);
		}
		goto setpte;
	}

	if (unlikely(anon_vma_prepare(vma)))
		return VM_FAULT_OOM;
	page = alloc_page(GFP_HIGHUSER_MOVABLE);
	if (!page)
		return VM_FAULT_OOM;
	clear_user_highpage(page, vmf->address);
	/* The zeroes are visible before the entry that maps them. */
	smp_wmb();
	SetPageUptodate(page);
	entry = mk_pte(page, vma->vm_page_prot);
	if (vma->vm_flags & VM_WRITE)
		entry = pte_mkwrite(pte_mkdirty(entry));

	vmf->pte = pte_offset_map_lock(vma->vm_mm, vmf->pmd, vmf->address, &vmf->ptl);
	if (!pte_none(*vmf->pte) || test_bit(MMF_UNSTABLE, &vma->vm_mm->flags)) {
		if (pte_none(*vmf->pte))
			ret = VM_FAULT_SIGBUS;
		put_page(page);
		goto unlock;
	}
	if (userfaultfd_missing(vma)) {
		pte_unmap_unlock(vmf->pte, vmf->ptl);
		put_page(page);
		return handle_userfault(vmf, VM_UFFD_MISSING);
	}
	inc_mm_counter_fast(vma->vm_mm, MM_ANONPAGES);
	page_add_new_anon_rmap(page, vma, vmf->address, false);
	if ((vma->vm_flags & (VM_LOCKED | VM_SPECIAL)) == VM_LOCKED)
		mlock_new_page(page);
setpte:
	set_pte_at(vma->vm_mm, vmf->address, vmf->pte, entry);
unlock:
	pte_unmap_unlock(vmf->pte, vmf->ptl);
	return ret;
}

static vm_fault_t handle_pte_fault(struct vm_fault *vmf)
{
	pte_t entry;

	if (unlikely(pmd_none(*vmf->pmd))) {
		vmf->pte = NULL;
	} else {
		if (pmd_devmap_trans_unstable(vmf->pmd))
			return 0;
		vmf->pte = pte_offset_map(vmf->pmd, vmf->address);
		vmf->orig_pte = *vmf->pte;
		barrier();
		if (pte_none(vmf->orig_pte)) {
			pte_unmap(vmf->pte);
			vmf->pte = NULL;
		}
	}

	if (!vmf->pte)
		return vma_is_anonymous(vmf->vma) ? do_anonymous_page(vmf) : do_fault(vmf);
	if (!pte_present(vmf->orig_pte))
		return do_swap_page(vmf);

	vmf->ptl = pte_lockptr(vmf->vma->vm_mm, vmf->pmd);
	pte_lock(vmf->ptl);
	entry = vmf->orig_pte;
	if (unlikely(!pte_same(*vmf->pte, entry)))
		goto unlock;
	if (vmf->flags & FAULT_FLAG_WRITE) {
		if (!pte_write(entry))
			return do_wp_page(vmf);
		entry = pte_mkdirty(entry);
	}
	entry = pte_mkyoung(entry);
	if (!ptep_set_access_flags(vmf->vma, vmf->address, vmf->pte, entry,
				   vmf->flags & FAULT_FLAG_WRITE)) {
		/* A stale entry in another CPU's TLB faulted: drop it. */
		if (vmf->flags & FAULT_FLAG_WRITE)
			flush_tlb_page(vmf->vma, vmf->address);
	}
unlock:
	pte_unmap_unlock(vmf->pte, vmf->ptl);
	return 0;
}

/* Builds the request and walks to the PTE level, creating the PMD table. */
static vm_fault_t __handle_mm_fault(struct vm_area_struct *vma, unsigned long address,
				    unsigned int flags)
{
	struct mm_struct *mm = vma->vm_mm;
	struct vm_fault vmf = {};
	pgd_t *pgd;

	vmf.vma = vma;
	vmf.address = address & PAGE_MASK;
	vmf.real_address = address;
	vmf.flags = flags;
	vmf.pgoff = ((address - vma->vm_start) >> PAGE_SHIFT) + vma->vm_pgoff;
	vmf.gfp_mask = GFP_KERNEL;

	pgd = pgd_offset(mm, address);
	vmf.pud = pud_offset(pgd, address);
	vmf.pmd = pmd_alloc(mm, vmf.pud, address);
	if (!vmf.pmd)
		return VM_FAULT_OOM;
	if (!pmd_none(*vmf.pmd)) {
		pmd_t orig_pmd = READ_ONCE(*vmf.pmd);

		/* A swap-format or huge entry: no huge pages exist in this system. */
		if (!(orig_pmd & L_PMD_SECT_VALID) || !pmd_table(orig_pmd))
			return 0;
	}
	return handle_pte_fault(&vmf);
}

extern "C" vm_fault_t handle_mm_fault(struct vm_area_struct *vma, unsigned long address,
				      unsigned int flags)
{
	struct task_struct *task = current;
	vm_fault_t ret;

	__set_current_state(ST_RUN);
	count_vm_event(PGFAULT);
	if (task->rss_stat.events++ > 64 && task->mm)
		sync_mm_rss(task->mm);

	if (flags & FAULT_FLAG_USER) {
		WARN_ON_ONCE(task->in_user_fault);
		task->in_user_fault = 1;
	}
	if (unlikely(is_vm_hugetlb_page(vma)))
		ret = hugetlb_fault(vma->vm_mm, vma, address, flags);
	else
		ret = __handle_mm_fault(vma, address, flags);
	if (flags & FAULT_FLAG_USER) {
		WARN_ON_ONCE(!task->in_user_fault);
		task->in_user_fault = 0;
	}
	return ret;
}
EXPORT_SYMBOL_GPL(handle_mm_fault);
