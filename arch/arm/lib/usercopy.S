/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Raw user-memory access. The callers check the range against the thread's
 * address limit first; these routines mask the user pointer again so that a
 * mispredicted call cannot reach kernel memory. Every user load or store has
 * an exception-table entry whose fix-up turns the fault into the result:
 * bytes not copied, the whole count for a clear, -EFAULT for one value.
 */
#include <norva/linkage.h>
#include "export.h"

	.arch	armv7-a
	.text
	.arm
	.syntax unified

#include <asm/asm-offsets.h>
#define EFAULT		14

/* A user access whose fault resumes at \fixup. */
	.macro	user fixup, insn:vararg
9999:	\insn
	.pushsection __ex_table, "a"
	.align	3
	.long	9999b, \fixup
	.popsection
	.endm

/*
 * Replaces the user pointer \ptr by 0 when [ptr, ptr + r2) is not below the
 * thread's limit L (L - 1 - ptr borrows, or L - ptr < n), then a
 * speculation barrier. Clobbers ip, lr, flags.
 */
	.macro	mask_user ptr
	mov	ip, sp
	lsr	ip, ip, #13
	lsl	ip, ip, #13			@ thread_info at the stack base
	ldr	ip, [ip, #TI_ADDR_LIMIT]
	sub	lr, ip, \ptr			@ L - ptr
	sub	ip, ip, #1
	subs	ip, ip, \ptr			@ borrow: ptr >= L (L != 0)
	cmpcs	lr, r2				@ L - ptr < n
	movcc	\ptr, #0
	csdb
	.endm

/*
 * The copy loop shared by both directions. r0 destination, r1 source,
 * r2 count; the frame holds {destination start, count, r4-r8, lr}. \ldu
 * and \stu (user or kern) mark the user side's accesses with their fix-up.
 * The destination is aligned with single bytes first; 32-byte blocks are
 * moved while the source is aligned too, then single words, then bytes.
 */
	.macro	copy_body ldu, stu, fixup
	cmp	r2, #4
	blo	.Ltail\@
	ands	ip, r0, #3
	beq	1f
	rsb	ip, ip, #4			@ 1-3 bytes align the destination
	sub	r2, r2, ip
2:	\ldu	\fixup, ldrb r3, [r1], #1
	\stu	\fixup, strb r3, [r0], #1
	subs	ip, ip, #1
	bne	2b
	cmp	r2, #4
	blo	.Ltail\@
1:	tst	r1, #3
	bne	.Lbytes\@
	cmp	r2, #32
	blo	.Lwords\@
	pld	[r1]
	pld	[r1, #28]
3:	pld	[r1, #124]
	.ifc	\ldu, user
	user	\fixup, ldr r3, [r1], #4
	user	\fixup, ldr r4, [r1], #4
	user	\fixup, ldr r5, [r1], #4
	user	\fixup, ldr r6, [r1], #4
	user	\fixup, ldr r7, [r1], #4
	user	\fixup, ldr r8, [r1], #4
	user	\fixup, ldr ip, [r1], #4
	user	\fixup, ldr lr, [r1], #4
	stmia	r0!, {r3-r8, ip, lr}
	.else
	ldmia	r1!, {r3-r8, ip, lr}
	user	\fixup, str r3, [r0], #4
	user	\fixup, str r4, [r0], #4
	user	\fixup, str r5, [r0], #4
	user	\fixup, str r6, [r0], #4
	user	\fixup, str r7, [r0], #4
	user	\fixup, str r8, [r0], #4
	user	\fixup, str ip, [r0], #4
	user	\fixup, str lr, [r0], #4
	.endif
	sub	r2, r2, #32
	cmp	r2, #32
	bhs	3b
.Lwords\@:
	cmp	r2, #4
	blo	.Ltail\@
4:	\ldu	\fixup, ldr r3, [r1], #4
	\stu	\fixup, str r3, [r0], #4
	sub	r2, r2, #4
	cmp	r2, #4
	bhs	4b
	b	.Ltail\@
.Lbytes\@:
	/*
	 * Source misaligned by k: read aligned words and build each
	 * destination word from the high bytes of one and the low bytes of
	 * the next, then step back to the first byte not yet copied.
	 */
	and	r4, r1, #3
	bic	r1, r1, #3
	\ldu	\fixup, ldr r3, [r1], #4
	lsl	r4, r4, #3			@ 8k
	rsb	r5, r4, #32			@ 32 - 8k
6:	lsr	r6, r3, r4
	\ldu	\fixup, ldr r3, [r1], #4
	orr	r6, r6, r3, lsl r5
	\stu	\fixup, str r6, [r0], #4
	sub	r2, r2, #4
	cmp	r2, #4
	bhs	6b
	sub	r1, r1, r5, lsr #3		@ back by 4 - k
.Ltail\@:
	cmp	r2, #0
	beq	.Ldone\@
5:	\ldu	\fixup, ldrb r3, [r1], #1
	\stu	\fixup, strb r3, [r0], #1
	subs	r2, r2, #1
	bne	5b
.Ldone\@:
	.endm

/* The kernel side of a copy: a plain instruction. */
	.macro	kern fixup, insn:vararg
	\insn
	.endm

ENTRY(arm_copy_from_user)
	push	{r0, r2, r4-r8, lr}
	mask_user r1
	copy_body user, kern, .Lcopy_fault
	b	.Lcopy_done
ENDPROC(arm_copy_from_user)

ENTRY(__copy_to_user_std)
ENTRY(arm_copy_to_user)
	push	{r0, r2, r4-r8, lr}
	mask_user r0
	str	r0, [sp]			@ the fix-up counts from the masked destination
	copy_body kern, user, .Lcopy_fault
.Lcopy_done:
	mov	r0, #0
	add	sp, sp, #8
	pop	{r4-r8, pc}
ENDPROC(arm_copy_to_user)
ENDPROC(__copy_to_user_std)

/* A copier's fault: count minus the bytes stored to the destination so far. */
.Lcopy_fault:
	ldr	r1, [sp]			@ destination start
	ldr	r2, [sp, #4]			@ count
	sub	r1, r0, r1
	sub	r0, r2, r1
	add	sp, sp, #8
	pop	{r4-r8, pc}

ENTRY(__clear_user_std)
ENTRY(arm_clear_user)
	push	{r1, lr}
	mov	r2, #0
	cmp	r1, #4
	blo	2f
	ands	ip, r0, #3
	beq	1f
	rsb	ip, ip, #4			@ 1-3 bytes align the address
	sub	r1, r1, ip
3:	user	.Lclear_fault, strb r2, [r0], #1
	subs	ip, ip, #1
	bne	3b
1:	subs	r1, r1, #8
	blo	4f
5:	user	.Lclear_fault, str r2, [r0], #4
	user	.Lclear_fault, str r2, [r0], #4
	subs	r1, r1, #8
	bhs	5b
4:	add	r1, r1, #8
	cmp	r1, #4
	blo	2f
	user	.Lclear_fault, str r2, [r0], #4
	sub	r1, r1, #4
2:	tst	r1, #2
	beq	6f
	user	.Lclear_fault, strb r2, [r0], #1
	user	.Lclear_fault, strb r2, [r0], #1
6:	tst	r1, #1
	beq	7f
	user	.Lclear_fault, strb r2, [r0]
7:	mov	r0, #0
	pop	{r1, pc}
ENDPROC(arm_clear_user)
ENDPROC(__clear_user_std)

/* A clear's fault reports the whole count. */
.Lclear_fault:
	pop	{r0, pc}

/*
 * Single values: r0 address, r1 limit - 1. Fails unless address + n - 1
 * neither wraps nor passes r1; the rejected address is forced to 0 before
 * the barrier. \tmp is the scratch register the routine may change.
 */
	.macro	check_user n, tmp, bad
	adds	\tmp, r0, #\n - 1
	sbcscc	\tmp, \tmp, r1			@ carry: wrapped, or above the limit
	movcs	r0, #0
	csdb
	bcs	\bad
	.endm

ENTRY(__get_user_1)
	check_user 1, r2, __get_user_bad
	user	__get_user_bad, ldrb r2, [r0]
	mov	r0, #0
	bx	lr
ENDPROC(__get_user_1)

ENTRY(__get_user_2)
	check_user 2, r2, __get_user_bad
	user	__get_user_bad, ldrb r2, [r0, #1]	@ bytes: the address may be odd
	user	__get_user_bad, ldrb r0, [r0]
	orr	r2, r0, r2, lsl #8
	mov	r0, #0
	bx	lr
ENDPROC(__get_user_2)

ENTRY(__get_user_4)
	check_user 4, r2, __get_user_bad
	user	__get_user_bad, ldr r2, [r0]
	mov	r0, #0
	bx	lr
ENDPROC(__get_user_4)

ENTRY(__get_user_8)
	check_user 8, r2, __get_user_bad8
	user	__get_user_bad8, ldr r2, [r0]
	user	__get_user_bad8, ldr r3, [r0, #4]
	mov	r0, #0
	bx	lr
ENDPROC(__get_user_8)

ENTRY(__get_user_bad8)
	mov	r3, #0
ENTRY(__get_user_bad)
	mov	r2, #0
	mvn	r0, #EFAULT - 1
	bx	lr
ENDPROC(__get_user_bad)
ENDPROC(__get_user_bad8)

ENTRY(__put_user_1)
	check_user 1, ip, __put_user_bad
	user	__put_user_bad, strb r2, [r0]
	mov	r0, #0
	bx	lr
ENDPROC(__put_user_1)

ENTRY(__put_user_2)
	check_user 2, ip, __put_user_bad
	lsr	ip, r2, #8
	user	__put_user_bad, strb r2, [r0]	@ bytes: the address may be odd
	user	__put_user_bad, strb ip, [r0, #1]
	mov	r0, #0
	bx	lr
ENDPROC(__put_user_2)

ENTRY(__put_user_4)
	check_user 4, ip, __put_user_bad
	user	__put_user_bad, str r2, [r0]
	mov	r0, #0
	bx	lr
ENDPROC(__put_user_4)

ENTRY(__put_user_8)
	check_user 8, ip, __put_user_bad
	user	__put_user_bad, str r2, [r0]
	user	__put_user_bad, str r3, [r0, #4]
	mov	r0, #0
	bx	lr
ENDPROC(__put_user_8)

ENTRY(__put_user_bad)
	mvn	r0, #EFAULT - 1
	bx	lr
ENDPROC(__put_user_bad)

	export_symbol arm_copy_from_user
	export_symbol arm_copy_to_user
	export_symbol __copy_to_user_std
	export_symbol arm_clear_user
	export_symbol __clear_user_std
	export_symbol __get_user_1
	export_symbol __get_user_2
	export_symbol __get_user_4
	export_symbol __get_user_8
	export_symbol __put_user_1
	export_symbol __put_user_2
	export_symbol __put_user_4
	export_symbol __put_user_8
