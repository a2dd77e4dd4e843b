/* SPDX-License-Identifier: GPL-2.0 */
/* Shared memory objects: tmpfs files and shared anonymous mappings. */
#ifndef _NORVA_SHMEM_FS_H
#define _NORVA_SHMEM_FS_H

#include <norva/compiler.h>
#include <norva/types.h>

struct file;
struct vm_area_struct;

__BEGIN_DECLS
/* Makes a shared anonymous mapping a shared memory object: 0 or a negative error. */
int shmem_zero_setup(struct vm_area_struct *vma);
unsigned long shmem_get_unmapped_area(struct file *file, unsigned long addr, unsigned long len,
				      unsigned long pgoff, unsigned long flags);
__END_DECLS

#endif /* _NORVA_SHMEM_FS_H */
