/* SPDX-License-Identifier: GPL-2.0 */
/*
 * __raw_writesb(addr, buf, count): count byte writes of buf's bytes to one
 * device address. Single bytes align buf to a word; then 16 bytes at a
 * time are loaded as four words and written lowest byte first; bits 3 and
 * 2 of the count write 8 and 4 more; 0-3 single bytes end it.
 */
#include <norva/linkage.h>
#include "export.h"

	.text
	.arm
	.syntax unified

	@ The four bytes of \reg written to [r0], lowest first.
	.macro	wr4b reg
	strb	\reg, [r0]
	mov	\reg, \reg, lsr #8
	strb	\reg, [r0]
	mov	\reg, \reg, lsr #8
	strb	\reg, [r0]
	mov	\reg, \reg, lsr #8
	strb	\reg, [r0]
	.endm

ENTRY(__raw_writesb)
	teq	r2, #0
	bxeq	lr
	push	{r4-r6, lr}
	ands	ip, r1, #3
	beq	2f
	rsb	r4, ip, #4			@ bytes up to the word boundary
1:	ldrb	r3, [r1], #1
	strb	r3, [r0]
	subs	r2, r2, #1
	beq	.Lwsb_done
	subs	r4, r4, #1
	bne	1b
2:	subs	r2, r2, #16			@ the low four bits survive the borrow
	blo	4f
3:	ldmia	r1!, {r3-r6}
	wr4b	r3
	wr4b	r4
	wr4b	r5
	wr4b	r6
	subs	r2, r2, #16
	bhs	3b
4:	tst	r2, #8
	beq	5f
	ldmia	r1!, {r3, r4}
	wr4b	r3
	wr4b	r4
5:	tst	r2, #4
	beq	6f
	ldr	r3, [r1], #4
	wr4b	r3
6:	ands	r2, r2, #3
	beq	.Lwsb_done
7:	ldrb	r3, [r1], #1
	strb	r3, [r0]
	subs	r2, r2, #1
	bne	7b
.Lwsb_done:
	pop	{r4-r6, pc}
ENDPROC(__raw_writesb)
	export_symbol __raw_writesb
