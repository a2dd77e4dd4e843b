/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Macros shared by the exception entries: the register names, the frame
 * helpers and the current thread_info.
 */
#include <norva/linkage.h>
#include <asm/assembler.h>
#include <asm/ptrace.h>
#include <asm/thread_info.h>

#ifndef TI_FLAGS
#define TI_FLAGS 0
#define TI_PREEMPT 4
#define TI_ADDR_LIMIT 8
#define TI_USED_CP 76
#endif
#ifndef TIF_USING_IWMMXT
#define TIF_USING_IWMMXT 17
#endif

/* The user address limit set while an exception is handled. */
#define ENTRY_USER_DS 0xBF000000

/* Work the return to user mode must do first: signals, reschedule, notify. */
#define _TIF_WORK_MASK 0x7

tsk	.req	r9		@ current thread_info
why	.req	r8		@ set while a real system call is being served

	/* The thread_info of the running thread: the stack rounded down. */
	.macro get_thread_info, rd
	mov	\rd, sp, lsr #13
	mov	\rd, \rd, lsl #13
	.endm

	.macro disable_irq_notrace
	cpsid	i
	.endm

	.macro enable_irq_notrace
	cpsie	i
	.endm

	/* Clears the exclusive monitor with a store-exclusive to an unused word. */
	.macro clrex_below_frame, tmp1, tmp2
	sub	\tmp1, sp, #4
	strex	\tmp2, \tmp1, [\tmp1]
	.endm

	/* Restores the user registers from the frame at sp and returns to user mode. */
	.macro restore_user_regs
	ldr	r1, [sp, #S_PSR]
	ldr	lr, [sp, #S_PC]
	tst	r1, #(PSR_I_BIT | 0x0000000f)
	bne	1f
	msr	spsr_cxsf, r1
	clrex_below_frame r2, r3
	ldmia	sp, {r0 - lr}^
	add	sp, sp, #PT_REGS_SIZE
	movs	pc, lr
1:	bl	__bad_user_psr
	.endm
