// SPDX-License-Identifier: GPL-2.0
// Module memory for the module tests: page-aligned blocks of the host's heap.
// Requests larger than the kernel's module window fail, as a test has no
// use for more and the host's address space under emulation is small.
#include <norva/moduleloader.h>
#include <asm/memory.h>

extern "C" {

void *aligned_alloc(size_t alignment, size_t size);
void free(void *p);

static const unsigned long module_space_max = MODULES_END - MODULES_VADDR;

void *module_alloc(unsigned long size)
{
	if (size > module_space_max)
		return nullptr;
	size = (size + 4095) & ~4095UL;
	return aligned_alloc(4096, size ? size : 4096);
}

void module_memfree(void *region)
{
	free(region);
}

} /* extern "C" */
