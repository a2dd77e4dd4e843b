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

/* The two argument words pushed below the frame while a call runs. */
#define S_OFF 8

scno	.req	r7		@ system-call number
tbl	.req	r8		@ sys_call_table while a call is dispatched
why	.req	r8		@ on the way out: non-zero after a real system call
tsk	.req	r9		@ current thread_info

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

	/*
	 * Restores the user registers from the frame at sp + offset and returns
	 * to user mode; fast = 1 keeps r0 (a system call's result) as it is.
	 */
	.macro restore_user_regs, fast = 0, offset = 0
	ldr	r1, [sp, #\offset + S_PSR]
	ldr	lr, [sp, #\offset + S_PC]
	tst	r1, #(PSR_I_BIT | 0x0000000f)
	bne	1f
	msr	spsr_cxsf, r1
	clrex_below_frame r2, r3
	.if	\offset
	add	sp, sp, #\offset
	.endif
	.if	\fast
	ldmib	sp, {r1 - lr}^
	.else
	ldmia	sp, {r0 - lr}^
	.endif
	add	sp, sp, #PT_REGS_SIZE
	movs	pc, lr
1:	bl	__bad_user_psr
	.endm

	/* A user-mode return with a widened address limit is a kernel bug. */
	.macro check_addr_limit, tmp
	ldr	\tmp, [tsk, #TI_ADDR_LIMIT]
	cmp	\tmp, #ENTRY_USER_DS
	blne	addr_limit_check_failed
	.endm
