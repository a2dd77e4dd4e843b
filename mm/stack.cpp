// SPDX-License-Identifier: GPL-2.0
/*
 * Growth of stacks downwards, for faults below a stack and for access on
 * behalf of another task. Growth runs with mmap_sem held only for reading:
 * the anon_vma root lock serialises growth of one stack, page_table_lock
 * the counter, gap and start updates of all stacks of one address space.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/mm.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <norva/spinlock.h>
#include <asm/switch_to.h>
#include "vma.h"

/* The limits a stack growing by grow pages to size bytes must stay within. */
static int acct_stack_growth(struct vm_area_struct *vma, unsigned long size, unsigned long grow)
{
	struct mm_struct *mm = vma->vm_mm;

	if (!may_expand_vm(mm, vma->vm_flags, grow))
		return -ENOMEM;
	if (size > rlimit(RLIMIT_STACK))
		return -ENOMEM;
	if (vma->vm_flags & VM_LOCKED) {
		unsigned long limit = rlimit(RLIMIT_MEMLOCK) >> PAGE_SHIFT;

		if (mm->locked_vm + grow > limit && !capable(CAP_IPC_LOCK))
			return -ENOMEM;
	}
	if (security_vm_enough_memory_mm(mm, (long)grow))
		return -ENOMEM;
	return 0;
}

extern "C" {

int expand_downwards(struct vm_area_struct *vma, unsigned long address)
{
	struct mm_struct *mm = vma->vm_mm;
	struct vm_area_struct *prev;
	int error = 0;

	address &= PAGE_MASK;
	if (address < mmap_min_addr)
		return -EPERM;
	/* Keep the guard gap to an accessible mapping below. */
	prev = vma->vm_prev;
	if (prev && !(prev->vm_flags & VM_GROWSDOWN) &&
	    (prev->vm_flags & (VM_WRITE | VM_READ | VM_EXEC))) {
		if (address - prev->vm_end < stack_guard_gap)
			return -ENOMEM;
	}
	if (unlikely(anon_vma_prepare(vma)))
		return -ENOMEM;

	anon_vma_lock_write(vma->anon_vma);
	if (address < vma->vm_start) {
		unsigned long size = vma->vm_end - address;
		unsigned long grow = (vma->vm_start - address) >> PAGE_SHIFT;

		error = -ENOMEM;
		if (grow <= vma->vm_pgoff) {
			error = acct_stack_growth(vma, size, grow);
			if (!error) {
				spin_lock(&mm->page_table_lock);
				if (vma->vm_flags & VM_LOCKED)
					mm->locked_vm += grow;
				vm_stat_account(mm, vma->vm_flags, (long)grow);
				anon_vma_interval_tree_pre_update_vma(vma);
				vma->vm_start = address;
				vma->vm_pgoff -= grow;
				anon_vma_interval_tree_post_update_vma(vma);
				vma_gap_update(vma);
				spin_unlock(&mm->page_table_lock);
			}
		}
	}
	anon_vma_unlock_write(vma->anon_vma);
	return error;
}

int expand_stack(struct vm_area_struct *vma, unsigned long address)
{
	return expand_downwards(vma, address);
}

struct vm_area_struct *find_extend_vma(struct mm_struct *mm, unsigned long addr)
{
	struct vm_area_struct *vma;
	unsigned long start;

	addr &= PAGE_MASK;
	vma = find_vma(mm, addr);
	if (!vma)
		return NULL;
	if (vma->vm_start <= addr)
		return vma;
	if (!(vma->vm_flags & VM_GROWSDOWN))
		return NULL;
	if (mm->core_state)
		return NULL;
	start = vma->vm_start;
	if (expand_stack(vma, addr))
		return NULL;
	if (vma->vm_flags & VM_LOCKED)
		populate_vma_page_range(vma, addr, start, NULL);
	return vma;
}
EXPORT_SYMBOL_GPL(find_extend_vma);

int vma_is_stack_for_current(struct vm_area_struct *vma)
{
	unsigned long sp = task_pt_regs(current)->ARM_sp;

	return vma->vm_start <= sp && vma->vm_end >= sp;
}

} /* extern "C" */
