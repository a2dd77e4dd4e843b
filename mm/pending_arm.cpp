// SPDX-License-Identifier: GPL-2.0
// Replaced by the virtual-memory core's VMA lookup when it lands: until then no address space has a mapping.
#include <norva/mm.h>

extern "C" struct vm_area_struct *find_vma(struct mm_struct *mm, unsigned long addr)
{
	return nullptr;
}
