/* SPDX-License-Identifier: GPL-2.0 */
/*
 * __raw_readsb(addr, buf, count): count byte reads of one device address
 * into buf. Single bytes align buf to a word; then 16 bytes at a time are
 * assembled into four words (first byte lowest) and stored with one stm;
 * bits 3 and 2 of the count move 8 and 4 more; 0-3 single bytes end it.
 */
#include <norva/linkage.h>
#include "export.h"

	.text
	.arm
	.syntax unified

	@ Four byte reads of [r0] into \reg, the first in bits 0-7.
	.macro	rd4b reg
	ldrb	\reg, [r0]
	ldrb	ip, [r0]
	orr	\reg, \reg, ip, lsl #8
	ldrb	ip, [r0]
	orr	\reg, \reg, ip, lsl #16
	ldrb	ip, [r0]
	orr	\reg, \reg, ip, lsl #24
	.endm

ENTRY(__raw_readsb)
	teq	r2, #0
	bxeq	lr
	push	{r4-r6, lr}
	ands	ip, r1, #3
	beq	2f
	rsb	r4, ip, #4			@ bytes up to the word boundary
1:	ldrb	r3, [r0]
	strb	r3, [r1], #1
	subs	r2, r2, #1
	beq	.Lrsb_done
	subs	r4, r4, #1
	bne	1b
2:	subs	r2, r2, #16			@ the low four bits survive the borrow
	blo	4f
3:	rd4b	r3
	rd4b	r4
	rd4b	r5
	rd4b	r6
	stmia	r1!, {r3-r6}
	subs	r2, r2, #16
	bhs	3b
4:	tst	r2, #8
	beq	5f
	rd4b	r3
	rd4b	r4
	stmia	r1!, {r3, r4}
5:	tst	r2, #4
	beq	6f
	rd4b	r3
	str	r3, [r1], #4
6:	ands	r2, r2, #3
	beq	.Lrsb_done
7:	ldrb	r3, [r0]
	strb	r3, [r1], #1
	subs	r2, r2, #1
	bne	7b
.Lrsb_done:
	pop	{r4-r6, pc}
ENDPROC(__raw_readsb)
	export_symbol __raw_readsb
