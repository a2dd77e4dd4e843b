// SPDX-License-Identifier: GPL-2.0
/* Stand-ins until shared memory objects exist: a shared mapping of "zero" cannot be made. */
#include <norva/errno.h>
#include <norva/mm.h>
#include <norva/sched.h>
#include <norva/shmem_fs.h>

extern "C" {

int shmem_zero_setup(struct vm_area_struct *vma)
{
	return -ENODEV;
}

unsigned long shmem_get_unmapped_area(struct file *file, unsigned long addr, unsigned long len,
				      unsigned long pgoff, unsigned long flags)
{
	return current->mm->get_unmapped_area(file, addr, len, pgoff, flags);
}

} /* extern "C" */
