/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Returns to user mode after an exception or interrupt: pending work is
 * done first (while any is flagged), then the saved user registers are
 * restored. The system-call entry joins this file with the system calls.
 */
#include "entry-header.S"

	.arm
	.text

	/* Done with IRQs masked: the flags cannot change underneath the test. */
	.weak	do_work_pending
ENTRY(ret_to_user_from_irq)
	ldr	r1, [tsk, #TI_FLAGS]
	tst	r1, #_TIF_WORK_MASK
	bne	slow_work_pending
no_work_pending:
	restore_user_regs
ENDPROC(ret_to_user_from_irq)

ENTRY(ret_to_user)
	disable_irq_notrace
	ldr	r1, [tsk, #TI_FLAGS]
	tst	r1, #_TIF_WORK_MASK
	beq	no_work_pending
slow_work_pending:
	ldr	r3, =do_work_pending
	cmp	r3, #0
	beq	no_work_pending
	mov	r0, sp
	mov	r2, why
	blx	r3
	get_thread_info tsk
	b	ret_to_user
ENDPROC(ret_to_user)

/* After an exception taken in user mode: not a system call. */
ENTRY(ret_from_exception)
	get_thread_info tsk
	mov	why, #0
	b	ret_to_user
ENDPROC(ret_from_exception)
