// The kernel's constants that the host tests' views use, taken from the
// kernel's own headers. Compiled to assembly with the kernel's flags, each
// KCONST leaves a marker line from which scripts/host-consts.py writes
// kconsts.h, which the tests include instead of typing the values out.
#include <norva/gfp.h>
#include <norva/mmzone.h>
#include <norva/slab.h>
#include <norva/vm_event_item.h>
#include <norva/vmalloc.h>
#include <asm/page.h>

#define KCONST(type, name) \
	asm volatile(".ascii \"@@KCONST " #name " %c0 " #type "\\n\"" : : "i"((long)(name)))

void kconsts(void)
{
	/* Allocation flags: the modifiers, then the combinations. */
	KCONST(unsigned int, __GFP_DMA);
	KCONST(unsigned int, __GFP_HIGHMEM);
	KCONST(unsigned int, __GFP_DMA32);
	KCONST(unsigned int, __GFP_MOVABLE);
	KCONST(unsigned int, __GFP_RECLAIMABLE);
	KCONST(unsigned int, __GFP_HIGH);
	KCONST(unsigned int, __GFP_NOWARN);
	KCONST(unsigned int, __GFP_NOFAIL);
	KCONST(unsigned int, __GFP_COMP);
	KCONST(unsigned int, __GFP_ZERO);
	KCONST(unsigned int, __GFP_ATOMIC);
	KCONST(unsigned int, GFP_KERNEL);
	KCONST(unsigned int, GFP_ATOMIC);
	KCONST(unsigned int, GFP_NOWAIT);
	KCONST(unsigned int, GFP_NOFS);
	KCONST(unsigned int, GFP_DMA);
	KCONST(unsigned int, GFP_DMA32);
	KCONST(unsigned int, GFP_HIGHUSER_MOVABLE);

	/* Object-cache flags. */
	KCONST(unsigned int, SLAB_POISON);
	KCONST(unsigned int, SLAB_HWCACHE_ALIGN);
	KCONST(unsigned int, SLAB_RECLAIM_ACCOUNT);
	KCONST(unsigned int, SLAB_PANIC);

	/* Kinds of vmalloc areas and of their records. */
	KCONST(unsigned long, VM_AREA_IOREMAP);
	KCONST(unsigned long, VM_AREA_ALLOC);
	KCONST(unsigned long, VM_AREA_MAP);
	KCONST(unsigned long, VM_AREA_USERMAP);
	KCONST(unsigned long, VM_AREA_NO_GUARD);
	KCONST(unsigned long, VMAP_AREA_LAZY_FREE);
	KCONST(unsigned long, VMAP_AREA_VM);

	/* Per-node page counters. */
	KCONST(int, NR_SLAB_RECLAIMABLE);
	KCONST(int, NR_SLAB_UNRECLAIMABLE);

	KCONST(unsigned long, PAGE_SIZE);
	KCONST(int, PAGE_SHIFT);
}
