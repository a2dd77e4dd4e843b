// SPDX-License-Identifier: GPL-2.0
/*
 * Temporary: the security framework's memory hooks as the capability module
 * alone answers them; replaced by the real ones when the framework lands.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/mman.h>
#include <norva/security.h>


extern "C" {



int security_mmap_file(struct file *file, unsigned long prot, unsigned long flags)
{
	return 0;
}

int security_file_mprotect(struct vm_area_struct *vma, unsigned long reqprot, unsigned long prot)
{
	return 0;
}

} /* extern "C" */
