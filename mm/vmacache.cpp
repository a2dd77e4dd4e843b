// SPDX-License-Identifier: GPL-2.0
/*
 * The per-thread cache of recent VMA lookups: four slots, one per 2 MiB
 * window modulo 4, valid while the thread's generation number equals its
 * address space's. Unlinking a VMA bumps the address space's number; each
 * thread notices on its next probe and clears its own slots then.
 */
#include <norva/mm.h>
#include <norva/sched.h>
#include <norva/string.h>
#include "vma.h"

static unsigned int vmacache_hash(unsigned long addr)
{
	return (addr >> PMD_SHIFT) & VMACACHE_MASK;
}

/* Only a user thread's own address space is cached. */
static bool vmacache_valid_mm(struct mm_struct *mm)
{
	return current->mm == mm && !(current->flags & PF_KTHREAD);
}

static bool vmacache_valid(struct mm_struct *mm)
{
	struct task_struct *curr;

	if (!vmacache_valid_mm(mm))
		return false;
	curr = current;
	if (mm->vmacache_seqnum != curr->vmacache.seqnum) {
		curr->vmacache.seqnum = mm->vmacache_seqnum;
		memset(curr->vmacache.vmas, 0, sizeof(curr->vmacache.vmas));
		return false;
	}
	return true;
}

void vmacache_update(unsigned long addr, struct vm_area_struct *newvma)
{
	if (vmacache_valid_mm(newvma->vm_mm))
		current->vmacache.vmas[vmacache_hash(addr)] = newvma;
}

struct vm_area_struct *vmacache_find(struct mm_struct *mm, unsigned long addr)
{
	unsigned int idx = vmacache_hash(addr);

	if (!vmacache_valid(mm))
		return NULL;
	for (unsigned int i = 0; i < VMACACHE_SIZE; i++) {
		struct vm_area_struct *vma = current->vmacache.vmas[idx];

		if (vma && vma->vm_start <= addr && vma->vm_end > addr)
			return vma;
		idx = (idx + 1) & VMACACHE_MASK;
	}
	return NULL;
}
