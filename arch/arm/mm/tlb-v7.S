/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ARMv7 TLB maintenance by address range: inner shareable, all ASIDs on
 * SMP; local, by address (and ASID for user mappings) on a uniprocessor.
 */
#include <norva/linkage.h>
#include <asm/assembler.h>
#include <asm/page.h>
#include <asm/proc-fns.h>
#include <asm/tlbflush.h>

	.arch armv7ve
	.arm
	.text

/* v7wbi_flush_user_tlb_range(start, end, vma) */
ENTRY(v7wbi_flush_user_tlb_range)
	ldr r3, [r2, #VMA_VM_MM]		@ vma->vm_mm
	ldr r3, [r3, #MM_CONTEXT_ID]
	dsb ish
	mov r0, r0, lsr #PAGE_SHIFT
	and r3, r3, #0xff			@ ASID
	orr r0, r3, r0, lsl #PAGE_SHIFT		@ first page | ASID
1:	ALT_SMP(mcr p15, 0, r0, c8, c3, 3)	@ TLBIMVAAIS
	ALT_UP(mcr p15, 0, r0, c8, c7, 1)	@ TLBIMVA
	add r0, r0, #PAGE_SIZE
	cmp r0, r1
	blo 1b
	dsb ish
	ret lr
ENDPROC(v7wbi_flush_user_tlb_range)

/* v7wbi_flush_kern_tlb_range(start, end) */
ENTRY(v7wbi_flush_kern_tlb_range)
	dsb ish
	mov r0, r0, lsr #PAGE_SHIFT
	mov r0, r0, lsl #PAGE_SHIFT
1:	ALT_SMP(mcr p15, 0, r0, c8, c3, 3)	@ TLBIMVAAIS
	ALT_UP(mcr p15, 0, r0, c8, c7, 1)	@ TLBIMVA
	add r0, r0, #PAGE_SIZE
	cmp r0, r1
	blo 1b
	dsb ish
	isb
	ret lr
ENDPROC(v7wbi_flush_kern_tlb_range)

	.section ".rodata"
	.align 2
	.globl v7wbi_tlb_fns
	.type v7wbi_tlb_fns, %object
v7wbi_tlb_fns:
	.long v7wbi_flush_user_tlb_range
	.long v7wbi_flush_kern_tlb_range
	ALT_SMP(.long v7wbi_tlb_flags_smp)
	ALT_UP(.long v7wbi_tlb_flags_up)
	.size v7wbi_tlb_fns, . - v7wbi_tlb_fns
