/* SPDX-License-Identifier: GPL-2.0 */
/*
 * memcpy (also mmiocpy) and memmove. Forward: align the destination with
 * single bytes, move 32-byte blocks through eight registers with the
 * source prefetched ahead, the remaining words through a computed branch
 * into an unrolled run, then 0-3 tail bytes. A misaligned source is read as
 * aligned words that are combined with shifts. memmove copies the same way
 * downward when a forward copy would overwrite source bytes not yet read.
 */
#include <norva/linkage.h>

	.text
	.arm
	.syntax unified

ENTRY(mmiocpy)
ENTRY(memcpy)
	push	{r0, r4-r8, lr}
	cmp	r2, #4
	blo	.Lf_tail
	ands	ip, r0, #3
	beq	1f
	rsb	ip, ip, #4			@ 1-3 bytes align the destination
	sub	r2, r2, ip
	cmp	ip, #2
	ldrb	r3, [r1], #1
	ldrbge	r4, [r1], #1
	ldrbgt	r5, [r1], #1
	strb	r3, [r0], #1
	strbge	r4, [r0], #1
	strbgt	r5, [r0], #1
	cmp	r2, #4
	blo	.Lf_tail
1:	ands	ip, r1, #3
	bne	.Lf_src_unaligned
	cmp	r2, #32
	blo	.Lf_words
	pld	[r1]
	pld	[r1, #28]
	cmp	r2, #128
	blo	3f
	pld	[r1, #60]
	pld	[r1, #92]
2:	pld	[r1, #124]			@ all but the last three blocks
	ldmia	r1!, {r3-r8, ip, lr}
	sub	r2, r2, #32
	stmia	r0!, {r3-r8, ip, lr}
	cmp	r2, #128
	bhs	2b
3:	ldmia	r1!, {r3-r8, ip, lr}
	sub	r2, r2, #32
	stmia	r0!, {r3-r8, ip, lr}
	cmp	r2, #32
	bhs	3b
.Lf_words:					@ 0-7 whole words
	and	ip, r2, #28
	rsb	ip, ip, #28
	add	pc, pc, ip
	nop
	ldr	r3, [r1], #4
	ldr	r4, [r1], #4
	ldr	r5, [r1], #4
	ldr	r6, [r1], #4
	ldr	r7, [r1], #4
	ldr	r8, [r1], #4
	ldr	lr, [r1], #4
	add	pc, pc, ip
	nop
	str	r3, [r0], #4
	str	r4, [r0], #4
	str	r5, [r0], #4
	str	r6, [r0], #4
	str	r7, [r0], #4
	str	r8, [r0], #4
	str	lr, [r0], #4
.Lf_tail:					@ bit 1 of the count: 2 bytes, bit 0: 1
	movs	r2, r2, lsl #31
	ldrbcs	r3, [r1], #1
	ldrbcs	r4, [r1], #1
	ldrbne	ip, [r1], #1
	strbcs	r3, [r0], #1
	strbcs	r4, [r0], #1
	strbne	ip, [r0], #1
	pop	{r0, r4-r8, pc}

/* Source k bytes past a word boundary: pull = 8k, push = 32 - 8k. */
	.macro	fwd_shift pull, push
	cmp	r2, #32
	blo	3f
	pld	[r1]
	pld	[r1, #28]
	cmp	r2, #128
	blo	2f
	pld	[r1, #60]
	pld	[r1, #92]
1:	pld	[r1, #124]
2:	.rept	2
	ldmia	r1!, {r4-r7}
	lsr	r3, lr, #\pull
	orr	r3, r3, r4, lsl #\push
	lsr	r4, r4, #\pull
	orr	r4, r4, r5, lsl #\push
	lsr	r5, r5, #\pull
	orr	r5, r5, r6, lsl #\push
	lsr	r6, r6, #\pull
	orr	r6, r6, r7, lsl #\push
	mov	lr, r7
	stmia	r0!, {r3-r6}
	.endr
	sub	r2, r2, #32
	cmp	r2, #128
	bhs	1b
	cmp	r2, #32
	bhs	2b
3:	cmp	r2, #4
	blo	4f
	lsr	r3, lr, #\pull
	ldr	lr, [r1], #4
	orr	r3, r3, lr, lsl #\push
	str	r3, [r0], #4
	sub	r2, r2, #4
	b	3b
4:	sub	r1, r1, #\push / 8		@ back to the first byte not copied
	b	.Lf_tail
	.endm

.Lf_src_unaligned:
	bic	r1, r1, #3
	ldr	lr, [r1], #4
	cmp	ip, #2
	beq	.Lf_shift2
	bgt	.Lf_shift3
	fwd_shift 8, 24
.Lf_shift2:
	fwd_shift 16, 16
.Lf_shift3:
	fwd_shift 24, 8
ENDPROC(memcpy)
ENDPROC(mmiocpy)

ENTRY(memmove)
	subs	ip, r0, r1
	cmphi	r2, ip
	bls	memcpy				@ dest <= src, or no harmful overlap
	push	{r0, r4-r8, lr}
	add	r1, r1, r2
	add	r0, r0, r2
	cmp	r2, #4
	blo	.Lb_tail
	ands	ip, r0, #3
	beq	1f
	sub	r2, r2, ip			@ 1-3 bytes down to alignment
	cmp	ip, #2
	ldrb	r3, [r1, #-1]!
	ldrbge	r4, [r1, #-1]!
	ldrbgt	r5, [r1, #-1]!
	strb	r3, [r0, #-1]!
	strbge	r4, [r0, #-1]!
	strbgt	r5, [r0, #-1]!
	cmp	r2, #4
	blo	.Lb_tail
1:	ands	ip, r1, #3
	bne	.Lb_src_unaligned
	cmp	r2, #32
	blo	.Lb_words
	pld	[r1, #-4]
	pld	[r1, #-32]
	cmp	r2, #128
	blo	3f
	pld	[r1, #-64]
	pld	[r1, #-96]
2:	pld	[r1, #-128]
	ldmdb	r1!, {r3-r8, ip, lr}
	sub	r2, r2, #32
	stmdb	r0!, {r3-r8, ip, lr}
	cmp	r2, #128
	bhs	2b
3:	ldmdb	r1!, {r3-r8, ip, lr}
	sub	r2, r2, #32
	stmdb	r0!, {r3-r8, ip, lr}
	cmp	r2, #32
	bhs	3b
.Lb_words:
	and	ip, r2, #28
	rsb	ip, ip, #28
	add	pc, pc, ip
	nop
	ldr	r3, [r1, #-4]!
	ldr	r4, [r1, #-4]!
	ldr	r5, [r1, #-4]!
	ldr	r6, [r1, #-4]!
	ldr	r7, [r1, #-4]!
	ldr	r8, [r1, #-4]!
	ldr	lr, [r1, #-4]!
	add	pc, pc, ip
	nop
	str	r3, [r0, #-4]!
	str	r4, [r0, #-4]!
	str	r5, [r0, #-4]!
	str	r6, [r0, #-4]!
	str	r7, [r0, #-4]!
	str	r8, [r0, #-4]!
	str	lr, [r0, #-4]!
.Lb_tail:
	movs	r2, r2, lsl #31
	ldrbne	r3, [r1, #-1]!
	ldrbcs	r4, [r1, #-1]!
	ldrbcs	ip, [r1, #-1]!
	strbne	r3, [r0, #-1]!
	strbcs	r4, [r0, #-1]!
	strbcs	ip, [r0, #-1]!
	pop	{r0, r4-r8, pc}

/*
 * Source end k bytes past a word boundary: each destination word is
 * (higher source word << push) | (lower source word >> pull), push = 32 - 8k.
 */
	.macro	bwd_shift pull, push
	cmp	r2, #32
	blo	3f
	pld	[r1, #-4]
	pld	[r1, #-32]
	cmp	r2, #128
	blo	2f
	pld	[r1, #-64]
	pld	[r1, #-96]
1:	pld	[r1, #-128]
2:	.rept	2
	ldmdb	r1!, {r3-r6}
	lsl	r7, lr, #\push
	orr	r7, r7, r6, lsr #\pull
	lsl	r6, r6, #\push
	orr	r6, r6, r5, lsr #\pull
	lsl	r5, r5, #\push
	orr	r5, r5, r4, lsr #\pull
	lsl	r4, r4, #\push
	orr	r4, r4, r3, lsr #\pull
	mov	lr, r3
	stmdb	r0!, {r4-r7}
	.endr
	sub	r2, r2, #32
	cmp	r2, #128
	bhs	1b
	cmp	r2, #32
	bhs	2b
3:	cmp	r2, #4
	blo	4f
	lsl	r3, lr, #\push
	ldr	lr, [r1, #-4]!
	orr	r3, r3, lr, lsr #\pull
	str	r3, [r0, #-4]!
	sub	r2, r2, #4
	b	3b
4:	add	r1, r1, #\pull / 8		@ aligned address + k
	b	.Lb_tail
	.endm

.Lb_src_unaligned:
	bic	r1, r1, #3
	ldr	lr, [r1]
	cmp	ip, #2
	beq	.Lb_shift2
	bgt	.Lb_shift3
	bwd_shift 8, 24
.Lb_shift2:
	bwd_shift 16, 16
.Lb_shift3:
	bwd_shift 24, 8
ENDPROC(memmove)
