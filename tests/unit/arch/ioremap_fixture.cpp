// SPDX-License-Identifier: GPL-2.0
// The ioremap calls' neighbours, recorded for the tests: the memory types
// (each type's entry bits are its index), a vmalloc space that hands out
// one fixed area, and the page-table fill.
#include <norva/io.h>
#include <norva/list.h>
#include <norva/vmalloc.h>
#include <asm/mach/map.h>

#include "../../../arch/arm/mm/mm.h"

extern "C" {

LIST_HEAD(static_vmlist);
void *high_memory = (void *)0xd0000000UL;

static struct mem_type types[MT_MEMORY_DMA_READY + 1];
static struct vm_struct area;
static unsigned long filled_addr, filled_end;
static phys_addr_t filled_phys;
static pteval_t filled_prot;

const struct mem_type *get_mem_type(unsigned int type)
{
	if (type >= sizeof(types) / sizeof(types[0]))
		return nullptr;
	types[type].prot_pte = 0x1000 | type;
	return &types[type];
}

struct vm_struct *get_vm_area_caller(unsigned long size, unsigned long flags, const void *caller)
{
	area.addr = (void *)0xe0000000UL;
	area.size = size;
	return &area;
}

void vunmap(const void *addr) {}

int pfn_valid(unsigned long pfn) { return pfn >= 0x40000 && pfn < 0x50000; }

int ioremap_page_range(unsigned long addr, unsigned long end, phys_addr_t phys_addr, pgprot_t prot)
{
	filled_addr = addr;
	filled_end = end;
	filled_phys = phys_addr;
	filled_prot = pgprot_val(prot);
	return 0;
}

void fixture_filled(unsigned long *addr, unsigned long *end, u64 *phys, u64 *prot)
{
	*addr = filled_addr;
	*end = filled_end;
	*phys = filled_phys;
	*prot = filled_prot;
}

} // extern "C"
