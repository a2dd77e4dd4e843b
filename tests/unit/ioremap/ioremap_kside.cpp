// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the ioremap tests, on the vmalloc tests' machine
 * (mm_vmalloc/vm_fixture.cpp: RAM at 0x40000000, an MMU model, the kernel
 * directory). Adds what iotable_init would have made: a 64 KiB static
 * device mapping of 0x48000000, placed in a reserved vmalloc area.
 */
#include <norva/io.h>
#include <norva/list.h>
#include <norva/vmalloc.h>

#include <asm/mach/map.h>
#include <asm/pgtable.h>

#include "../../../arch/arm/mm/mm.h"

extern "C" {

void host_vm_init(unsigned int nr_cpus);
struct static_vm *find_static_vm_vaddr(void *vaddr);

static struct static_vm io_static;

/* The static mapping's virtual start (set up once). */
unsigned long ki_static_setup(void)
{
	host_vm_init(4);
	if (!io_static.addr) {
		struct vm_struct *vm = get_vm_area(0x10000, VM_AREA_IOREMAP);

		io_static.addr = (unsigned long)vm->addr;
		io_static.size = 0x10000;
		io_static.phys_addr = 0x48000000;
		io_static.flags = VM_IOREMAP | VM_ARM_STATIC_MAPPING | VM_ARM_MTYPE(MT_DEV_SHARED);
		io_static.caller = (const void *)ki_static_setup;
		add_static_vm_early(&io_static);
	}
	return io_static.addr;
}

void *ki_ioremap(u64 phys, size_t size) { return (void __force *)ioremap(phys, size); }
void *ki_ioremap_wc(u64 phys, size_t size) { return (void __force *)ioremap_wc(phys, size); }
void *ki_memremap_wb(u64 phys, size_t size) { return arch_memremap_wb(phys, size); }
void *ki_ioremap_pfn(unsigned long pfn, unsigned long off, size_t size, unsigned int mtype)
{
	return (void __force *)__arm_ioremap_pfn(pfn, off, size, mtype);
}
void ki_iounmap(void *p) { iounmap(p); }
bool ki_is_static(void *p) { return find_static_vm_vaddr(p) != nullptr; }

/* The physical address the kernel's page tables give va, or 0 when unmapped. */
u64 ki_phys_of(unsigned long va)
{
	pmd_t *pmd = pmd_off_k(va);

	if (!pmd_table(*pmd))
		return 0;
	pte_t pte = *pte_offset_kernel(pmd, va);
	return pte_none(pte) ? 0 : (pte & PHYS_MASK & PAGE_MASK) | (va & ~PAGE_MASK);
}

/* The memory-type bits of va's page-table entry. */
u64 ki_mt_of(unsigned long va)
{
	return *pte_offset_kernel(pmd_off_k(va), va) & L_PTE_MT_MASK;
}

int ki_pci_ioremap_io(unsigned int offset, u64 phys) { return pci_ioremap_io(offset, phys); }
void *ki_ioport_map(unsigned long port) { return (void __force *)ioport_map(port, 1); }
int ki_ioremap_page_range(unsigned long va, unsigned long end, u64 phys)
{
	return ioremap_page_range(va, end, phys, __pgprot(get_mem_type(MT_DEV_SHARED)->prot_pte));
}

} // extern "C"
