/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The kernel's virtual memory layout and the conversions between linear-map
 * virtual addresses and physical addresses.
 *
 * The physical start of RAM is only known at run time: the entry code patches
 * every conversion instruction with the top byte of PHYS - PAGE_OFFSET (which
 * must therefore be a multiple of 16 MiB). Each such instruction is listed in
 * the ".pv_table" section.
 */
#ifndef _ASM_ARM_MEMORY_H
#define _ASM_ARM_MEMORY_H

#include <norva/const.h>
#include <norva/sizes.h>

#define PAGE_OFFSET UL(0xC0000000)
#define KERNEL_OFFSET PAGE_OFFSET
#define TASK_SIZE UL(0xBF000000)
#define MODULES_VADDR UL(0xBF000000)
#define MODULES_END UL(0xBFE00000)
#define PKMAP_BASE UL(0xBFE00000)
#define FIXADDR_START UL(0xFFC00000)
#define FIXADDR_END UL(0xFFF00000)
#define VECTORS_BASE UL(0xFFFF0000)
#define PCI_IO_VIRT_BASE UL(0xFEE00000)
#define VMALLOC_END UL(0xFF800000)
#define VMALLOC_OFFSET SZ_8M

/* The image is linked here; the 20 KiB below it hold swapper_pg_dir. */
#define KERNEL_RAM_VADDR (PAGE_OFFSET + TEXT_OFFSET)
#define PG_DIR_SIZE 0x5000

#ifndef __ASSEMBLY__

#include <norva/types.h>
#include <norva/compiler.h>

__BEGIN_DECLS
/* PHYS - PAGE_OFFSET, sign-extended to 64 bits (set by the entry code). */
extern u64 __pv_offset;
/* Page frame number of the physical start of RAM. */
extern unsigned long __pv_phys_pfn_offset;
/* Added to a physical address for its identity-map alias; machines with aliased RAM define it. */
extern unsigned long long arch_phys_to_idmap_offset __weak;
__END_DECLS

#define PAGE_SHIFT_MEM 12
#define PHYS_PFN_OFFSET (__pv_phys_pfn_offset)
#define PHYS_OFFSET ((phys_addr_t)__pv_phys_pfn_offset << PAGE_SHIFT_MEM)

#if defined(NORVA_HOST)
/* Host builds have no patched image: the conversions use the offset directly. */
static inline phys_addr_t __virt_to_phys_nodebug(unsigned long x)
{
	return (phys_addr_t)x + __pv_offset;
}

static inline unsigned long __phys_to_virt(phys_addr_t x)
{
	return (unsigned long)((u32)x - (u32)__pv_offset);
}
#else
/*
 * The conversion stubs. Each instruction's address goes into .pv_table;
 * the immediates in the image are placeholders that the patch replaces.
 */
#define __pv_stub(from, to, instr)                              \
	__asm__("@ __pv_stub\n"                                     \
		"1:	" instr "	%0, %1, %2\n"                          \
		"	.pushsection .pv_table,\"a\"\n"                      \
		"	.long	1b\n"                                        \
		"	.popsection\n"                                       \
		: "=r"(to)                                             \
		: "r"(from), "I"(0x81000000))

#define __pv_stub_mov_hi(t)                                     \
	__asm__ volatile("@ __pv_stub_mov\n"                        \
		"1:	mvn	%R0, #0\n"                                     \
		"	.pushsection .pv_table,\"a\"\n"                      \
		"	.long	1b\n"                                        \
		"	.popsection\n"                                       \
		: "=r"(t))

#define __pv_add_carry_stub(x, y)                               \
	__asm__ volatile("@ __pv_add_carry_stub\n"                  \
		"1:	adds	%Q0, %1, %2\n"                                \
		"	adc	%R0, %R0, #0\n"                                \
		"	.pushsection .pv_table,\"a\"\n"                      \
		"	.long	1b\n"                                        \
		"	.popsection\n"                                       \
		: "+r"(y)                                              \
		: "r"(x), "I"(0x81000000)                              \
		: "cc")

static inline phys_addr_t __virt_to_phys_nodebug(unsigned long x)
{
	phys_addr_t t;

	__pv_stub_mov_hi(t);
	__pv_add_carry_stub(x, t);
	return t;
}

static inline unsigned long __phys_to_virt(phys_addr_t x)
{
	unsigned long t;

	/* Only the low word matters: the linear map lies below 4 GiB. */
	__pv_stub((unsigned long)x, t, "sub");
	return t;
}
#endif

#define __virt_to_phys(x) __virt_to_phys_nodebug((unsigned long)(x))
#define __pa_symbol(x) __virt_to_phys((unsigned long)(x))

#define __pfn_to_phys(pfn) ((phys_addr_t)(pfn) << PAGE_SHIFT_MEM)
#define __phys_to_pfn(paddr) ((unsigned long)((paddr) >> PAGE_SHIFT_MEM))

static inline phys_addr_t virt_to_phys(const volatile void *x)
{
	return __virt_to_phys((unsigned long)(x));
}

static inline void *phys_to_virt(phys_addr_t x)
{
	return (void *)__phys_to_virt(x);
}

#define __pa(x) __virt_to_phys((unsigned long)(x))
#define __va(x) ((void *)__phys_to_virt((phys_addr_t)(x)))
#define pfn_to_kaddr(pfn) __va((phys_addr_t)(pfn) << PAGE_SHIFT_MEM)

static inline unsigned long virt_to_pfn(const void *p)
{
	unsigned long kaddr = (unsigned long)p;

	return ((kaddr - PAGE_OFFSET) >> PAGE_SHIFT_MEM) + PHYS_PFN_OFFSET;
}

#endif /* !__ASSEMBLY__ */

#endif /* _ASM_ARM_MEMORY_H */
