/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Userfault descriptors, the memory-management side: a fault in an area
 * registered for missing pages (VM_UFFD_MISSING) is handed to
 * handle_userfault, which parks the faulting thread until the descriptor's
 * manager fills the page (mcopy_atomic, mfill_zeropage) and wakes it.
 */
#ifndef _NORVA_USERFAULTFD_K_H
#define _NORVA_USERFAULTFD_K_H

#include <norva/compiler.h>
#include <norva/mm.h>
#include <norva/types.h>
#include <uapi/norva/userfaultfd.h>

/* The descriptor's flags: close-on-exec and non-blocking, nothing else. */
#define UFFD_CLOEXEC 0x80000
#define UFFD_NONBLOCK 0x800
#define UFFD_SHARED_FCNTL_FLAGS (UFFD_CLOEXEC | UFFD_NONBLOCK)
#define UFFD_FLAGS_SET UFFD_SHARED_FCNTL_FLAGS

struct userfaultfd_ctx;

static inline bool userfaultfd_missing(struct vm_area_struct *vma)
{
	return vma->vm_flags & VM_UFFD_MISSING;
}

static inline bool userfaultfd_armed(struct vm_area_struct *vma)
{
	return vma->vm_flags & (VM_UFFD_MISSING | VM_UFFD_WP);
}

/* Whether the area's userfault context is ctx (both NULL: an untracked area). */
static inline bool is_mergeable_vm_userfaultfd_ctx(struct vm_area_struct *vma,
						   struct vm_userfaultfd_ctx vm_ctx)
{
	return vma->vm_userfaultfd_ctx.ctx == vm_ctx.ctx;
}

__BEGIN_DECLS
/*
 * Called with mmap_sem held for reading by the fault paths of registered
 * areas; reason is VM_UFFD_MISSING. The result is a fault code: with
 * VM_FAULT_RETRY (and no RETRY_NOWAIT) mmap_sem has been released.
 */
vm_fault_t handle_userfault(struct vm_fault *vmf, unsigned long reason);

/*
 * Filling missing pages of a registered range: the bytes filled (a
 * multiple of the page size) if any, else a negative error. mmap_changing,
 * when given, makes the call fail with -EAGAIN while it is set.
 */
ssize_t mcopy_atomic(struct mm_struct *dst_mm, unsigned long dst_start, unsigned long src_start,
		     unsigned long len, bool *mmap_changing);
ssize_t mfill_zeropage(struct mm_struct *dst_mm, unsigned long dst_start, unsigned long len,
		       bool *mmap_changing);

/*
 * Address-space events. fork: dup_userfaultfd for each area copied into
 * the child (0 or -ENOMEM), dup_userfaultfd_complete once the parent's
 * mmap_sem is released. mremap: the prep before the move, the complete
 * after it without mmap_sem. madvise removal: userfaultfd_remove, false
 * when it reported and released mmap_sem (held for reading). Unmapping:
 * userfaultfd_unmap_prep under mmap_sem (0 or -ENOMEM), the complete
 * after it is released.
 */
int dup_userfaultfd(struct vm_area_struct *vma, struct list_head *fcs);
void dup_userfaultfd_complete(struct list_head *fcs);
void mremap_userfaultfd_prep(struct vm_area_struct *vma, struct vm_userfaultfd_ctx *vm_ctx);
void mremap_userfaultfd_complete(struct vm_userfaultfd_ctx *vm_ctx, unsigned long from,
				 unsigned long to, unsigned long len);
bool userfaultfd_remove(struct vm_area_struct *vma, unsigned long start, unsigned long end);
int userfaultfd_unmap_prep(struct vm_area_struct *vma, unsigned long start, unsigned long end,
			   struct list_head *unmaps);
void userfaultfd_unmap_complete(struct mm_struct *mm, struct list_head *uf);

long sys_userfaultfd(int flags);
__END_DECLS

#endif /* _NORVA_USERFAULTFD_K_H */
