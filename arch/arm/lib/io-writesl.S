/* SPDX-License-Identifier: GPL-2.0 */
/*
 * __raw_writesl(addr, buf, count): count 32-bit writes of buf's words to
 * one device address. Word-aligned: four words loaded at a time, then 2
 * and 1. Misaligned by k bytes: the aligned words that contain the buffer
 * are loaded and each item written as (previous >> 8k) | (next << 32 - 8k);
 * only the words holding the buffer's first and last bytes are read.
 */
#include <norva/linkage.h>
#include "export.h"

	.text
	.arm
	.syntax unified

ENTRY(__raw_writesl)
	teq	r2, #0
	bxeq	lr
	push	{r4-r6, lr}
	tst	r1, #3
	bne	.Lwsl_unaligned
	subs	r2, r2, #4			@ the low two bits survive the borrow
	blo	2f
1:	ldmia	r1!, {r3-r6}
	str	r3, [r0]
	str	r4, [r0]
	str	r5, [r0]
	str	r6, [r0]
	subs	r2, r2, #4
	bhs	1b
2:	tst	r2, #2
	beq	3f
	ldmia	r1!, {r3, r4}
	str	r3, [r0]
	str	r4, [r0]
3:	tst	r2, #1
	ldrne	r3, [r1]
	strne	r3, [r0]
	pop	{r4-r6, pc}

.Lwsl_unaligned:
	and	r4, r1, #3
	mov	r4, r4, lsl #3			@ 8k
	rsb	r5, r4, #32			@ 32 - 8k
	bic	r1, r1, #3
	ldr	r3, [r1], #4
	mov	r3, r3, lsr r4
1:	ldr	ip, [r1], #4
	orr	r3, r3, ip, lsl r5
	str	r3, [r0]
	mov	r3, ip, lsr r4
	subs	r2, r2, #1
	bne	1b
	pop	{r4-r6, pc}
ENDPROC(__raw_writesl)
	export_symbol __raw_writesl
