/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The system-call entry and every return to user mode. A call saves the
 * user registers as a pt_regs frame, pushes arguments 5 and 6 below it and
 * dispatches on r7 through sys_call_table; numbers from 400 to 0xEFFFF get
 * -ENOSYS, numbers from 0xF0000 up (negative ones too) go to arm_syscall.
 * The way out runs pending work (reschedule, signals, notify-resume) while
 * any is flagged, with IRQs masked between the last test and the restore.
 */
#include "entry-header.S"
#include <asm/unistd.h>

	.arm
	.section .entry.text, "ax"

	/* The speculation barrier after the index clamp. */
	.macro	csdb
	.inst	0xe320f014
	.endm

	/*
	 * Calls table entry scno with return address ret; the index is clamped
	 * to 0 for numbers past the table so that a mispredicted load stays
	 * inside it. reload = 1 first takes r0-r6 from the frame again and
	 * rewrites the two pushed argument words (a tracer may have changed
	 * them). Falls through, flags from the compare, when scno >= 400.
	 */
	.macro	invoke_syscall, table, nr, tmp, ret, reload = 0
	mov	\tmp, \nr
	cmp	\tmp, #NR_syscalls
	movcs	\tmp, #0
	csdb
	badr	lr, \ret
	.if	\reload
	add	r1, sp, #S_R0 + S_OFF
	ldmcc	r1, {r0 - r6}
	stmcc	sp, {r4, r5}
	.endif
	ldrcc	pc, [\table, \tmp, lsl #2]
	.endm

/*
 * The return after a system call, with r0 the result and the two argument
 * words still pushed. With no work flagged r0 goes back untouched.
 */
ENTRY(ret_fast_syscall)
__ret_fast_syscall:
	disable_irq_notrace
	check_addr_limit r2
	ldr	r1, [tsk, #TI_FLAGS]
	tst	r1, #(_TIF_SYSCALL_WORK | _TIF_WORK_MASK)
	bne	fast_work_pending
	restore_user_regs fast = 1, offset = S_OFF

fast_work_pending:
	str	r0, [sp, #S_R0 + S_OFF]!	@ the result into the frame; drop the words
	tst	r1, #_TIF_SYSCALL_WORK
	bne	__sys_trace_return_nosave
slow_work_pending:
	mov	r0, sp				@ regs
	mov	r2, why				@ syscall
	bl	do_work_pending
	cmp	r0, #0
	beq	no_work_pending
	movlt	scno, #__NR_restart_syscall	@ restart through sys_restart_syscall
	ldmia	sp, {r0 - r6}			@ the same call again, at once
	adr	tbl, sys_call_table_addr
	ldr	tbl, [tbl]
	enable_irq_notrace
	b	local_restart
ENDPROC(ret_fast_syscall)

/*
 * The common return to user mode, entered with why set. ret_to_user masks
 * IRQs first; ret_to_user_from_irq is entered with them masked.
 */
ENTRY(ret_to_user)
ret_slow_syscall:
	disable_irq_notrace
ENTRY(ret_to_user_from_irq)
	check_addr_limit r2
	ldr	r1, [tsk, #TI_FLAGS]
	tst	r1, #_TIF_WORK_MASK
	bne	slow_work_pending
no_work_pending:
	restore_user_regs fast = 0, offset = 0
ENDPROC(ret_to_user_from_irq)
ENDPROC(ret_to_user)

/* After an exception taken in user mode: not a system call. */
ENTRY(ret_from_exception)
	get_thread_info tsk
	mov	why, #0
	b	ret_to_user
ENDPROC(ret_from_exception)

/*
 * The supervisor-call entry and its two branch-history-clearing forms,
 * which save r0-r12 first and then join it.
 */
	.align	5
ENTRY(vector_bhb_loop8_swi)
	sub	sp, sp, #PT_REGS_SIZE
	stmia	sp, {r0 - r12}
	mov	r8, #8
1:	b	2f
2:	subs	r8, r8, #1
	bne	1b
	dsb	sy
	isb	sy
	b	vector_swi_saved
ENDPROC(vector_bhb_loop8_swi)

	.align	5
ENTRY(vector_bhb_bpiall_swi)
	sub	sp, sp, #PT_REGS_SIZE
	stmia	sp, {r0 - r12}
	mcr	p15, 0, r8, c7, c5, 6		@ BPIALL
	isb	sy
	b	vector_swi_saved
ENDPROC(vector_bhb_bpiall_swi)

	.align	5
ENTRY(vector_swi)
	sub	sp, sp, #PT_REGS_SIZE
	stmia	sp, {r0 - r12}
vector_swi_saved:
	add	r8, sp, #S_PC
	stmdb	r8, {sp, lr}^			@ the user sp and lr
	mrs	r8, spsr
	str	lr, [sp, #S_PC]			@ the return address
	str	r8, [sp, #S_PSR]
	str	r0, [sp, #S_OLD_R0]
	mov	fp, #0

	ldr	ip, =cr_alignment
	ldr	ip, [ip]
	mrc	p15, 0, r10, c1, c0, 0
	teq	ip, r10
	mcrne	p15, 0, ip, c1, c0, 0
	enable_irq_notrace

	adr	tbl, sys_call_table_addr
	ldr	tbl, [tbl]
	get_thread_info tsk

local_restart:
	ldr	r10, [tsk, #TI_FLAGS]
	stmdb	sp!, {r4, r5}			@ arguments 5 and 6
	tst	r10, #_TIF_SYSCALL_WORK
	bne	__sys_trace

	invoke_syscall tbl, scno, r10, __ret_fast_syscall

	add	r1, sp, #S_OFF			@ regs
2:	cmp	scno, #__ARM_NR_BASE		@ unsigned: negative numbers too
	movhs	r0, scno
	bhs	arm_syscall
	mov	why, #0				@ no slot: no restart processing
	b	sys_ni_syscall
ENDPROC(vector_swi)

/*
 * A thread with system-call work: the tracer sees the call first and may
 * change its number (-1 skips it) and its arguments.
 */
__sys_trace:
	add	r0, sp, #S_OFF
	mov	r1, scno
	bl	syscall_trace_enter
	mov	scno, r0
	invoke_syscall tbl, scno, r10, __sys_trace_return, reload = 1
	cmn	scno, #1			@ skipped: slot 0 keeps the tracer's result
	bne	3f
	add	sp, sp, #S_OFF
	b	__sys_trace_return_nosave
3:	add	r1, sp, #S_OFF
	b	2b
ENDPROC(__sys_trace)

__sys_trace_return:
	str	r0, [sp, #S_R0 + S_OFF]!
	mov	r0, sp
	bl	syscall_trace_exit
	b	ret_slow_syscall
ENDPROC(__sys_trace_return)

__sys_trace_return_nosave:
	enable_irq_notrace
	mov	r0, sp
	bl	syscall_trace_exit
	b	ret_slow_syscall
ENDPROC(__sys_trace_return_nosave)

	.align	2
sys_call_table_addr:
	.word	sys_call_table

/*
 * The wrappers: sigreturn clears why so that a restored r0 never looks like
 * a call to restart; statfs64 takes 88 as the size of the 84-byte structure.
 */
ENTRY(sys_sigreturn_wrapper)
	add	r0, sp, #S_OFF
	mov	why, #0
	b	sys_sigreturn
ENDPROC(sys_sigreturn_wrapper)

ENTRY(sys_rt_sigreturn_wrapper)
	add	r0, sp, #S_OFF
	mov	why, #0
	b	sys_rt_sigreturn
ENDPROC(sys_rt_sigreturn_wrapper)

ENTRY(sys_statfs64_wrapper)
	teq	r1, #88
	moveq	r1, #84
	b	sys_statfs64
ENDPROC(sys_statfs64_wrapper)

ENTRY(sys_fstatfs64_wrapper)
	teq	r1, #88
	moveq	r1, #84
	b	sys_fstatfs64
ENDPROC(sys_fstatfs64_wrapper)

	.ltorg
