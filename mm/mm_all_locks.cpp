// SPDX-License-Identifier: GPL-2.0
/*
 * Locking every file mapping and anon_vma reachable from an address space
 * at once (MMU-notifier registration needs no reverse-map walker inside
 * it). mmap_sem is held for writing; one caller at a time in the system.
 * A mark on each object keeps its lock from being taken twice: bit 2 of a
 * file mapping's flags, bit 0 of a root anon_vma's tree-root pointer.
 */
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/mm.h>
#include <norva/mutex.h>
#include <norva/rmap.h>
#include <norva/sched/signal.h>
#include "vma.h"

#define AS_MM_ALL_LOCKS 2

static DEFINE_MUTEX(mm_all_locks_mutex);

/* The mark bit: the low bit of the root's tree-root pointer (the rb_node is aligned). */
static unsigned long *anon_vma_mark(struct anon_vma *anon_vma)
{
	return (unsigned long *)&anon_vma->root->rb_root.rb_root.rb_node;
}

static void vm_lock_anon_vma(struct anon_vma *anon_vma) __no_thread_safety_analysis
{
	if (test_bit(0, anon_vma_mark(anon_vma)))
		return;
	down_write(&anon_vma->root->rwsem);
	/* Only this caller sets the mark, under the mutex: seeing it now is a fault. */
	BUG_ON(__test_and_set_bit(0, anon_vma_mark(anon_vma)));
}

static void vm_lock_mapping(struct address_space *mapping) __no_thread_safety_analysis
{
	if (test_bit(AS_MM_ALL_LOCKS, &mapping->flags))
		return;
	BUG_ON(test_and_set_bit(AS_MM_ALL_LOCKS, &mapping->flags));
	down_write(&mapping->i_mmap_rwsem);
}

static void vm_unlock_anon_vma(struct anon_vma *anon_vma) __no_thread_safety_analysis
{
	if (test_bit(0, anon_vma_mark(anon_vma))) {
		/* The mark is cleared before the tree may be used again. */
		BUG_ON(!__test_and_clear_bit(0, anon_vma_mark(anon_vma)));
		up_write(&anon_vma->root->rwsem);
	}
}

static void vm_unlock_mapping(struct address_space *mapping) __no_thread_safety_analysis
{
	if (test_bit(AS_MM_ALL_LOCKS, &mapping->flags)) {
		up_write(&mapping->i_mmap_rwsem);
		BUG_ON(!test_and_clear_bit(AS_MM_ALL_LOCKS, &mapping->flags));
	}
}

extern "C" {

int mm_take_all_locks(struct mm_struct *mm) __no_thread_safety_analysis /* returns locked */
{
	struct vm_area_struct *vma;
	struct anon_vma_chain *avc;

	BUG_ON(down_read_trylock(&mm->mmap_sem));
	mutex_lock(&mm_all_locks_mutex);

	/* Huge-page mappings' files first, as the huge-page fault path orders them. */
	for (vma = mm->mmap; vma; vma = vma->vm_next) {
		if (signal_pending(current))
			goto out_unlock;
		if (vma->vm_file && vma->vm_file->f_mapping && (vma->vm_flags & VM_HUGETLB))
			vm_lock_mapping(vma->vm_file->f_mapping);
	}
	for (vma = mm->mmap; vma; vma = vma->vm_next) {
		if (signal_pending(current))
			goto out_unlock;
		if (vma->vm_file && vma->vm_file->f_mapping && !(vma->vm_flags & VM_HUGETLB))
			vm_lock_mapping(vma->vm_file->f_mapping);
	}
	for (vma = mm->mmap; vma; vma = vma->vm_next) {
		if (signal_pending(current))
			goto out_unlock;
		if (vma->anon_vma)
			list_for_each_entry(avc, &vma->anon_vma_chain, same_vma)
				vm_lock_anon_vma(avc->anon_vma);
	}
	return 0;

out_unlock:
	mm_drop_all_locks(mm);
	return -EINTR;
}

void mm_drop_all_locks(struct mm_struct *mm) __no_thread_safety_analysis /* see above */
{
	struct vm_area_struct *vma;
	struct anon_vma_chain *avc;

	BUG_ON(down_read_trylock(&mm->mmap_sem));
	BUG_ON(!mutex_is_locked(&mm_all_locks_mutex));
	for (vma = mm->mmap; vma; vma = vma->vm_next) {
		if (vma->anon_vma)
			list_for_each_entry(avc, &vma->anon_vma_chain, same_vma)
				vm_unlock_anon_vma(avc->anon_vma);
		if (vma->vm_file && vma->vm_file->f_mapping)
			vm_unlock_mapping(vma->vm_file->f_mapping);
	}
	mutex_unlock(&mm_all_locks_mutex);
}

} /* extern "C" */
