/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Atomic bit operations on bit nr of the bitmap at addr (bit nr % 32 of the
 * word at addr + 4 * (nr / 32)). The plain ones are atomic and unordered;
 * the test-and forms are fully ordered and return the old bit. addr must be
 * word-aligned: a misaligned one makes the routine store to address
 * addr % 4 (1-3), which faults, instead of touching a wrong word.
 */
#include <norva/linkage.h>
#include "export.h"

	.text
	.arm
	.syntax unified
	.arch_extension mp

	.macro	bit_word
	ands	ip, r1, #3
	strbne	r1, [ip]			@ misaligned: fault
	and	r3, r0, #31
	lsr	r0, r0, #5
	add	r1, r1, r0, lsl #2
	mov	r0, #1
	lsl	r3, r0, r3			@ the mask
	.endm

	.macro	bitop name, instr
ENTRY(\name)
	bit_word
	pldw	[r1]
1:	ldrex	r2, [r1]
	\instr	r2, r2, r3
	strex	r0, r2, [r1]
	cmp	r0, #0
	bne	1b
	bx	lr
ENDPROC(\name)
	export_symbol \name
	.endm

	.macro	testop name, instr
ENTRY(\name)
	bit_word
	dmb	ish
1:	ldrex	r2, [r1]
	ands	r0, r2, r3			@ the old bit
	\instr	r2, r2, r3
	strex	ip, r2, [r1]			@ stored in every case
	cmp	ip, #0
	bne	1b
	dmb	ish
	cmp	r0, #0
	movne	r0, #1
	bx	lr
ENDPROC(\name)
	export_symbol \name
	.endm

	bitop	_set_bit, orr
	bitop	_clear_bit, bic
	bitop	_change_bit, eor
	testop	_test_and_set_bit, orreq
	testop	_test_and_clear_bit, bicne
	testop	_test_and_change_bit, eor
