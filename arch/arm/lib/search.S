/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Byte searches. memchr and strrchr compare each byte with the whole c, so
 * a c above 255 never matches; strchr compares with c's low byte.
 */
#include <norva/linkage.h>

	.text
	.arm
	.syntax unified

/* void *memchr(const void *s, int c, size_t n) */
ENTRY(memchr)
	cmp	r2, #0
	beq	2f
1:	ldrb	r3, [r0], #1
	cmp	r3, r1
	beq	3f
	subs	r2, r2, #1
	bne	1b
2:	mov	r0, #0
	bx	lr
3:	sub	r0, r0, #1
	bx	lr
ENDPROC(memchr)

/* char *strchr(const char *s, int c) */
ENTRY(strchr)
	and	r1, r1, #0xff
1:	ldrb	r2, [r0], #1
	teq	r2, r1
	teqne	r2, #0
	bne	1b
	teq	r2, r1
	movne	r0, #0
	subeq	r0, r0, #1
	bx	lr
ENDPROC(strchr)

/* char *strrchr(const char *s, int c) */
ENTRY(strrchr)
	mov	r3, #0
1:	ldrb	r2, [r0]
	teq	r2, r1
	moveq	r3, r0
	teq	r2, #0
	add	r0, r0, #1
	bne	1b
	mov	r0, r3
	bx	lr
ENDPROC(strrchr)
