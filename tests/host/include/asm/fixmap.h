/*
 * Host test double: the fixed virtual mapping slots. Each slot is one page
 * of host memory; mapping a slot records the physical page it stands for,
 * so that register accesses through it reach the model attached there
 * (tests/host/doubles/mmio.cpp).
 */
#ifndef _HOST_ASM_FIXMAP_H
#define _HOST_ASM_FIXMAP_H

#include <norva/compiler.h>
#include <norva/types.h>

enum fixed_addresses {
	FIX_EARLYCON_MEM_BASE,
	__end_of_permanent_fixed_addresses,
	__end_of_fixed_addresses = __end_of_permanent_fixed_addresses,
};

__BEGIN_DECLS
unsigned long host_fixmap_virt(unsigned int idx);
void host_fixmap_set(unsigned int idx, phys_addr_t phys);
__END_DECLS

#define __fix_to_virt(idx) host_fixmap_virt(idx)
#define fix_to_virt(idx) host_fixmap_virt(idx)
#define __set_fixmap(idx, phys, prot) host_fixmap_set((idx), (phys))
#define set_fixmap_io(idx, phys) host_fixmap_set((idx), (phys))
#define clear_fixmap(idx) host_fixmap_set((idx), 0)

#endif
