// SPDX-License-Identifier: GPL-2.0
/*
 * The final placement of the new program's stack: the argument pages,
 * built below the top of user space, get their final protection, move
 * down to the loader's stack top (taking their page-table entries along),
 * and the mapping is enlarged beyond them.
 */
#include <norva/binfmts.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/mm.h>
#include <norva/mmu_gather.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <uapi/norva/personality.h>
#include <asm/pgtable.h>
#include <asm/tlbflush.h>
#include "exec_internal.h"

/* The stack grows this much beyond the arguments at once (32 pages). */
#define STACK_EXPAND (32 * PAGE_SIZE)

namespace {

/* The page-table entry of addr, NULL when none is there. */
pmd_t *find_pmd(struct mm_struct *mm, unsigned long addr)
{
	pgd_t *pgd = pgd_offset(mm, addr);
	pmd_t *pmd;

	if (pgd_none(*pgd))
		return NULL;
	pmd = pmd_offset(pud_offset(pgd, addr), addr);
	if (pmd_none(*pmd) || pmd_bad(*pmd))
		return NULL;
	return pmd;
}

/* The second-level entry of addr with its last-level table, allocated when missing. */
pmd_t *alloc_pmd(struct mm_struct *mm, unsigned long addr)
{
	pmd_t *pmd = pmd_alloc(mm, pud_offset(pgd_offset(mm, addr), addr), addr);

	if (!pmd || pte_alloc(mm, pmd, addr))
		return NULL;
	return pmd;
}

/*
 * Moves the entries of [old_addr, old_addr + len) to new_addr, lowest page
 * first (new_addr is below old_addr); the bytes moved.
 */
unsigned long move_arg_ptes(struct vm_area_struct *vma, unsigned long old_addr,
			    unsigned long new_addr, unsigned long len)
{
	struct mm_struct *mm = vma->vm_mm;
	unsigned long done;

	for (done = 0; done < len; done += PAGE_SIZE) {
		unsigned long from = old_addr + done, to = new_addr + done;
		pmd_t *old_pmd = find_pmd(mm, from), *new_pmd;
		spinlock_t *ptl;
		pte_t *ptep, pte;

		if (!old_pmd)
			continue;
		new_pmd = alloc_pmd(mm, to);
		if (!new_pmd)
			break;
		ptep = pte_offset_map_lock(mm, old_pmd, from, &ptl);
		pte = *ptep;
		if (!pte_none(pte))
			pte_clear(mm, from, ptep);
		pte_unmap_unlock(ptep, ptl);
		if (pte_none(pte))
			continue;
		ptep = pte_offset_map_lock(mm, new_pmd, to, &ptl);
		set_pte_at(mm, to, ptep, pte);
		pte_unmap_unlock(ptep, ptl);
	}
	flush_tlb_range(vma, old_addr, old_addr + len);
	return done;
}

/*
 * Gives the whole stack mapping new flags, its present pages the matching
 * protection (the mapping is the stack alone, so nothing splits).
 */
void stack_set_flags(struct vm_area_struct *vma, unsigned long newflags)
{
	struct mm_struct *mm = vma->vm_mm;
	unsigned long oldflags = vma->vm_flags, addr;
	long npages = (long)vma_pages(vma);

	if (newflags == oldflags)
		return;
	vm_stat_account(mm, oldflags, -npages);
	vma->vm_flags = newflags;
	vma_set_page_prot(vma);
	vm_stat_account(mm, newflags, npages);

	for (addr = vma->vm_start; addr < vma->vm_end; addr += PAGE_SIZE) {
		pmd_t *pmd = find_pmd(mm, addr);
		spinlock_t *ptl;
		pte_t *ptep;

		if (!pmd)
			continue;
		ptep = pte_offset_map_lock(mm, pmd, addr, &ptl);
		if (!pte_none(*ptep))
			set_pte_at(mm, addr, ptep, pte_modify(*ptep, vma->vm_page_prot));
		pte_unmap_unlock(ptep, ptl);
	}
	flush_tlb_range(vma, vma->vm_start, vma->vm_end);
}

/* Moves the stack mapping down by shift bytes, its pages with it. */
int shift_arg_pages(struct vm_area_struct *vma, unsigned long shift)
{
	struct mm_struct *mm = vma->vm_mm;
	unsigned long old_start = vma->vm_start;
	unsigned long old_end = vma->vm_end;
	unsigned long length = old_end - old_start;
	unsigned long new_start = old_start - shift;
	unsigned long new_end = old_end - shift;
	struct mmu_gather tlb;

	BUG_ON(new_start > new_end);

	/* Must be the stack, found again from below the new range. */
	if (vma != find_vma(mm, new_start))
		return -EFAULT;

	/* Cover both ranges; the page offset stays, so the pages keep their index. */
	if (__vma_adjust(vma, new_start, old_end, vma->vm_pgoff, NULL, NULL))
		return -ENOMEM;

	if (length != move_arg_ptes(vma, old_start, new_start, length))
		return -ENOMEM;

	tlb_gather_mmu(&tlb, mm, old_start, old_end);
	if (new_end > old_start)
		free_pgd_range(&tlb, new_end, old_end, new_end,
			       vma->vm_next ? vma->vm_next->vm_start : USER_PGTABLES_CEILING);
	else
		free_pgd_range(&tlb, old_start, old_end, new_end,
			       vma->vm_next ? vma->vm_next->vm_start : USER_PGTABLES_CEILING);
	tlb_finish_mmu(&tlb, old_start, old_end);

	__vma_adjust(vma, new_start, new_end, vma->vm_pgoff, NULL, NULL);
	return 0;
}

} /* namespace */

extern "C" int setup_arg_pages(struct norva_binprm *bprm, unsigned long stack_top,
			       int executable_stack)
{
	unsigned long ret;
	unsigned long stack_shift;
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma = bprm->vma;
	unsigned long vm_flags;
	unsigned long stack_base, stack_size, stack_expand, rlim_stack;

	stack_top = PAGE_ALIGN(stack_top);
	if (unlikely(stack_top < mmap_min_addr) ||
	    unlikely(vma->vm_end - vma->vm_start >= stack_top - mmap_min_addr))
		return -ENOMEM;

	stack_shift = vma->vm_end - stack_top;
	bprm->p -= stack_shift;
	mm->arg_start = bprm->p;
	if (bprm->loader)
		bprm->loader -= stack_shift;
	bprm->exec -= stack_shift;

	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;

	vm_flags = VM_STACK_FLAGS;
	if (current->personality & READ_IMPLIES_EXEC)
		vm_flags |= VM_EXEC;
	if (executable_stack == EXSTACK_ENABLE_X)
		vm_flags |= VM_EXEC;
	else if (executable_stack == EXSTACK_DISABLE_X)
		vm_flags &= ~VM_EXEC;
	vm_flags |= mm->def_flags;
	vm_flags |= VM_STACK_INCOMPLETE_SETUP;
	stack_set_flags(vma, vm_flags);

	if (stack_shift) {
		ret = (unsigned long)shift_arg_pages(vma, stack_shift);
		if (ret)
			goto out_unlock;
	}

	vma->vm_flags &= ~VM_STACK_INCOMPLETE_SETUP;

	/* The stack grows by STACK_EXPAND now, or to the stack limit if that is lower. */
	stack_expand = STACK_EXPAND;
	stack_size = vma->vm_end - vma->vm_start;
	rlim_stack = bprm->rlim_stack.rlim_cur & PAGE_MASK;
	if (stack_size + stack_expand > rlim_stack)
		stack_base = vma->vm_end - rlim_stack;
	else
		stack_base = vma->vm_start - stack_expand;
	mm->start_stack = bprm->p;
	ret = (unsigned long)expand_stack(vma, stack_base);
	if (ret)
		ret = (unsigned long)-EFAULT;

out_unlock:
	up_write(&mm->mmap_sem);
	return (int)ret;
}
