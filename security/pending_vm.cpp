// SPDX-License-Identifier: GPL-2.0
/*
 * Temporary: the security framework's memory hooks as the capability module
 * alone answers them; replaced by the real ones when the framework lands.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/mman.h>
#include <norva/security.h>

unsigned long dac_mmap_min_addr = 4096;
unsigned long mmap_min_addr = 4096;

extern "C" {

int security_vm_enough_memory_mm(struct mm_struct *mm, long pages)
{
	return __vm_enough_memory(mm, pages, capable && capable(CAP_SYS_ADMIN));
}

int security_mmap_addr(unsigned long addr)
{
	if (addr < dac_mmap_min_addr && !(capable && capable(CAP_SYS_RAWIO)))
		return -EPERM;
	return 0;
}

int security_mmap_file(struct file *file, unsigned long prot, unsigned long flags)
{
	return 0;
}

} /* extern "C" */
