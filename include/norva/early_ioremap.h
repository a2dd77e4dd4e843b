/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Temporary kernel windows onto physical memory and device registers during
 * start-up, before the final page tables exist: seven windows of up to 32
 * pages built from fixed-map slots. Usable between early_ioremap_setup and
 * early_ioremap_reset; every window must be released with the same size.
 */
#ifndef _NORVA_EARLY_IOREMAP_H
#define _NORVA_EARLY_IOREMAP_H

#include <norva/compiler.h>
#include <norva/types.h>

__BEGIN_DECLS

/* Architecture start-up: fills the windows' virtual bases. */
void early_ioremap_init(void);
void early_ioremap_setup(void);
/* Right before paging_init: no window may be taken or released after it. */
void early_ioremap_reset(void);
/* Architecture hook run by early_ioremap_reset. */
void early_ioremap_shutdown(void);

/* Window onto [phys_addr, phys_addr + size) as device memory; NULL on failure. */
void __iomem *early_ioremap(phys_addr_t phys_addr, unsigned long size);
/* Window onto normal memory (kernel protection, execute-never); NULL on failure. */
void *early_memremap(phys_addr_t phys_addr, unsigned long size);
/* As early_memremap, read-only. */
void *early_memremap_ro(phys_addr_t phys_addr, unsigned long size);
/* Releases a window: addr and size exactly those of the mapping. */
void early_iounmap(void __iomem *addr, unsigned long size);
void early_memunmap(void *addr, unsigned long size);
/* Copies size bytes from physical src to dest through windows; 0, or
 * -ENOMEM when no window could be taken (dest then holds what came before). */
int copy_from_early_mem(void *dest, phys_addr_t src, unsigned long size);

__END_DECLS

#endif /* _NORVA_EARLY_IOREMAP_H */
