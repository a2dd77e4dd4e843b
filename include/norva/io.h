/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Mapping device registers and special memory into the kernel's virtual
 * space: the ioremap family (memory type chosen per call, static machine
 * mappings reused), the fixed PCI I/O window, and the page-table filler
 * behind them. Context: process (may sleep) unless noted.
 */
#ifndef _NORVA_IO_H
#define _NORVA_IO_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/io.h>
#include <asm/page.h>

struct mem_type;
struct pci_dev;

/* The virtual start of the 2 MiB PCI I/O window and the port mask. */
#define PCI_IO_WINDOW_VIRT 0xFEE00000UL
#define IO_SPACE_LIMIT 0xFFFFFUL

__BEGIN_DECLS

/*
 * Maps [phys, phys + size) as memory type mtype (MT_*), naming caller as the
 * owner: NULL for a zero size, a range that wraps, an unknown type, RAM
 * asked for as anything but MT_MEMORY_RW, or no virtual space.
 */
void __iomem *__arm_ioremap_caller(phys_addr_t phys, size_t size, unsigned int mtype,
				   void *caller);
void __iomem *__arm_ioremap_pfn_caller(unsigned long pfn, unsigned long offset, size_t size,
				       unsigned int mtype, void *caller);
void __iomem *__arm_ioremap_pfn(unsigned long pfn, unsigned long offset, size_t size,
				unsigned int mtype);
void __iomem *__arm_ioremap_exec(phys_addr_t phys, size_t size, bool cached);

/* Replaceable by a platform: the mapping and unmapping behind ioremap/iounmap. */
extern void __iomem *(*arch_ioremap_caller)(phys_addr_t phys, size_t size, unsigned int mtype,
					     void *caller);
extern void (*arch_iounmap)(volatile void __iomem *addr);

/* Device memory (MT_DEV_SHARED), cached device memory, write-combining. */
void __iomem *ioremap(phys_addr_t phys, size_t size);
void __iomem *ioremap_cache(phys_addr_t phys, size_t size);
void __iomem *ioremap_cached(phys_addr_t phys, size_t size);
void __iomem *ioremap_wc(phys_addr_t phys, size_t size);
void __iomem *pci_remap_cfgspace(phys_addr_t phys, size_t size);
/* Normal write-back memory; RAM may be mapped this way. */
void *arch_memremap_wb(phys_addr_t phys, size_t size);

/* Unmaps what an ioremap call returned; addresses in a static mapping stay mapped. */
void iounmap(volatile void __iomem *addr);
void __iounmap(volatile void __iomem *addr);

/* Maps one page at a caller-chosen virtual address: 0 or -ENOMEM. */
int ioremap_page(unsigned long virt, phys_addr_t phys, const struct mem_type *mtype);

/* Fills kernel page tables for [addr, end) with phys_addr upwards: 0 or -ENOMEM. */
int ioremap_page_range(unsigned long addr, unsigned long end, phys_addr_t phys_addr,
		       pgprot_t prot);

/* Maps 64 KiB of PCI I/O space at the window + offset; BUG beyond 1 MiB. */
int pci_ioremap_io(unsigned int offset, phys_addr_t phys_addr);
void pci_ioremap_set_mem_type(int mem_type);
extern unsigned int pci_ioremap_mem_type;

/* Port numbers as addresses in the PCI I/O window. */
void __iomem *ioport_map(unsigned long port, unsigned int nr);
void ioport_unmap(void __iomem *addr);
void pci_iounmap(struct pci_dev *dev, void __iomem *addr);

/* count 32-bit words, one raw access each in increasing order, no barriers. */
void __iowrite32_copy(void __iomem *to, const void *from, size_t count);
void __ioread32_copy(void *to, const void __iomem *from, size_t count);
/* count 64-bit words, as twice as many 32-bit words. */
void __iowrite64_copy(void __iomem *to, const void *from, size_t count);
/* 1 if the length bytes at io_addr (read in order) equal signature, else 0. */
int check_signature(const volatile void __iomem *io_addr, const unsigned char *signature,
		    int length);

__END_DECLS

#endif /* _NORVA_IO_H */
