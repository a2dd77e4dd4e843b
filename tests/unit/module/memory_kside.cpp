// SPDX-License-Identifier: GPL-2.0
// Module memory for the module tests: page-aligned blocks of the host's heap.
#include <norva/moduleloader.h>

extern "C" {

void *aligned_alloc(size_t alignment, size_t size);
void free(void *p);

void *module_alloc(unsigned long size)
{
	return aligned_alloc(4096, size ? size : 4096);
}

void module_memfree(void *region)
{
	free(region);
}

} /* extern "C" */
