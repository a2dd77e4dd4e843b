/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The context switch and a new thread's first return.
 */
#include <norva/linkage.h>
#include <asm/thread_info.h>

	.arm
	.text

/*
 * struct task_struct *__switch_to(prev, prev_ti, next_ti): r0 = prev,
 * r1 = prev's thread_info, r2 = next's. Saves r4-r10, fp, sp and the
 * return address in prev's cpu_context; swaps the user thread-ID
 * registers (TPIDRURO from next's tp_value[0], TPIDRURW saved into prev's
 * tp_value[1] and loaded from next's); tells the thread notifiers of the
 * switch with next's thread_info; resumes next with r0 = prev.
 */
ENTRY(__switch_to)
	add	ip, r1, #TI_CPU_SAVE
	stmia	ip, {r4 - sl, fp, sp, lr}
	ldr	r4, [r2, #TI_TP_VALUE]
	ldr	r5, [r2, #TI_TP_VALUE + 4]
	mrc	p15, 0, r6, c13, c0, 2		@ prev's TPIDRURW
	mcr	p15, 0, r4, c13, c0, 3		@ TPIDRURO := next's TLS
	mcr	p15, 0, r5, c13, c0, 2		@ TPIDRURW := next's
	str	r6, [r1, #TI_TP_VALUE + 4]
	mov	r5, r0				@ prev, across the call
	add	r4, r2, #TI_CPU_SAVE
	ldr	r0, =thread_notify_head
	mov	r1, #THREAD_NOTIFY_SWITCH
	bl	atomic_notifier_call_chain	@ (head, switch, next's thread_info)
	mov	r0, r5
	ldmia	r4, {r4 - sl, fp, sp, pc}
ENDPROC(__switch_to)

/*
 * A new thread's first instructions: finish the switch (r0 = the task
 * switched away from), then for a kernel thread call r5(r4). A thread
 * whose function returns goes on to user mode.
 */
ENTRY(ret_from_fork)
	bl	schedule_tail
	cmp	r5, #0
	beq	1f
	mov	r0, r4
	blx	r5
1:	b	ret_from_exception		@ to user mode, no system call to restart
ENDPROC(ret_from_fork)
