/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The EABI integer division helpers the compiler calls: 32-bit division by
 * shift and subtract, 64-bit division through __do_div64 for 32-bit divisors
 * and a 64-bit shift and subtract otherwise. A zero divisor is reported
 * through __div0 and gives quotient and remainder 0 (for the divmod forms
 * the remainder is the dividend).
 *
 * The first two instructions of __udivsi3 and __divsi3 are overwritten at
 * boot with "udiv/sdiv r0, r0, r1; bx lr" on processors with a divide
 * instruction, so nothing may branch to them or depend on them.
 */
#include <norva/linkage.h>
#include "export.h"

	.text
	.arm
	.syntax unified

/* unsigned __udivsi3(unsigned n, unsigned d) */
ENTRY(__udivsi3)
ENTRY(__aeabi_uidiv)
	cmp	r1, #0				@ overwritable
	beq	.Ldiv0_ret0			@ overwritable
.Ludiv:						@ r0 / r1 for r1 != 0; clobbers r1-r3, ip
	subs	r2, r1, #1
	bxeq	lr				@ divisor 1
	cmp	r0, r1
	movlo	r0, #0
	moveq	r0, #1
	bxls	lr				@ n <= d
	tst	r1, r2
	bne	1f
	clz	r2, r1				@ power of two: shift
	rsb	r2, r2, #31
	lsr	r0, r0, r2
	bx	lr
1:	clz	r3, r1
	clz	r2, r0
	sub	r3, r3, r2			@ align d under n
	lsl	r1, r1, r3
	mov	ip, #1
	lsl	ip, ip, r3
	mov	r2, #0
2:	cmp	r0, r1
	subhs	r0, r0, r1
	orrhs	r2, r2, ip
	lsr	r1, r1, #1
	lsrs	ip, ip, #1
	bne	2b
	mov	r0, r2
	bx	lr
ENDPROC(__udivsi3)
ENDPROC(__aeabi_uidiv)

/* int __divsi3(int n, int d) */
ENTRY(__divsi3)
ENTRY(__aeabi_idiv)
	cmp	r1, #0				@ overwritable
	beq	.Ldiv0_ret0			@ overwritable
	push	{r4, lr}
	eor	r4, r0, r1			@ sign of the quotient
	cmp	r0, #0
	rsblt	r0, r0, #0
	cmp	r1, #0
	rsblt	r1, r1, #0
	bl	.Ludiv
	cmp	r4, #0
	rsblt	r0, r0, #0
	pop	{r4, pc}
ENDPROC(__divsi3)
ENDPROC(__aeabi_idiv)

.Ldiv0_ret0:
	push	{r4, lr}
	bl	__div0
	mov	r0, #0
	pop	{r4, pc}

/*
 * {quotient r0, remainder r1} __aeabi_uidivmod(unsigned n, unsigned d) and
 * __aeabi_idivmod(int n, int d): the remainder is n - quotient * d.
 */
	.macro	divmod name, div
ENTRY(\name)
	push	{r0, r1, ip, lr}
	bl	\div
	pop	{r1, r2, ip, lr}
	mul	r3, r0, r2
	sub	r1, r1, r3
	bx	lr
ENDPROC(\name)
	.endm

	divmod	__aeabi_uidivmod, __aeabi_uidiv
	divmod	__aeabi_idivmod, __aeabi_idiv

/* unsigned __umodsi3(unsigned n, unsigned d), int __modsi3(int n, int d) */
ENTRY(__umodsi3)
	push	{r4, lr}
	bl	__aeabi_uidivmod
	mov	r0, r1
	pop	{r4, pc}
ENDPROC(__umodsi3)

ENTRY(__modsi3)
	push	{r4, lr}
	bl	__aeabi_idivmod
	mov	r0, r1
	pop	{r4, pc}
ENDPROC(__modsi3)

/*
 * {quotient r0:r1, remainder r2:r3} __aeabi_uldivmod(u64 n, u64 d).
 */
ENTRY(__aeabi_uldivmod)
	cmp	r3, #0
	bne	1f
	push	{r4, lr}			@ 32-bit divisor
	mov	r4, r2
	bl	__do_div64
	mov	r0, r2
	mov	r2, r1
	mov	r1, r3
	mov	r3, #0
	pop	{r4, pc}
1:	cmp	r1, r3				@ n < d: quotient 0, remainder n
	cmpeq	r0, r2
	bhs	2f
	mov	r2, r0
	mov	r3, r1
	mov	r0, #0
	mov	r1, #0
	bx	lr
2:	push	{r4-r7}
	clz	r4, r3
	clz	r5, r1
	sub	r4, r4, r5			@ 0..31: align d under n
	rsb	r5, r4, #32
	lsl	r3, r3, r4
	orr	r3, r3, r2, lsr r5
	lsl	r2, r2, r4
	mov	ip, #0
	add	r4, r4, #1
3:	subs	r6, r0, r2
	sbcs	r7, r1, r3
	movhs	r0, r6
	movhs	r1, r7
	adc	ip, ip, ip
	lsrs	r3, r3, #1
	rrx	r2, r2
	subs	r4, r4, #1
	bne	3b
	mov	r2, r0
	mov	r3, r1
	mov	r0, ip
	mov	r1, #0
	pop	{r4-r7}
	bx	lr
ENDPROC(__aeabi_uldivmod)

/* {quotient r0:r1, remainder r2:r3} __aeabi_ldivmod(s64 n, s64 d) */
ENTRY(__aeabi_ldivmod)
	push	{r4, r5, r6, lr}
	mov	r4, r1				@ sign of the remainder
	eor	r5, r1, r3			@ sign of the quotient
	cmp	r1, #0
	bge	1f
	rsbs	r0, r0, #0
	rsc	r1, r1, #0
1:	cmp	r3, #0
	bge	2f
	rsbs	r2, r2, #0
	rsc	r3, r3, #0
2:	bl	__aeabi_uldivmod
	cmp	r5, #0
	bge	3f
	rsbs	r0, r0, #0
	rsc	r1, r1, #0
3:	cmp	r4, #0
	bge	4f
	rsbs	r2, r2, #0
	rsc	r3, r3, #0
4:	pop	{r4, r5, r6, pc}
ENDPROC(__aeabi_ldivmod)

/*
 * __do_div64: r0 (low), r1 (high) dividend, r4 divisor. Returns the
 * quotient in r2 (low), r3 (high) and the remainder in r1; r0, ip, lr and
 * the flags are clobbered, every other register is kept.
 */
ENTRY(__do_div64)
	push	{r5, r6, r7, lr}
	subs	ip, r4, #1
	bls	9f				@ divisor 0 or 1
	tst	ip, r4
	beq	8f				@ power of two
	mov	r3, #0
	cmp	r1, r4
	blo	2f
	clz	r5, r4				@ high word of the quotient
	clz	ip, r1
	sub	r5, r5, ip
	lsl	ip, r4, r5
	mov	r6, #1
	lsl	r6, r6, r5
1:	cmp	r1, ip
	subhs	r1, r1, ip
	orrhs	r3, r3, r6
	lsr	ip, ip, #1
	lsrs	r6, r6, #1
	bne	1b
2:	mov	r2, #0
	cmp	r1, #0				@ high 0, low < d: remainder low
	bne	3f
	cmp	r0, r4
	bhs	3f
	mov	r1, r0
	pop	{r5, r6, r7, pc}
3:	mov	r5, #32				@ quotient bits still to produce
4:	teq	r1, #0
	bne	5f
	clz	ip, r0				@ remainder 0: skip leading zeros
	cmp	ip, r5
	movhs	ip, r5
	lsl	r0, r0, ip
	lsl	r2, r2, ip
	subs	r5, r5, ip
	beq	6f
5:	adds	r0, r0, r0			@ shift high:low left, carry out
	adcs	r1, r1, r1
	cmpcc	r1, r4
	subcs	r1, r1, r4
	adc	r2, r2, r2
	subs	r5, r5, #1
	bne	4b
6:	pop	{r5, r6, r7, pc}

8:	clz	r5, r4				@ divisor 2^s
	rsb	r5, r5, #31
	and	ip, r0, ip
	lsr	r2, r0, r5
	rsb	r6, r5, #32
	orr	r2, r2, r1, lsl r6
	lsr	r3, r1, r5
	mov	r1, ip
	pop	{r5, r6, r7, pc}

9:	beq	10f				@ divisor 1
	bl	__div0				@ divisor 0: report, give zeros
	mov	r0, #0
	mov	r1, #0
10:	mov	r2, r0
	mov	r3, r1
	mov	r1, #0
	pop	{r5, r6, r7, pc}
ENDPROC(__do_div64)

	export_symbol __udivsi3
	export_symbol __aeabi_uidiv
	export_symbol __divsi3
	export_symbol __aeabi_idiv
	export_symbol __aeabi_uidivmod
	export_symbol __aeabi_idivmod
	export_symbol __umodsi3
	export_symbol __modsi3
	export_symbol __aeabi_uldivmod
	export_symbol __aeabi_ldivmod
	export_symbol __do_div64
