/* SPDX-License-Identifier: GPL-2.0 */
/*
 * __raw_readsw(addr, buf, count): count 16-bit reads of one device address
 * into count halfwords of buf. A buffer at 2 mod 4 takes one halfword
 * first; a word-aligned buffer then takes 8 halfwords at a time paired into
 * four words (first halfword low) with one stm, then 4, 2 and 1 by the
 * count's low bits. An odd buffer gets its first and last bytes singly and
 * whole words in between, each from the pending high byte of the previous
 * halfword and the next two halfwords.
 */
#include <norva/linkage.h>
#include "export.h"

	.text
	.arm
	.syntax unified

	@ Two halfword reads of [r0] into \reg, the first in bits 0-15.
	.macro	rd2h reg
	ldrh	\reg, [r0]
	ldrh	ip, [r0]
	orr	\reg, \reg, ip, lsl #16
	.endm

ENTRY(__raw_readsw)
	teq	r2, #0
	bxeq	lr
	tst	r1, #1
	bne	.Lrsw_odd
	push	{r4-r6, lr}
	tst	r1, #2
	beq	1f
	ldrh	r3, [r0]
	strh	r3, [r1], #2
	subs	r2, r2, #1
	beq	.Lrsw_done
1:	subs	r2, r2, #8			@ the low three bits survive the borrow
	blo	3f
2:	rd2h	r3
	rd2h	r4
	rd2h	r5
	rd2h	r6
	stmia	r1!, {r3-r6}
	subs	r2, r2, #8
	bhs	2b
3:	tst	r2, #4
	beq	4f
	rd2h	r3
	rd2h	r4
	stmia	r1!, {r3, r4}
4:	tst	r2, #2
	beq	5f
	rd2h	r3
	str	r3, [r1], #4
5:	tst	r2, #1
	ldrhne	r3, [r0]
	strhne	r3, [r1]
.Lrsw_done:
	pop	{r4-r6, pc}

	@ Odd buffer: r3 holds the pending byte that belongs at [r1].
.Lrsw_odd:
	ldrh	r3, [r0]
	strb	r3, [r1], #1
	mov	r3, r3, lsr #8
	subs	r2, r2, #1
	beq	.Lrsw_last
	tst	r1, #3				@ at 2 mod 4: one more halfword by bytes
	beq	1f
	ldrh	ip, [r0]
	strb	r3, [r1], #1
	strb	ip, [r1], #1
	mov	r3, ip, lsr #8
	subs	r2, r2, #1
	beq	.Lrsw_last
1:	subs	r2, r2, #2
	blo	3f
2:	ldrh	ip, [r0]
	orr	r3, r3, ip, lsl #8
	ldrh	ip, [r0]
	orr	r3, r3, ip, lsl #24
	str	r3, [r1], #4
	mov	r3, ip, lsr #8
	subs	r2, r2, #2
	bhs	2b
3:	tst	r2, #1
	beq	.Lrsw_last
	ldrh	ip, [r0]
	strb	r3, [r1], #1
	strb	ip, [r1], #1
	mov	r3, ip, lsr #8
.Lrsw_last:
	strb	r3, [r1]
	bx	lr
ENDPROC(__raw_readsw)
	export_symbol __raw_readsw
