// SPDX-License-Identifier: GPL-2.0
/*
 * Module memory: the 14 MiB window below the linear map, within branch
 * reach of the kernel's code; when it is full, the general virtual-memory
 * area, from which module code reaches the kernel through veneers.
 */
#include <norva/gfp.h>
#include <norva/moduleloader.h>
#include <norva/vmalloc.h>
#include <asm/memory.h>
#include <asm/pgtable.h>

extern "C" {

void *module_alloc(unsigned long size)
{
	void *p;

	p = __vmalloc_node_range(size, 1, MODULES_VADDR, MODULES_END, GFP_KERNEL | __GFP_NOWARN,
				 PAGE_KERNEL_EXEC, 0, -1 /* any node */, __builtin_return_address(0));
	if (p)
		return p;
	return __vmalloc_node_range(size, 1, VMALLOC_START, VMALLOC_END, GFP_KERNEL,
				    PAGE_KERNEL_EXEC, 0, -1 /* any node */, __builtin_return_address(0));
}

void module_memfree(void *region)
{
	vfree(region);
}

} /* extern "C" */
