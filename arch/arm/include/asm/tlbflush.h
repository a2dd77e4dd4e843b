/* SPDX-License-Identifier: GPL-2.0 */
/*
 * TLB maintenance. The flags word of the processor's TLB table says which
 * operations and barriers this processor needs; the inline routines test it.
 */
#ifndef _ASM_ARM_TLBFLUSH_H
#define _ASM_ARM_TLBFLUSH_H

/* Clean a written page-table entry's cache line (uniprocessor only). */
#define TLB_DCLEAN (1 << 30)
/* Barrier before a TLB operation. */
#define TLB_WB (1 << 31)
/* Barrier and instruction barrier after it. */
#define TLB_BARRIER (1 << 28)
/* Invalidate the whole local TLB: uniprocessor and SMP forms. */
#define TLB_V6_U_FULL (1 << 9)
#define TLB_V7_UP_FULL (1 << 12)
#define TLB_V7_UIS_FULL (1 << 21)
/* Invalidate one entry by address. */
#define TLB_V6_U_PAGE (1 << 4)
#define TLB_V7_UIS_PAGE (1 << 20)
/* Invalidate the branch predictor. */
#define TLB_V6_BP (1 << 19)
#define TLB_V7_UIS_BP (1 << 23)
#define TLB_V6_I_ASID (1 << 16)
/* Invalidate the entries of one ASID, every CPU. */
#define TLB_V7_UIS_ASID (1 << 22)

#define v7wbi_tlb_flags_smp 0x90f00000
#define v7wbi_tlb_flags_up 0xd0091010

/* The user-range routine's VMA_VM_MM and MM_CONTEXT_ID are generated. */
#ifdef __ASSEMBLY__
#include <asm/asm-offsets.h>
#else

#include <norva/compiler.h>
#include <asm/barrier.h>
#include <asm/page.h>

struct vm_area_struct;
struct mm_struct;

struct cpu_tlb_fns {
	void (*flush_user_range)(unsigned long start, unsigned long end, struct vm_area_struct *vma);
	void (*flush_kern_range)(unsigned long start, unsigned long end);
	unsigned long tlb_flags;
};

__BEGIN_DECLS
/* Copied from the boot record by setup_processor. */
extern struct cpu_tlb_fns cpu_tlb;
extern struct cpu_tlb_fns v7wbi_tlb_fns;
void v7wbi_flush_user_tlb_range(unsigned long start, unsigned long end,
				struct vm_area_struct *vma);
void v7wbi_flush_kern_tlb_range(unsigned long start, unsigned long end);

/* User translations, on every CPU: all of an address space's, one page, a range. */
void flush_tlb_mm(struct mm_struct *mm);
void flush_tlb_page(struct vm_area_struct *vma, unsigned long uaddr);
void flush_tlb_range(struct vm_area_struct *vma, unsigned long start, unsigned long end);
__END_DECLS

#define __cpu_flush_user_tlb_range cpu_tlb.flush_user_range
#define __cpu_flush_kern_tlb_range cpu_tlb.flush_kern_range
#define __cpu_tlb_flags cpu_tlb.tlb_flags

#define tlb_flag(f) ((__cpu_tlb_flags & (f)) != 0)

#if defined(NORVA_HOST)
/* Host builds report each operation the flags select (tests/host/doubles). */
__BEGIN_DECLS
void host_tlb_op(const char *insn);
__END_DECLS
#define __tlb_op(f, insn, arg)                                         \
	do {                                                               \
		(void)(arg);                                                   \
		if (tlb_flag(f))                                               \
			host_tlb_op(insn);                                         \
	} while (0)
#else
#define __tlb_op(f, insn, arg)                                         \
	do {                                                               \
		if (tlb_flag(f))                                               \
			__asm__("mcr " insn : : "r"(arg) : "cc");                  \
	} while (0)
#endif

/* The whole TLB of this CPU (TLBIALL on either kind of processor). */
static inline void local_flush_tlb_all(void)
{
	const int zero = 0;

	if (tlb_flag(TLB_WB))
		dsb(nshst);
	__tlb_op(TLB_V7_UIS_FULL | TLB_V7_UP_FULL | TLB_V6_U_FULL, "p15, 0, %0, c8, c7, 0", zero);
	if (tlb_flag(TLB_BARRIER)) {
		dsb(nsh);
		isb();
	}
}

/* The whole TLB of every CPU in the inner-shareable domain. */
static inline void __flush_tlb_all(void)
{
	const int zero = 0;

	if (tlb_flag(TLB_WB))
		dsb(ishst);
	__tlb_op(TLB_V7_UIS_FULL, "p15, 0, %0, c8, c3, 0", zero);
	__tlb_op(TLB_V7_UP_FULL | TLB_V6_U_FULL, "p15, 0, %0, c8, c7, 0", zero);
	if (tlb_flag(TLB_BARRIER)) {
		dsb(ish);
		isb();
	}
}

/* The branch predictor of this CPU. */
static inline void local_flush_bp_all(void)
{
	const int zero = 0;

	__tlb_op(TLB_V7_UIS_BP | TLB_V6_BP, "p15, 0, %0, c7, c5, 6", zero);
	if (tlb_flag(TLB_BARRIER))
		isb();
}

/* One kernel page, all ASIDs. */
static inline void __flush_tlb_kernel_page(unsigned long kaddr)
{
	kaddr &= PAGE_MASK;
	if (tlb_flag(TLB_WB))
		dsb(ishst);
	__tlb_op(TLB_V7_UIS_PAGE, "p15, 0, %0, c8, c3, 3", kaddr);
	__tlb_op(TLB_V6_U_PAGE, "p15, 0, %0, c8, c7, 1", kaddr);
	if (tlb_flag(TLB_BARRIER)) {
		dsb(ish);
		isb();
	}
}

/* Makes a written second-level entry visible to the table walker. */
static inline void flush_pmd_entry(void *pmd)
{
	__tlb_op(TLB_DCLEAN, "p15, 0, %0, c7, c10, 1	@ flush_pmd", pmd);
	if (tlb_flag(TLB_WB))
		dsb(ishst);
}

static inline void clean_pmd_entry(void *pmd)
{
	__tlb_op(TLB_DCLEAN, "p15, 0, %0, c7, c10, 1	@ flush_pmd", pmd);
}

#endif /* !__ASSEMBLY__ */

#endif
