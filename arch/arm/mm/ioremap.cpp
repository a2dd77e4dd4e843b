// SPDX-License-Identifier: GPL-2.0
/*
 * Mapping device registers and special memory into kernel virtual space.
 * Each call names a memory type; a request that lies wholly inside one of
 * the machine's static mappings of that type reuses it, anything else gets a
 * fresh area of the vmalloc space. RAM may only be mapped as normal memory,
 * so that no page is reachable with two conflicting memory attributes.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/io.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/vmalloc.h>

#include <asm/mach/map.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/pgtable_kernel.h>

#include "mm.h"

/* The static area containing vaddr, or NULL; the list is sorted by address. */
extern "C" struct static_vm *find_static_vm_vaddr(void *vaddr)
{
	struct list_head *pos;
	unsigned long va = (unsigned long)vaddr;

	list_for_each(pos, &static_vmlist) {
		struct static_vm *svm = list_entry(pos, struct static_vm, list);

		if (svm->addr > va)
			break;
		if (va - svm->addr < svm->size)
			return svm;
	}
	return nullptr;
}

/* The first static mapping of type mtype whose physical range holds [paddr, paddr + size). */
static struct static_vm *find_static_vm_paddr(phys_addr_t paddr, size_t size, unsigned int mtype)
{
	struct list_head *pos;

	list_for_each(pos, &static_vmlist) {
		struct static_vm *svm = list_entry(pos, struct static_vm, list);

		if (!(svm->flags & VM_ARM_STATIC_MAPPING))
			continue;
		if ((svm->flags & VM_ARM_MTYPE_MASK) != VM_ARM_MTYPE(mtype))
			continue;
		if (svm->phys_addr > paddr ||
		    paddr + size - 1 > svm->phys_addr + svm->size - 1)
			continue;
		return svm;
	}
	return nullptr;
}

extern "C" {

int ioremap_page(unsigned long virt, phys_addr_t phys, const struct mem_type *mtype)
{
	return ioremap_page_range(virt, virt + PAGE_SIZE, phys, __pgprot(mtype->prot_pte));
}
EXPORT_SYMBOL(ioremap_page);

void __iomem *__arm_ioremap_pfn_caller(unsigned long pfn, unsigned long offset, size_t size,
				       unsigned int mtype, void *caller)
{
	const struct mem_type *type = get_mem_type(mtype);
	phys_addr_t paddr = __pfn_to_phys(pfn);
	struct vm_struct *area;
	unsigned long addr;

	if (!type)
		return nullptr;

	size = PAGE_ALIGN(offset + size);

	/* A static mapping that already covers the range: no new entries, nothing counted. */
	struct static_vm *svm = find_static_vm_paddr(paddr, size, mtype);
	if (svm)
		return (void __iomem *)(svm->addr + (unsigned long)(paddr - svm->phys_addr) + offset);

	/* RAM gets one memory type only: normal memory. */
	if (WARN_ON(pfn_valid(pfn) && mtype != MT_MEMORY_RW))
		return nullptr;

	area = get_vm_area_caller(size, VM_IOREMAP, caller);
	if (!area)
		return nullptr;
	addr = (unsigned long)area->addr;
	area->phys_addr = paddr;

	if (ioremap_page_range(addr, addr + size, paddr, __pgprot(type->prot_pte))) {
		vunmap((void *)addr);
		return nullptr;
	}

	/* The new entries are visible before the caller's first access. */
	flush_cache_vmap(addr, addr + size);
	return (void __iomem *)(offset + (char *)addr);
}

void __iomem *__arm_ioremap_caller(phys_addr_t phys_addr, size_t size, unsigned int mtype,
				   void *caller)
{
	phys_addr_t last_addr = phys_addr + size - 1;

	/* A zero size or a range past the top of the physical space. */
	if (!size || last_addr < phys_addr)
		return nullptr;

	return __arm_ioremap_pfn_caller(__phys_to_pfn(phys_addr),
					(unsigned long)(phys_addr & ~PAGE_MASK), size, mtype,
					caller);
}

void __iomem *__arm_ioremap_pfn(unsigned long pfn, unsigned long offset, size_t size,
				unsigned int mtype)
{
	return __arm_ioremap_pfn_caller(pfn, offset, size, mtype, __builtin_return_address(0));
}
EXPORT_SYMBOL(__arm_ioremap_pfn);

void __iomem *(*arch_ioremap_caller)(phys_addr_t, size_t, unsigned int, void *) =
	__arm_ioremap_caller;

/* The ioremap calls differ only in the memory type they ask for. */
#define IOREMAP_TYPE(name, mtype)                                                          \
	void __iomem *name(phys_addr_t res_cookie, size_t size)                            \
	{                                                                                  \
		return arch_ioremap_caller(res_cookie, size, mtype, __builtin_return_address(0)); \
	}

IOREMAP_TYPE(ioremap, MT_DEV_SHARED)
IOREMAP_TYPE(ioremap_cache, MT_DEV_CACHED)
IOREMAP_TYPE(ioremap_cached, MT_DEV_CACHED)
IOREMAP_TYPE(ioremap_wc, MT_DEV_WC)
IOREMAP_TYPE(pci_remap_cfgspace, MT_UNCACHED)
EXPORT_SYMBOL(ioremap);
EXPORT_SYMBOL(ioremap_cache);
EXPORT_SYMBOL(ioremap_cached);
EXPORT_SYMBOL(ioremap_wc);
EXPORT_SYMBOL_GPL(pci_remap_cfgspace);

void __iomem *__arm_ioremap_exec(phys_addr_t phys_addr, size_t size, bool cached)
{
	return __arm_ioremap_caller(phys_addr, size,
				    cached ? MT_MEMORY_RWX : MT_MEMORY_RWX_NONCACHED,
				    __builtin_return_address(0));
}

void *arch_memremap_wb(phys_addr_t phys_addr, size_t size)
{
	return (void __force *)arch_ioremap_caller(phys_addr, size, MT_MEMORY_RW,
						   __builtin_return_address(0));
}

void __iounmap(volatile void __iomem *io_addr)
{
	void *addr = (void *)(PAGE_MASK & (unsigned long)io_addr);

	/* Static mappings live for the whole run. */
	if (find_static_vm_vaddr(addr))
		return;
	vunmap(addr);
}

void (*arch_iounmap)(volatile void __iomem *) = __iounmap;

void iounmap(volatile void __iomem *cookie)
{
	arch_iounmap(cookie);
}
EXPORT_SYMBOL(iounmap);

/* ---- The fixed PCI I/O window ---- */

unsigned int pci_ioremap_mem_type = MT_DEV_SHARED;

void pci_ioremap_set_mem_type(int mem_type)
{
	pci_ioremap_mem_type = (unsigned int)mem_type;
}

int pci_ioremap_io(unsigned int offset, phys_addr_t phys_addr)
{
	BUG_ON(offset + SZ_64K > SZ_1M);

	return ioremap_page_range(PCI_IO_WINDOW_VIRT + offset, PCI_IO_WINDOW_VIRT + offset + SZ_64K,
				  phys_addr,
				  __pgprot(get_mem_type(pci_ioremap_mem_type)->prot_pte));
}
EXPORT_SYMBOL_GPL(pci_ioremap_io);

void __iomem *ioport_map(unsigned long port, unsigned int nr)
{
	return (void __iomem *)(PCI_IO_WINDOW_VIRT + (port & IO_SPACE_LIMIT));
}
EXPORT_SYMBOL(ioport_map);

void ioport_unmap(void __iomem *addr) {}
EXPORT_SYMBOL(ioport_unmap);

void pci_iounmap(struct pci_dev *dev, void __iomem *addr)
{
	/* Port mappings lie above the vmalloc space and are never unmapped. */
	if ((unsigned long)addr >= VMALLOC_START && (unsigned long)addr < VMALLOC_END)
		iounmap(addr);
}
EXPORT_SYMBOL(pci_iounmap);

} // extern "C"
