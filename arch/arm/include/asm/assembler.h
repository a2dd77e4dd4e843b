/* SPDX-License-Identifier: GPL-2.0 */
/* Assembly helpers shared by the entry and processor code. */
#ifndef _ASM_ARM_ASSEMBLER_H
#define _ASM_ARM_ASSEMBLER_H

#ifndef __ASSEMBLY__
#error "Only include this from assembly code"
#endif

#include <asm/virt.h>

/* THREAD_SIZE of the initial task, and where its stack starts. */
#ifndef THREAD_SIZE
#define THREAD_SIZE 8192
#endif
#ifndef THREAD_START_SP
#define THREAD_START_SP (THREAD_SIZE - 8)
#endif

#define W(instr) instr
#define BSYM(sym) sym

/*
 * SMP-on-UP alternatives: ALT_SMP's instruction is replaced at boot by the
 * following ALT_UP's when the system turns out to be a uniprocessor. Each
 * record in ".alt.smp.init" is {address of the SMP instruction, UP word}.
 */
#define ALT_SMP(instr...) \
9998:	instr

#define ALT_UP(instr...)                                               \
	.pushsection ".alt.smp.init", "a";                                 \
	.long 9998b;                                                       \
9997:	instr;                                                          \
	.if . - 9997b != 4;                                                \
	.error "ALT_UP() content must assemble to exactly 4 bytes";        \
	.endif;                                                            \
	.popsection

#define ALT_UP_B(label)                                                \
	.pushsection ".alt.smp.init", "a";                                 \
	.long 9998b;                                                       \
	W(b) . + (label - 9998b);                                          \
	.popsection

	.macro instr_sync
	isb
	.endm

	.macro ret, reg
	mov pc, \reg
	.endm

	.macro retne, reg
	movne pc, \reg
	.endm

	.macro reteq, reg
	moveq pc, \reg
	.endm

	.macro reths, reg
	movhs pc, \reg
	.endm

	.macro badr, reg, sym
	adr \reg, \sym
	.endm

	/* Leave HYP or any other mode for SVC, with IRQ, FIQ (and in HYP, aborts) masked. */
	.macro safe_svcmode_maskall reg:req
	mrs \reg, cpsr
	and \reg, \reg, #MODE_MASK
	teq \reg, #HYP_MODE
	mov \reg, #(PSR_I_BIT | PSR_F_BIT | SVC_MODE)
	bne 1f
	orr \reg, \reg, #PSR_A_BIT
	adr lr, 2f
	msr spsr_cxsf, \reg
	msr elr_hyp, lr
	eret
1:	msr cpsr_c, \reg
2:
	.endm

	/* Cache-line size helpers: the minimum D/I line sizes from CTR. */
	.macro dcache_line_size, reg, tmp
	mrc p15, 0, \tmp, c0, c0, 1
	lsr \tmp, \tmp, #16
	and \tmp, \tmp, #0xf
	mov \reg, #4
	mov \reg, \reg, lsl \tmp
	.endm

	.macro icache_line_size, reg, tmp
	mrc p15, 0, \tmp, c0, c0, 1
	and \tmp, \tmp, #0xf
	mov \reg, #4
	mov \reg, \reg, lsl \tmp
	.endm

#endif
