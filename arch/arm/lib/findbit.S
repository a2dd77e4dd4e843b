/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Little-endian bit searches, a byte at a time: bit k is bit k % 8 of byte
 * k / 8. The result is the bit number, limited to maxbit; maxbit when no
 * bit is found. No byte at or beyond byte ceil(maxbit / 8) is read.
 * (Exported by lib/find_bit.cpp, whose portable versions these replace.)
 */
#include <norva/linkage.h>

	.text
	.arm
	.syntax unified

/* invert: eor with 0xff for the zero-bit searches, nothing for the set-bit ones. */
	.macro	findbit first, next, invert:vararg
/* int first(const unsigned long *p, unsigned int maxbit) */
ENTRY(\first)
	mov	r2, #0
	cmp	r1, #0
	beq	3f
1:	ldrb	r3, [r0, r2, lsr #3]
	\invert
	cmp	r3, #0
	bne	4f
2:	add	r2, r2, #8
	cmp	r2, r1
	blo	1b
3:	mov	r0, r1				@ not found
	bx	lr
4:	rbit	r3, r3				@ first bit of the byte + lowest set bit
	clz	r3, r3
	add	r0, r2, r3
	cmp	r0, r1
	movhs	r0, r1
	bx	lr
ENDPROC(\first)

/* int next(const unsigned long *p, int maxbit, int offset) */
ENTRY(\next)
	cmp	r2, r1
	bhs	3b
	ands	ip, r2, #7
	beq	1b
	ldrb	r3, [r0, r2, lsr #3]		@ the byte holding offset, shifted
	\invert
	lsrs	r3, r3, ip
	bne	4b
	bic	r2, r2, #7			@ continue at the next byte
	b	2b
ENDPROC(\next)
	.endm

	findbit	_find_first_zero_bit_le, _find_next_zero_bit_le, eor r3, r3, #0xff
	findbit	_find_first_bit_le, _find_next_bit_le
