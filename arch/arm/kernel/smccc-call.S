/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Calls into firmware by the SMC calling convention. a0-a3 arrive in r0-r3,
 * a4-a7, res and quirk on the stack; a4-a7 go to r4-r7, which are kept for
 * the caller. After the call r0-r3 are stored in res and, when a quirk
 * record with id 1 is given, r6 in its state word.
 */
#include <norva/linkage.h>
#include <asm/assembler.h>

	.arch armv7ve
	.arch_extension sec
	.arch_extension virt
	.arm
	.text

	.macro SMCCC instr
	mov r12, sp
	push {r4-r7, lr}
	ldm r12, {r4-r7}
	\instr #0
	ldr r12, [sp, #(5 * 4 + 20)]		@ quirk
	cmp r12, #0
	beq 1f
	ldr lr, [r12]				@ quirk->id
	cmp lr, #1
	streq r6, [r12, #4]			@ quirk->state.a6
1:	ldr r12, [sp, #(5 * 4 + 16)]		@ res
	stm r12, {r0-r3}
	pop {r4-r7, pc}
	.endm

ENTRY(__arm_smccc_smc)
	SMCCC smc
ENDPROC(__arm_smccc_smc)

ENTRY(__arm_smccc_hvc)
	SMCCC hvc
ENDPROC(__arm_smccc_hvc)
