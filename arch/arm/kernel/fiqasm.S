/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The FIQ-mode banked registers: regs points at seven words, r8-r12, sp
 * and lr. The switch to FIQ mode masks IRQs and FIQs; the caller's mode
 * (whose lr is banked apart) is restored.
 */
#include <norva/linkage.h>
#include <asm/assembler.h>
#include <asm/ptrace.h>

	.arm
	.text

ENTRY(__set_fiq_regs)
	mov	r2, #PSR_I_BIT | PSR_F_BIT | FIQ_MODE
	mrs	r1, cpsr
	msr	cpsr_c, r2
	ldmia	r0!, {r8 - r12}
	ldr	sp, [r0], #4
	ldr	lr, [r0]
	msr	cpsr_c, r1
	ret	lr
ENDPROC(__set_fiq_regs)

ENTRY(__get_fiq_regs)
	mov	r2, #PSR_I_BIT | PSR_F_BIT | FIQ_MODE
	mrs	r1, cpsr
	msr	cpsr_c, r2
	stmia	r0!, {r8 - r12}
	str	sp, [r0], #4
	str	lr, [r0]
	msr	cpsr_c, r1
	ret	lr
ENDPROC(__get_fiq_regs)
