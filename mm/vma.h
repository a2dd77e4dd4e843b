/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The VMA set's internals shared by the mapping code of this folder:
 * linking and unlinking, the gap augmentation, the lookup cache.
 * Callers hold mmap_sem for writing unless said otherwise.
 */
#ifndef _MM_VMA_H
#define _MM_VMA_H

#include <norva/mm.h>
#include <uapi/norva/mman.h>

struct rb_node;

__BEGIN_DECLS
/* Creates the "vm_area_struct" cache (at boot). */
void vm_area_cache_init(void);

/* The per-thread lookup cache (mmap_sem held for reading suffices). */
struct vm_area_struct *vmacache_find(struct mm_struct *mm, unsigned long addr);
void vmacache_update(unsigned long addr, struct vm_area_struct *newvma);

/* The gap rule and its upward propagation. */
unsigned long vma_compute_subtree_gap(struct vm_area_struct *vma);
void vma_gap_update(struct vm_area_struct *vma);

/* 0 and the insertion point of [addr, end), or -ENOMEM when a VMA overlaps it. */
int find_vma_links(struct mm_struct *mm, unsigned long addr, unsigned long end,
		   struct vm_area_struct **pprev, struct rb_node ***rb_link,
		   struct rb_node **rb_parent);
void __vma_link_list(struct mm_struct *mm, struct vm_area_struct *vma,
		     struct vm_area_struct *prev, struct rb_node *rb_parent);
void __vma_link_rb(struct mm_struct *mm, struct vm_area_struct *vma, struct rb_node **rb_link,
		   struct rb_node *rb_parent);
void __vma_link_file(struct vm_area_struct *vma);
void vma_link(struct mm_struct *mm, struct vm_area_struct *vma, struct vm_area_struct *prev,
	      struct rb_node **rb_link, struct rb_node *rb_parent);
void __vma_rb_erase(struct vm_area_struct *vma, struct rb_root *root);
/* Unlinks vma from the list and the tree (prev is its predecessor or NULL). */
void __vma_unlink_common(struct mm_struct *mm, struct vm_area_struct *vma,
			 struct vm_area_struct *prev, bool has_prev,
			 struct vm_area_struct *ignore);
/* A VMA's anon_vma links leave their interval trees while its keys change. */
void anon_vma_interval_tree_pre_update_vma(struct vm_area_struct *vma);
void anon_vma_interval_tree_post_update_vma(struct vm_area_struct *vma);

/*
 * The file side of a VMA: its mapping, whose i_mmap_rwsem guards the
 * file's interval tree of VMAs, and the tree updates made under it.
 */
struct address_space *vma_file_mapping(struct vm_area_struct *vma);
void vma_file_lock(struct address_space *mapping);
void vma_file_unlock(struct address_space *mapping);
void vma_file_tree_insert(struct vm_area_struct *vma, struct address_space *mapping);
void vma_file_tree_remove(struct vm_area_struct *vma, struct address_space *mapping);
/* The file's own placement operation, or NULL. */
typedef unsigned long (*get_area_fn)(struct file *, unsigned long, unsigned long, unsigned long,
				     unsigned long);
get_area_fn vma_file_get_area(struct file *file);
/*
 * mmap of a file: the mode and flag checks of the request (0 or an
 * error), the file's mmap operation for a new VMA (with its references
 * taken), the writer counts dropped once the VMA is linked, and the file
 * side of a VMA copied at fork.
 */
long vma_file_check_mmap(struct file *file, unsigned long prot, unsigned long *flags,
			 unsigned long *vm_flags, unsigned long pgoff, unsigned long len);
int vma_file_mmap(struct vm_area_struct *vma, struct file *file);
void vma_file_mmap_done(struct vm_area_struct *vma);
void vma_file_dup(struct vm_area_struct *tmp, struct vm_area_struct *mpnt);
/* Whether the backing device of a file VMA's pages accounts dirty pages. */
bool vma_file_accounts_dirty(struct vm_area_struct *vma);
void __remove_shared_vm_struct(struct vm_area_struct *vma, struct file *file,
			       struct address_space *mapping);
__END_DECLS

/* The VMA rights of a protection request (the bits have the same values). */
static inline unsigned long calc_vm_prot_bits(unsigned long prot)
{
	return prot & (PROT_READ | PROT_WRITE | PROT_EXEC);
}
static_assert(PROT_READ == VM_READ && PROT_WRITE == VM_WRITE && PROT_EXEC == VM_EXEC);

/* Invalidates every thread's lookup cache of mm (a VMA was unlinked). */
static inline void vmacache_invalidate(struct mm_struct *mm)
{
	mm->vmacache_seqnum++;
}

#endif /* _MM_VMA_H */
