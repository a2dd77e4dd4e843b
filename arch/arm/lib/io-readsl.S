/* SPDX-License-Identifier: GPL-2.0 */
/*
 * __raw_readsl(addr, buf, count): count 32-bit reads of one device address
 * into count words of buf. Word-aligned: four words at a time with one
 * stm, then 2 and 1. Misaligned by k bytes: the first word read is stored
 * as 4 - k single bytes up to the word boundary, each further read is
 * combined with the k bytes still pending into an aligned word store, and
 * the last k pending bytes are stored singly.
 */
#include <norva/linkage.h>
#include "export.h"

	.text
	.arm
	.syntax unified

ENTRY(__raw_readsl)
	teq	r2, #0
	bxeq	lr
	push	{r4-r6, lr}
	tst	r1, #3
	bne	.Lrsl_unaligned
	subs	r2, r2, #4			@ the low two bits survive the borrow
	blo	2f
1:	ldr	r3, [r0]
	ldr	r4, [r0]
	ldr	r5, [r0]
	ldr	r6, [r0]
	stmia	r1!, {r3-r6}
	subs	r2, r2, #4
	bhs	1b
2:	tst	r2, #2
	beq	3f
	ldr	r3, [r0]
	ldr	r4, [r0]
	stmia	r1!, {r3, r4}
3:	tst	r2, #1
	ldrne	r3, [r0]
	strne	r3, [r1]
	pop	{r4-r6, pc}

	@ r4 = 8k, r5 = 32 - 8k; r3 holds the k pending bytes, lowest first.
.Lrsl_unaligned:
	and	r4, r1, #3
	mov	r4, r4, lsl #3
	rsb	r5, r4, #32
	ldr	r3, [r0]
1:	strb	r3, [r1], #1
	mov	r3, r3, lsr #8
	tst	r1, #3
	bne	1b
	subs	r2, r2, #1
	beq	3f
2:	ldr	ip, [r0]
	orr	r3, r3, ip, lsl r4
	str	r3, [r1], #4
	mov	r3, ip, lsr r5
	subs	r2, r2, #1
	bne	2b
3:	strb	r3, [r1], #1
	mov	r3, r3, lsr #8
	subs	r4, r4, #8
	bne	3b
	pop	{r4-r6, pc}
ENDPROC(__raw_readsl)
	export_symbol __raw_readsl
