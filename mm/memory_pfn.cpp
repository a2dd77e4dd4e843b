// SPDX-License-Identifier: GPL-2.0
/*
 * Page-table services for drivers and other subsystems: raw page frames
 * (device memory) mapped into a user mapping as special entries, single
 * pages or frames inserted from a fault handler, a callback applied to
 * every entry of a range, the entry or frame behind a user address, and
 * the name of the mapping behind an instruction address in crash reports.
 *
 * Raw frame entries are always special: _vm_normal_page never hands out a
 * page descriptor for them. Entries change under their table's lock.
 */
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/gfp.h>
#include <norva/mm.h>
#include <norva/open.h>
#include <norva/pagemap.h>
#include <norva/printk.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/string.h>
#include <asm/cacheflush.h>
#include <asm/pgtable_kernel.h>
#include <asm/tlbflush.h>
#include "fault_internal.h"

extern "C" {

pte_t *__get_locked_pte(struct mm_struct *mm, unsigned long addr, spinlock_t **ptl)
{
	pmd_t *pmd = pmd_alloc(mm, pgd_offset(mm, addr), addr);

	if (!pmd || pte_alloc(mm, pmd, addr))
		return NULL;
	return pte_offset_map_lock(mm, pmd, addr, ptl);
}

} /* extern "C" */

/* Sets the entries of [addr, end) under one table to consecutive frames from pfn. */
static int remap_pte_range(struct mm_struct *mm, pmd_t *pmd, unsigned long addr,
			   unsigned long end, unsigned long pfn, pgprot_t prot)
{
	spinlock_t *ptl;
	pte_t *pte, *start;

	if (pte_alloc(mm, pmd, addr))
		return -ENOMEM;
	start = pte = pte_offset_map_lock(mm, pmd, addr, &ptl);
	do {
		BUG_ON(!pte_none(*pte));
		set_pte_at(mm, addr, pte, pte_mkspecial(pfn_pte(pfn, prot)));
		pfn++;
	} while (pte++, addr += PAGE_SIZE, addr != end);
	pte_unmap_unlock(start, ptl);
	return 0;
}

extern "C" {

int remap_pfn_range(struct vm_area_struct *vma, unsigned long addr, unsigned long pfn,
		    unsigned long size, pgprot_t prot)
{
	struct mm_struct *mm = vma->vm_mm;
	unsigned long end = addr + PAGE_ALIGN(size), next;
	int err = 0;

	/*
	 * A private writable mapping must be remapped whole: its vm_pgoff
	 * then names the first frame, which tells the frames mapped here from
	 * copy-on-write copies made later.
	 */
	if ((vma->vm_flags & (VM_SHARED | VM_MAYWRITE)) == VM_MAYWRITE) {
		if (addr != vma->vm_start || end != vma->vm_end)
			return -EINVAL;
		vma->vm_pgoff = pfn;
	}
	vma->vm_flags |= VM_IO | VM_PFNMAP | VM_DONTEXPAND | VM_DONTDUMP;
	BUG_ON(addr >= end);
	pfn -= addr >> PAGE_SHIFT;
	flush_cache_range(vma, addr, end);
	do {
		pmd_t *pmd = pmd_alloc(mm, pgd_offset(mm, addr), addr);

		next = pmd_addr_end(addr, end);
		if (!pmd) {
			err = -ENOMEM;
			break;
		}
		err = remap_pte_range(mm, pmd, addr, next, pfn + (addr >> PAGE_SHIFT), prot);
		if (err)
			break;
	} while (addr = next, addr != end);
	return err;
}
EXPORT_SYMBOL(remap_pfn_range);

int vm_iomap_memory(struct vm_area_struct *vma, phys_addr_t start, unsigned long len)
{
	unsigned long vm_len, pfn, pages;

	if (start + len < start)
		return -EINVAL;
	/* The mapping starts at the page that holds start. */
	len += start & ~PAGE_MASK;
	pfn = (unsigned long)(start >> PAGE_SHIFT);
	pages = (len + ~PAGE_MASK) >> PAGE_SHIFT;
	if (pfn + pages < pfn)
		return -EINVAL;
	if (vma->vm_pgoff > pages)
		return -EINVAL;
	pfn += vma->vm_pgoff;
	pages -= vma->vm_pgoff;
	vm_len = vma->vm_end - vma->vm_start;
	if (vm_len >> PAGE_SHIFT > pages)
		return -EINVAL;
	return remap_pfn_range(vma, vma->vm_start, pfn, vm_len, vma->vm_page_prot);
}
EXPORT_SYMBOL(vm_iomap_memory);

} /* extern "C" */

static int apply_to_pte_range(struct mm_struct *mm, pmd_t *pmd, unsigned long addr,
			      unsigned long end, pte_fn_t fn, void *data)
	__no_thread_safety_analysis /* user tables are locked, the kernel's are not */
{
	spinlock_t *ptl = NULL;
	pte_t *pte, *start;
	pgtable_t token;
	int err = 0;

	if (mm == &init_mm) {
		pte = pte_alloc_kernel(pmd, addr);
		if (!pte)
			return -ENOMEM;
	} else {
		if (pte_alloc(mm, pmd, addr))
			return -ENOMEM;
		pte = pte_offset_map_lock(mm, pmd, addr, &ptl);
	}
	start = pte;
	token = pmd_page(*pmd);
	do {
		err = fn(pte++, token, addr, data);
		if (err)
			break;
	} while (addr += PAGE_SIZE, addr != end);
	if (mm != &init_mm)
		pte_unmap_unlock(start, ptl);
	return err;
}

extern "C" {

int apply_to_page_range(struct mm_struct *mm, unsigned long addr, unsigned long size,
			pte_fn_t fn, void *data)
{
	unsigned long end = addr + size, next;
	int err = 0;

	if (WARN_ON(addr >= end))
		return -EINVAL;
	do {
		pmd_t *pmd;

		next = pmd_addr_end(addr, end);
		pmd = pmd_alloc(mm, pgd_offset(mm, addr), addr);
		if (!pmd)
			return -ENOMEM;
		err = apply_to_pte_range(mm, pmd, addr, next, fn, data);
		if (err)
			break;
	} while (addr = next, addr != end);
	return err;
}
EXPORT_SYMBOL_GPL(apply_to_page_range);

int vm_insert_page(struct vm_area_struct *vma, unsigned long addr, struct page *page)
{
	struct mm_struct *mm = vma->vm_mm;
	spinlock_t *ptl;
	pte_t *pte;

	if (addr < vma->vm_start || addr >= vma->vm_end)
		return -EFAULT;
	if (!page_count(page))
		return -EINVAL;
	if (!(vma->vm_flags & VM_MIXEDMAP)) {
		BUG_ON(vma->vm_flags & VM_PFNMAP);
		vma->vm_flags |= VM_MIXEDMAP;
	}
	if (PageAnon(page))
		return -EINVAL;
	__flush_dcache_page(page_mapping(page), page);
	pte = __get_locked_pte(mm, addr, &ptl);
	if (!pte)
		return -ENOMEM;
	if (!pte_none(*pte)) {
		pte_unmap_unlock(pte, ptl);
		return -EBUSY;
	}
	get_page(page);
	inc_mm_counter_fast(mm, mm_counter_file(page));
	page_add_file_rmap(page, false);
	set_pte_at(mm, addr, pte, mk_pte(page, vma->vm_page_prot));
	pte_unmap_unlock(pte, ptl);
	return 0;
}
EXPORT_SYMBOL(vm_insert_page);

} /* extern "C" */

/* The common step of the frame inserts; an occupied entry is never overwritten. */
static int insert_pfn(struct vm_area_struct *vma, unsigned long addr, unsigned long pfn,
		      pgprot_t prot, bool mkwrite)
{
	struct mm_struct *mm = vma->vm_mm;
	spinlock_t *ptl;
	pte_t *pte, entry;
	int ret = -EBUSY;

	pte = __get_locked_pte(mm, addr, &ptl);
	if (!pte)
		return -ENOMEM;
	if (!pte_none(*pte)) {
		if (mkwrite) {
			if (pte_pfn(*pte) != pfn) {
				/* A racing insert of another frame: only the zero page may be replaced so. */
				WARN_ON_ONCE(pte_pfn(*pte) != zero_pfn);
				goto out;
			}
			entry = pte_mkyoung(*pte);
			entry = pte_mkdirty(entry);
			if (vma->vm_flags & VM_WRITE)
				entry = pte_mkwrite(entry);
			ptep_set_access_flags(vma, addr, pte, entry, 1);
		}
		goto out;
	}
	entry = pte_mkspecial(pfn_pte(pfn, prot));
	if (mkwrite) {
		entry = pte_mkdirty(pte_mkyoung(entry));
		if (vma->vm_flags & VM_WRITE)
			entry = pte_mkwrite(entry);
	}
	set_pte_at(mm, addr, pte, entry);
	ret = 0;
out:
	pte_unmap_unlock(pte, ptl);
	return ret;
}

extern "C" {

int vm_insert_pfn_prot(struct vm_area_struct *vma, unsigned long addr, unsigned long pfn,
		       pgprot_t pgprot)
{
	/* Exactly one of the two kinds; no private writable raw mapping; no RAM in a mixed one. */
	BUG_ON(!(vma->vm_flags & (VM_PFNMAP | VM_MIXEDMAP)));
	BUG_ON((vma->vm_flags & (VM_PFNMAP | VM_MIXEDMAP)) == (VM_PFNMAP | VM_MIXEDMAP));
	BUG_ON((vma->vm_flags & VM_PFNMAP) &&
	       (vma->vm_flags & (VM_SHARED | VM_MAYWRITE)) == VM_MAYWRITE);
	BUG_ON((vma->vm_flags & VM_MIXEDMAP) && pfn_valid(pfn));
	if (addr < vma->vm_start || addr >= vma->vm_end)
		return -EFAULT;
	return insert_pfn(vma, addr, pfn, pgprot, false);
}
EXPORT_SYMBOL(vm_insert_pfn_prot);

int vm_insert_pfn(struct vm_area_struct *vma, unsigned long addr, unsigned long pfn)
{
	return vm_insert_pfn_prot(vma, addr, pfn, vma->vm_page_prot);
}
EXPORT_SYMBOL(vm_insert_pfn);

} /* extern "C" */

static int __vm_insert_mixed(struct vm_area_struct *vma, unsigned long addr, pfn_t pfn,
			     bool mkwrite)
{
	unsigned long frame = pfn_t_to_pfn(pfn);

	BUG_ON(!(vma->vm_flags & VM_MIXEDMAP) && !(pfn.val & PFN_SPECIAL) && frame != zero_pfn);
	if (addr < vma->vm_start || addr >= vma->vm_end)
		return -EFAULT;
	return insert_pfn(vma, addr, frame, vma->vm_page_prot, mkwrite);
}

extern "C" {

int vm_insert_mixed(struct vm_area_struct *vma, unsigned long addr, pfn_t pfn)
{
	return __vm_insert_mixed(vma, addr, pfn, false);
}
EXPORT_SYMBOL(vm_insert_mixed);

vm_fault_t vmf_insert_mixed_mkwrite(struct vm_area_struct *vma, unsigned long addr, pfn_t pfn)
{
	int err = __vm_insert_mixed(vma, addr, pfn, true);

	if (err == -ENOMEM)
		return VM_FAULT_OOM;
	if (err < 0 && err != -EBUSY)
		return VM_FAULT_SIGBUS;
	return VM_FAULT_NOPAGE;
}
EXPORT_SYMBOL(vmf_insert_mixed_mkwrite);

int follow_pte_pmd(struct mm_struct *mm, unsigned long address, unsigned long *start,
		   unsigned long *end, pte_t **ptepp, pmd_t **pmdpp, spinlock_t **ptlp)
	__no_thread_safety_analysis /* returns with the entry's lock held */
{
	pgd_t *pgd = pgd_offset(mm, address);
	pmd_t *pmd;
	pte_t *ptep;

	if (pgd_none(*pgd) || pud_bad(*pgd))
		return -EINVAL;
	pmd = pmd_offset(pgd, address);
	if (pmd_sect(*pmd)) {
		/* A 2 MiB block entry. */
		if (!pmdpp)
			return -EINVAL;
		if (start && end) {
			*start = address & PMD_MASK;
			*end = *start + PMD_SIZE;
		}
		*ptlp = pmd_lockptr(mm, pmd);
		spin_lock(*ptlp);
		if (pmd_sect(*pmd)) {
			*pmdpp = pmd;
			return 0;
		}
		spin_unlock(*ptlp);
	}
	if (pmd_none(*pmd) || !pmd_table(*pmd))
		return -EINVAL;
	if (start && end) {
		*start = address & PAGE_MASK;
		*end = *start + PAGE_SIZE;
	}
	ptep = pte_offset_map_lock(mm, pmd, address, ptlp);
	if (!pte_present(*ptep)) {
		pte_unmap_unlock(ptep, *ptlp);
		return -EINVAL;
	}
	*ptepp = ptep;
	return 0;
}
EXPORT_SYMBOL(follow_pte_pmd);

int follow_pfn(struct vm_area_struct *vma, unsigned long address, unsigned long *pfn)
{
	spinlock_t *ptl;
	pte_t *ptep;
	int ret;

	if (!(vma->vm_flags & (VM_IO | VM_PFNMAP)))
		return -EINVAL;
	ret = follow_pte_pmd(vma->vm_mm, address, NULL, NULL, &ptep, NULL, &ptl);
	if (ret)
		return ret;
	*pfn = pte_pfn(*ptep);
	pte_unmap_unlock(ptep, ptl);
	return 0;
}
EXPORT_SYMBOL(follow_pfn);

void print_vma_addr(const char *prefix, unsigned long ip)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma;

	/* It may run where sleeping is not allowed: never wait for the lock. */
	if (!mm || !down_read_trylock(&mm->mmap_sem))
		return;
	vma = find_vma(mm, ip);
	if (vma && vma->vm_file) {
		char *buf = (char *)__get_free_page(GFP_NOWAIT);

		if (buf) {
			char *p = file_path(vma->vm_file, buf, PAGE_SIZE);

			if (IS_ERR(p)) {
				p = (char *)"?";
			} else {
				char *slash = strrchr(p, '/');

				if (slash)
					p = slash + 1;
			}
			printk("%s%s[%lx+%lx]", prefix, p, vma->vm_start, vma->vm_end - vma->vm_start);
			free_page((unsigned long)buf);
		}
	}
	up_read(&mm->mmap_sem);
}

} /* extern "C" */
