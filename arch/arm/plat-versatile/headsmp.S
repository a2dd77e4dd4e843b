/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The holding pen, run with the MMU off: pen_release is found by the
 * difference between a word's link address and where it runs.
 */
#include <norva/linkage.h>

	.arm
	.text
ENTRY(versatile_secondary_startup)
	mrc	p15, 0, r0, c0, c0, 5		@ MPIDR
	bic	r0, r0, #0xff000000		@ the hardware CPU number
	adr	r4, 1f
	ldmia	r4, {r5, r6}
	sub	r4, r4, r5			@ run address minus link address
	add	r6, r6, r4			@ pen_release where it runs
2:	ldr	r7, [r6]
	cmp	r7, r0
	bne	2b
	b	secondary_startup
	.align	2
1:	.long	.
	.long	pen_release
ENDPROC(versatile_secondary_startup)
