// SPDX-License-Identifier: GPL-2.0
/*
 * Changing the access rights of a range: the VMAs of the range are split
 * where the range cuts them, merged with their neighbours where the new
 * rights allow it, and their present page-table entries rewritten, all
 * under mmap_sem held for writing. Entries change under the lock of their
 * table; the TLB is flushed once per change if any entry changed.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/hugetlb.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <uapi/norva/personality.h>
#include <asm/cacheflush.h>
#include <asm/pgtable_kernel.h>
#include <asm/tlbflush.h>
#include "vma.h"

/* The rights that need a may-bit: VM_READ..VM_EXEC, each with its may-bit 4 places up. */
#define VM_RIGHTS (VM_READ | VM_WRITE | VM_EXEC)

static unsigned long change_pte_range(struct vm_area_struct *vma, pmd_t *pmd,
				      unsigned long addr, unsigned long end, pgprot_t newprot,
				      int dirty_accountable)
{
	struct mm_struct *mm = vma->vm_mm;
	unsigned long pages = 0;
	spinlock_t *ptl;
	pte_t *start_pte, *pte;

	start_pte = pte = pte_offset_map_lock(mm, pmd, addr, &ptl);
	do {
		pte_t oldpte = *pte;
		pte_t ptent;

		/*
		 * Non-present entries keep their meaning: without swap or
		 * page migration, only empty entries exist here.
		 */
		if (!pte_present(oldpte))
			continue;
		pte_clear(mm, addr, pte);
		ptent = pte_modify(oldpte, newprot);
		/* A page known dirty takes no write fault to be marked so again. */
		if (dirty_accountable && pte_dirty(ptent))
			ptent = pte_mkwrite(ptent);
		set_pte_at(mm, addr, pte, ptent);
		pages++;
	} while (pte++, addr += PAGE_SIZE, addr != end);
	pte_unmap_unlock(start_pte, ptl);
	return pages;
}

static unsigned long change_pmd_range(struct vm_area_struct *vma, pud_t *pud,
				      unsigned long addr, unsigned long end, pgprot_t newprot,
				      int dirty_accountable)
{
	pmd_t *pmd = pmd_offset(pud, addr);
	unsigned long pages = 0, next;

	do {
		next = pmd_addr_end(addr, end);
		if (pmd_none(*pmd))
			continue;
		if (pmd_bad(*pmd)) {
			pmd_clear_bad(pmd);
			continue;
		}
		pages += change_pte_range(vma, pmd, addr, next, newprot, dirty_accountable);
		cond_resched();
	} while (pmd++, addr = next, addr != end);
	return pages;
}

extern "C" {

unsigned long change_protection(struct vm_area_struct *vma, unsigned long start,
				unsigned long end, pgprot_t newprot, int dirty_accountable,
				int prot_numa)
{
	struct mm_struct *mm = vma->vm_mm;
	unsigned long addr = start, next, pages = 0;
	pgd_t *pgd;

	if (is_vm_hugetlb_page(vma))
		return hugetlb_change_protection(vma, start, end, newprot);
	BUG_ON(addr >= end);
	flush_cache_range(vma, addr, end);
	atomic_inc(&mm->tlb_flush_pending);
	pgd = pgd_offset(mm, addr);
	do {
		next = pgd_addr_end(addr, end);
		if (pgd_none(*pgd))
			continue;
		if (pud_bad(*pgd)) {
			pud_clear_bad(pgd);
			continue;
		}
		pages += change_pmd_range(vma, pgd, addr, next, newprot, dirty_accountable);
	} while (pgd++, addr = next, addr != end);
	if (pages)
		flush_tlb_range(vma, start, end);
	atomic_dec(&mm->tlb_flush_pending);
	return pages;
}

int mprotect_fixup(struct vm_area_struct *vma, struct vm_area_struct **pprev,
		   unsigned long start, unsigned long end, unsigned long newflags)
{
	struct mm_struct *mm = vma->vm_mm;
	unsigned long oldflags = vma->vm_flags;
	long nrpages = (long)((end - start) >> PAGE_SHIFT);
	unsigned long charged = 0;
	pgoff_t pgoff;
	int dirty_accountable, error;

	if (newflags == oldflags) {
		*pprev = vma;
		return 0;
	}
	if (newflags & VM_WRITE) {
		/* The range becomes data: the data limit must admit it. */
		if (!may_expand_vm(mm, newflags, (unsigned long)nrpages) &&
		    may_expand_vm(mm, oldflags, (unsigned long)nrpages))
			return -ENOMEM;
		/* Private memory written for the first time is charged once. */
		if (!(oldflags & (VM_ACCOUNT | VM_WRITE | VM_HUGETLB | VM_SHARED | VM_NORESERVE))) {
			charged = (unsigned long)nrpages;
			if (security_vm_enough_memory_mm(mm, (long)charged))
				return -ENOMEM;
			newflags |= VM_ACCOUNT;
		}
	}

	pgoff = vma->vm_pgoff + ((start - vma->vm_start) >> PAGE_SHIFT);
	*pprev = vma_merge(mm, *pprev, start, end, newflags, vma->anon_vma, vma->vm_file, pgoff,
			   NULL, vma->vm_userfaultfd_ctx);
	if (*pprev) {
		vma = *pprev;
		goto success;
	}
	*pprev = vma;
	if (start != vma->vm_start) {
		error = split_vma(mm, vma, start, 1);
		if (error)
			goto fail;
	}
	if (end != vma->vm_end) {
		error = split_vma(mm, vma, end, 0);
		if (error)
			goto fail;
	}

success:
	vma->vm_flags = newflags;
	dirty_accountable = vma_wants_writenotify(vma, vma->vm_page_prot);
	vma_set_page_prot(vma);
	change_protection(vma, start, end, vma->vm_page_prot, dirty_accountable, 0);
	/* A locked read-only private range made writable copies its pages now, not at a fault. */
	if ((oldflags & (VM_WRITE | VM_SHARED | VM_LOCKED)) == VM_LOCKED && (newflags & VM_WRITE))
		populate_vma_page_range(vma, start, end, NULL);
	vm_stat_account(mm, oldflags, -nrpages);
	vm_stat_account(mm, newflags, nrpages);
	return 0;

fail:
	vm_unacct_memory((long)charged);
	return error;
}

long sys_mprotect(unsigned long start, size_t len, unsigned long prot)
{
	struct mm_struct *mm = current->mm;
	const unsigned long grows = prot & (PROT_GROWSDOWN | PROT_GROWSUP);
	const bool rier = (current->personality & READ_IMPLIES_EXEC) && (prot & PROT_READ);
	unsigned long nstart, end, tmp, reqprot;
	struct vm_area_struct *vma, *prev;
	long error;

	prot &= ~(PROT_GROWSDOWN | PROT_GROWSUP);
	if (grows == (PROT_GROWSDOWN | PROT_GROWSUP))
		return -EINVAL;
	if (offset_in_page(start))
		return -EINVAL;
	if (!len)
		return 0;
	len = PAGE_ALIGN(len);
	end = start + len;
	if (end <= start)
		return -ENOMEM;
	if (prot & ~(PROT_READ | PROT_WRITE | PROT_EXEC | PROT_SEM))
		return -EINVAL;
	reqprot = prot;

	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	error = -ENOMEM;
	vma = find_vma(mm, start);
	if (!vma)
		goto out;
	prev = vma->vm_prev;
	if (grows & PROT_GROWSDOWN) {
		if (vma->vm_start >= end)
			goto out;
		start = vma->vm_start;
		error = -EINVAL;
		if (!(vma->vm_flags & VM_GROWSDOWN))
			goto out;
	} else {
		if (vma->vm_start > start)
			goto out;
		/* No stack grows up on this machine. */
		if (grows & PROT_GROWSUP) {
			error = -EINVAL;
			goto out;
		}
	}
	if (start > vma->vm_start)
		prev = vma;

	for (nstart = start;;) {
		unsigned long newflags;

		if (rier && (vma->vm_flags & VM_MAYEXEC))
			prot |= PROT_EXEC;
		newflags = calc_vm_prot_bits(prot) | (vma->vm_flags & ~VM_RIGHTS);
		/* Each right needs its may-bit. */
		if ((newflags & ~(newflags >> 4)) & VM_RIGHTS) {
			error = -EACCES;
			goto out;
		}
		error = security_file_mprotect(vma, reqprot, prot);
		if (error)
			goto out;
		tmp = vma->vm_end < end ? vma->vm_end : end;
		error = mprotect_fixup(vma, &prev, nstart, tmp, newflags);
		if (error)
			goto out;
		nstart = tmp < prev->vm_end ? prev->vm_end : tmp;
		if (nstart >= end)
			goto out;
		vma = prev->vm_next;
		if (!vma || vma->vm_start != nstart) {
			/* A hole: what came before it keeps its new rights. */
			error = -ENOMEM;
			goto out;
		}
		prot = reqprot;
	}
out:
	up_write(&mm->mmap_sem);
	return error;
}

} /* extern "C" */
