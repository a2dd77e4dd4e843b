/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The loop delays: __loop_udelay falls into __loop_const_udelay (loops =
 * xloops * loops_per_jiffy / 2^31, rounded up by the low word), which falls
 * into __loop_delay.
 */
#include <norva/linkage.h>

	.text
	.arm
	.syntax unified

ENTRY(__loop_udelay)
	ldr	r2, =536870			@ 2^31 / (10^6 / HZ)
	mul	r0, r2, r0
ENTRY(__loop_const_udelay)
	ldr	r2, =loops_per_jiffy
	ldr	r2, [r2]
	umull	r1, r0, r2, r0			@ r0:r1 = xloops * loops_per_jiffy
	adds	r1, r1, #0xffffffff		@ carry: low word non-zero
	adcs	r0, r0, r0			@ 2 * high + carry
	bxeq	lr
ENTRY(__loop_delay)
	subs	r0, r0, #1			@ 0 on entry still runs once
	bhi	__loop_delay
	bx	lr
ENDPROC(__loop_delay)
ENDPROC(__loop_const_udelay)
ENDPROC(__loop_udelay)
