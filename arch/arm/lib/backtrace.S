/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The frame-pointer backtrace: walks the chain of frames that the function
 * prologues build (see asm/backtrace.h) and prints each through
 * dump_backtrace_entry, with the registers the prologue saved through
 * dump_backtrace_stm. Every read of the stack or of code goes through the
 * exception table, so a corrupt chain ends the walk with a message instead
 * of a fault.
 */
#include <norva/linkage.h>

	.text
	.arm
	.syntax unified

frame	.req	r4		@ the frame being printed
sv_fp	.req	r5		@ its saved fp: the next frame
sv_pc	.req	r6		@ its saved pc: the frame-creating store
mask	.req	r7		@ pc bits that are not address bits (26-bit modes)
offset	.req	r8		@ how far a stored pc lies past its store

/* A read that may fault: it resumes at .Lbad_frame. */
	.macro	fread insn:vararg
9999:	\insn
	.pushsection __ex_table, "a"
	.align	3
	.long	9999b, .Lbad_frame
	.popsection
	.endm

/* void c_backtrace(unsigned long fp, int mode) */
ENTRY(c_backtrace)
	movs	r0, r0
	bxeq	lr				@ no frame
	push	{r4-r10, lr}
	mov	frame, r0
	tst	r1, #0x10			@ 26-bit mode: mask the flag bits
	ldreq	mask, .Lmask26
	movne	mask, #0

	/* The stored pc is this store's address plus 8 or 12. */
1:	stmfd	sp!, {pc}
	ldr	r0, [sp], #4
	adr	r1, 1b
	sub	offset, r0, r1

.Lnext_frame:
	tst	frame, mask			@ not a plausible frame address
	bne	.Ldone
	fread	ldr	sv_pc, [frame]
	fread	ldr	sv_fp, [frame, #-12]
	sub	sv_pc, sv_pc, offset
	bic	sv_pc, sv_pc, mask		@ the frame-creating store
	fread	ldr	r9, [sv_pc, #-4]		@ the instruction before it
	ldr	r3, .Lstm_args
	teq	r3, r9, lsr #11			@ a store of argument registers?
	subne	r0, sv_pc, #4			@ entry: mov ip, sp just before
	subeq	r0, sv_pc, #8			@ entry: mov ip, sp before the argument store
	fread	ldr	r1, [frame, #-4]		@ saved lr: where it returns to
	bic	r1, r1, mask
	mov	r2, frame
	bl	dump_backtrace_entry

	ldr	r3, .Lstm_args
	teq	r3, r9, lsr #11
	bne	1f
	fread	ldr	r0, [frame, #-8]		@ saved sp: the arguments lie below it
	sub	r0, r0, #4
	mov	r1, r9
	bl	dump_backtrace_stm
1:	fread	ldr	r1, [sv_pc]			@ the frame-creating store itself
	ldr	r3, .Lstm_frame
	teq	r3, r1, lsr #11			@ stmfd sp!, {..., fp, ip, lr, pc}?
	subeq	r0, frame, #16			@ its other registers lie below the saved fp
	bleq	dump_backtrace_stm

	teq	sv_fp, #0			@ the outermost frame
	beq	.Ldone
	cmp	sv_fp, frame			@ frames only move up the stack
	bls	.Lbad_frame
	mov	frame, sv_fp
	b	.Lnext_frame

.Lbad_frame:
	adr	r0, .Lbad_msg
	mov	r1, frame
	bl	printk
.Ldone:
	pop	{r4-r10, pc}
ENDPROC(c_backtrace)

	.align	2
.Lmask26:
	.long	0xfc000003
.Lstm_args:
	.long	0xe92d0000 >> 11		@ stmfd sp!, {r0-r3 ...}, top 21 bits
.Lstm_frame:
	.long	0xe92dd800 >> 11		@ stmfd sp!, {... fp, ip, lr, pc}, top 21 bits
.Lbad_msg:
	.asciz	"Backtrace aborted due to bad frame pointer <%p>\n"
	.align	2
