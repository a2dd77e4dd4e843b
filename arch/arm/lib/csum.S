/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Internet checksum primitives. The words are added through one carry
 * chain, so the control flow between additions uses only instructions that
 * leave the carry alone (tst/teq with small immediates, sub without s); the
 * last carry is added once at the end. Bytes at odd positions go to lane 1
 * (bits 8-15); an odd buffer rotates the sum right by 8 bits at entry and
 * the result again at exit.
 */
#include <norva/linkage.h>
#include "export.h"

	.text
	.arm
	.syntax unified

/* __wsum csum_partial(const void *buf, int len, __wsum sum) */
ENTRY(csum_partial)
	teq	r1, #0
	moveq	r0, r2
	bxeq	lr
	push	{r4-r7, lr}
	ands	r7, r0, #1			@ odd buffer
	rorne	r2, r2, #8
	cmp	r1, #8
	blo	.Lsmall
	adds	r2, r2, #0			@ start the chain: carry clear
	teq	r7, #0
	beq	1f
	ldrb	r3, [r0], #1			@ odd: one byte in lane 1
	sub	r1, r1, #1
	adcs	r2, r2, r3, lsl #8
1:	tst	r0, #2
	beq	2f
	ldrh	r3, [r0], #2			@ at 2 mod 4: one halfword
	sub	r1, r1, #2
	adcs	r2, r2, r3
2:	lsr	r6, r1, #5
	teq	r6, #0
	beq	4f
3:	ldmia	r0!, {r3, r4, r5, ip}		@ 32 bytes a round
	adcs	r2, r2, r3
	adcs	r2, r2, r4
	adcs	r2, r2, r5
	adcs	r2, r2, ip
	ldmia	r0!, {r3, r4, r5, ip}
	adcs	r2, r2, r3
	adcs	r2, r2, r4
	adcs	r2, r2, r5
	adcs	r2, r2, ip
	sub	r6, r6, #1
	teq	r6, #0
	bne	3b
4:	and	r6, r1, #28			@ whole words left
5:	teq	r6, #0
	beq	6f
	ldr	r3, [r0], #4
	adcs	r2, r2, r3
	sub	r6, r6, #4
	b	5b
6:	tst	r1, #2
	ldrhne	r3, [r0], #2
	adcsne	r2, r2, r3
	tst	r1, #1
	ldrbne	r3, [r0], #1
	adcsne	r2, r2, r3			@ last byte in lane 0
.Ldone:
	adc	r2, r2, #0
	teq	r7, #0
	rorne	r2, r2, #8
	mov	r0, r2
	pop	{r4-r7, pc}

.Lsmall:					@ 1-7 bytes
	adds	r2, r2, #0
	teq	r7, #0
	beq	1f
	ldrb	r3, [r0], #1
	sub	r1, r1, #1
	adcs	r2, r2, r3, lsl #8
1:	tst	r1, #6				@ halfwords while 2 or more remain
	beq	2f
	ldrh	r3, [r0], #2
	sub	r1, r1, #2
	adcs	r2, r2, r3
	b	1b
2:	tst	r1, #1
	ldrbne	r3, [r0], #1
	adcsne	r2, r2, r3
	b	.Ldone
ENDPROC(csum_partial)

/*
 * __wsum csum_partial_copy_nocheck(const void *src, void *dst, int len,
 * __wsum sum): the copy, then the sum over the destination (whose lanes the
 * bytes take). The incoming sum is not rotated for an odd destination, only
 * the result, so it is rotated left by 8 here to cancel csum_partial's
 * entry rotation.
 */
ENTRY(csum_partial_copy_nocheck)
	teq	r2, #0				@ nothing to copy: the sum as given,
	moveq	r0, r3				@ not rotated for an odd dst
	bxeq	lr
	push	{r1-r3, lr}
	mov	ip, r0
	mov	r0, r1
	mov	r1, ip
	bl	memcpy
	pop	{r0-r2, lr}
	tst	r0, #1
	rorne	r2, r2, #24
	b	csum_partial
ENDPROC(csum_partial_copy_nocheck)

/*
 * __wsum __csum_ipv6_magic(const void *saddr, const void *daddr, u32 len,
 * u32 proto, __wsum sum): len + proto + daddr + saddr + sum.
 */
ENTRY(__csum_ipv6_magic)
	push	{r4, lr}
	adds	r2, r2, r3
	ldmia	r1, {r3, r4, ip, lr}
	adcs	r2, r2, r3
	adcs	r2, r2, r4
	adcs	r2, r2, ip
	adcs	r2, r2, lr
	ldmia	r0, {r3, r4, ip, lr}
	adcs	r2, r2, r3
	adcs	r2, r2, r4
	adcs	r2, r2, ip
	adcs	r2, r2, lr
	ldr	r3, [sp, #8]
	adcs	r2, r2, r3
	adc	r0, r2, #0
	pop	{r4, pc}
ENDPROC(__csum_ipv6_magic)

	export_symbol csum_partial
	export_symbol csum_partial_copy_nocheck
	export_symbol __csum_ipv6_magic
