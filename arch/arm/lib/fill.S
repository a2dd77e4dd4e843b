/* SPDX-License-Identifier: GPL-2.0 */
/*
 * memset (also mmioset), __memset32 and __memset64: 64 bytes per loop
 * through four registers, then 32, 16, 8, 4, 2 and 1 by the bits of the
 * count. The 32- and 64-bit fills take a 4-byte aligned pointer and a byte
 * count (a multiple of 4, or of 8 for __memset64).
 */
#include <norva/linkage.h>

	.text
	.arm
	.syntax unified

ENTRY(mmioset)
ENTRY(memset)
	mov	ip, r0				@ r0 stays the result
	ands	r3, ip, #3
	beq	1f
	cmp	r2, #4
	blo	.Lfill_tail
	rsb	r3, r3, #4			@ 1-3 bytes to a word boundary
	sub	r2, r2, r3
	cmp	r3, #2
	strb	r1, [ip], #1
	strbge	r1, [ip], #1
	strbgt	r1, [ip], #1
1:	orr	r1, r1, r1, lsl #8
	orr	r1, r1, r1, lsl #16
	mov	r3, r1
	b	.Lfill_words
ENDPROC(memset)
ENDPROC(mmioset)

ENTRY(__memset32)
	mov	r3, r1
ENTRY(__memset64)				@ r1 low word, r3 high word
	mov	ip, r0
.Lfill_words:
	cmp	r2, #16
	blo	.Lfill_tail
	push	{r4, r5}
	mov	r4, r1
	mov	r5, r3
	subs	r2, r2, #64
	blo	2f
1:	stmia	ip!, {r1, r3, r4, r5}
	stmia	ip!, {r1, r3, r4, r5}
	stmia	ip!, {r1, r3, r4, r5}
	stmia	ip!, {r1, r3, r4, r5}
	subs	r2, r2, #64
	bhs	1b
2:	tst	r2, #32
	stmiane	ip!, {r1, r3, r4, r5}
	stmiane	ip!, {r1, r3, r4, r5}
	tst	r2, #16
	stmiane	ip!, {r1, r3, r4, r5}
	pop	{r4, r5}
.Lfill_tail:
	tst	r2, #8
	stmiane	ip!, {r1, r3}
	tst	r2, #4
	strne	r1, [ip], #4
	tst	r2, #2
	strbne	r1, [ip], #1
	strbne	r1, [ip], #1
	tst	r2, #1
	strbne	r1, [ip], #1
	bx	lr
ENDPROC(__memset64)
ENDPROC(__memset32)
