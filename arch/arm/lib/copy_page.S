/* SPDX-License-Identifier: GPL-2.0 */
/* copy_page(to, from): one 4096-byte page, 128 bytes a round. */
#include <norva/linkage.h>
#include "export.h"

	.text
	.arm
	.syntax unified

ENTRY(copy_page)
	push	{r4, lr}
	pld	[r1]
	pld	[r1, #64]
	mov	r2, #32
1:	cmp	r2, #1
	beq	2f				@ the last round prefetches nothing
	pld	[r1, #128]
	pld	[r1, #192]
2:	.rept	8
	ldmia	r1!, {r3, r4, ip, lr}
	stmia	r0!, {r3, r4, ip, lr}
	.endr
	subs	r2, r2, #1
	bne	1b
	pop	{r4, pc}
ENDPROC(copy_page)

	export_symbol copy_page
