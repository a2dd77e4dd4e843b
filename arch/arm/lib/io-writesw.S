/* SPDX-License-Identifier: GPL-2.0 */
/*
 * __raw_writesw(addr, buf, count): count 16-bit writes of buf's halfwords
 * to one device address. A buffer at 2 mod 4 gives one halfword first; a
 * word-aligned buffer then gives four words at a time, each written as two
 * halfwords (low half first), then 4, 2 and 1 by the count's low bits. An
 * odd buffer reads the aligned words that contain it and forms each
 * halfword from the high byte of one word position and the low byte of the
 * next.
 */
#include <norva/linkage.h>
#include "export.h"

	.text
	.arm
	.syntax unified

	@ The two halves of \reg written to [r0], low half first.
	.macro	wr2h reg
	strh	\reg, [r0]
	mov	\reg, \reg, lsr #16
	strh	\reg, [r0]
	.endm

ENTRY(__raw_writesw)
	teq	r2, #0
	bxeq	lr
	push	{r4-r6, lr}
	tst	r1, #1
	bne	.Lwsw_odd
	tst	r1, #2
	beq	1f
	ldrh	r3, [r1], #2
	strh	r3, [r0]
	subs	r2, r2, #1
	beq	.Lwsw_done
1:	subs	r2, r2, #8			@ the low three bits survive the borrow
	blo	3f
2:	ldmia	r1!, {r3-r6}
	wr2h	r3
	wr2h	r4
	wr2h	r5
	wr2h	r6
	subs	r2, r2, #8
	bhs	2b
3:	tst	r2, #4
	beq	4f
	ldmia	r1!, {r3, r4}
	wr2h	r3
	wr2h	r4
4:	tst	r2, #2
	beq	5f
	ldr	r3, [r1], #4
	wr2h	r3
5:	tst	r2, #1
	ldrhne	r3, [r1]
	strhne	r3, [r0]
.Lwsw_done:
	pop	{r4-r6, pc}

	@ Odd buffer at 8k bits into its word (k = 1 or 3): r3 holds the word
	@ shifted so that its next unused byte is lowest, r4 = 8k.
	@ Each word step yields the halfword that straddles the boundary and,
	@ when k = 1, also one inside the next word.
.Lwsw_odd:
	and	r4, r1, #3
	mov	r4, r4, lsl #3
	bic	r1, r1, #3
	ldr	r3, [r1], #4
	mov	r3, r3, lsr r4
	cmp	r4, #8
	bne	2f
	@ k = 1: bytes 1-2 of the first word make the first halfword.
	strh	r3, [r0]
	mov	r3, r3, lsr #16
	subs	r2, r2, #1
	beq	.Lwsw_done
2:	@ r3 holds one byte (the word's byte 3); the next word completes it.
	ldr	r6, [r1], #4
	orr	ip, r3, r6, lsl #8
	strh	ip, [r0]
	subs	r2, r2, #1
	beq	.Lwsw_done
	mov	ip, r6, lsr #8			@ bytes 1-2 of the word
	strh	ip, [r0]
	mov	r3, r6, lsr #24
	subs	r2, r2, #1
	bne	2b
	b	.Lwsw_done
ENDPROC(__raw_writesw)
	export_symbol __raw_writesw
