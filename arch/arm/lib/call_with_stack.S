/* SPDX-License-Identifier: GPL-2.0 */
/* call_with_stack(fn, arg, sp): fn(arg) on the stack ending at sp. */
#include <norva/linkage.h>

	.text
	.arm
	.syntax unified

ENTRY(call_with_stack)
	str	sp, [r2, #-4]!			@ old stack pointer at sp - 4
	str	lr, [r2, #-4]!			@ return address at sp - 8
	mov	sp, r2
	mov	r2, r0
	mov	r0, r1
	blx	r2
	ldr	lr, [sp]
	ldr	sp, [sp, #4]
	bx	lr
ENDPROC(call_with_stack)
