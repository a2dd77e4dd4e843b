/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The VFP support entries: the undefined-instruction hook for coprocessor
 * 10/11 and Advanced SIMD instructions (do_vfp), the lazy load of a
 * thread's registers, the bounce to the emulators, the state save, and the
 * register moves the emulators use.
 */
#include <norva/linkage.h>
#include <asm/assembler.h>
#include <asm/ptrace.h>
#include <asm/thread_info.h>
#include <asm/vfp.h>

	.arm
	.fpu	neon
	.text

/*
 * From the coprocessor dispatch: r0 = the instruction, r2 = the address
 * after it, r9 = the handled return, lr = the unhandled return, r10 = the
 * current thread_info, sp = the exception frame. On to vfp_vector with
 * r10 = the thread's vfpstate and r11 = the CPU number.
 */
ENTRY(do_vfp)
	ldr	r11, [r10, #TI_CPU]
	add	r10, r10, #TI_VFPSTATE
	ldr	r4, =vfp_vector
	ldr	pc, [r4]
ENDPROC(do_vfp)

/* No unit: the instruction is an undefined one. */
ENTRY(vfp_null_entry)
	ret	lr
ENDPROC(vfp_null_entry)

/* The boot probe trapped: there is no unit; resume after the probe. */
	.pushsection .init.text, "ax"
ENTRY(vfp_testing_entry)
	ldr	r4, =VFP_arch
	str	r4, [r4]			@ any non-zero value
	ret	r9
ENDPROC(vfp_testing_entry)
	.ltorg
	.popsection

/* Loads d0-d15, and d16-d31 on a unit with 32 double registers, advancing \base. */
	.macro	vfp_load_regs, base, tmp
	vldmia	\base!, {d0-d15}
	vmrs	\tmp, mvfr0
	and	\tmp, \tmp, #MVFR0_A_SIMD_MASK
	cmp	\tmp, #2
	vldmiaeq \base!, {d16-d31}
	addne	\base, \base, #32 * 4
	.endm

	.macro	vfp_store_regs, base, tmp
	vstmia	\base!, {d0-d15}
	vmrs	\tmp, mvfr0
	and	\tmp, \tmp, #MVFR0_A_SIMD_MASK
	cmp	\tmp, #2
	vstmiaeq \base!, {d16-d31}
	addne	\base, \base, #32 * 4
	.endm

/*
 * The lazy load and the bounce dispatch: r0 = instruction, r2 = next
 * address, r10 = the thread's vfpstate, r11 = this CPU.
 */
ENTRY(vfp_support_entry)
	ldr	r3, [sp, #S_PSR]
	and	r3, r3, #MODE_MASK
	teq	r3, #USR_MODE
	bne	vfp_kmode			@ the kernel never traps for itself

	vmrs	r1, fpexc
	tst	r1, #FPEXC_EN
	bne	look_for_vfp_exceptions		@ enabled: not an access trap

	orr	r1, r1, #FPEXC_EN
	ldr	r3, =vfp_current_hw_state
	ldr	r4, [r3, r11, lsl #2]
	cmp	r4, r10				@ this thread's state in this unit,
	ldreq	r4, [r10, #VFP_CPU]
	cmpeq	r4, r11				@ and loaded here last?
	beq	vfp_hw_state_valid

	/* Load: the previous owner's state was saved when it was switched out. */
	str	r11, [r10, #VFP_CPU]
	bic	r5, r1, #FPEXC_EX		@ enabled, no pending exception
	vmsr	fpexc, r5
	str	r10, [r3, r11, lsl #2]
	mov	r4, r10
	vfp_load_regs r4, r5
	ldmia	r4, {r1, r5, r6, r8}		@ fpexc, fpscr, fpinst, fpinst2
	tst	r1, #FPEXC_EX
	beq	1f
	vmsr	fpinst, r6
	tst	r1, #FPEXC_FP2V
	vmsrne	fpinst2, r8
1:	vmsr	fpscr, r5

vfp_hw_state_valid:
	tst	r1, #FPEXC_EX
	bne	process_exception		@ pending in the restored state: bounce first
	vmsr	fpexc, r1			@ enable last
	sub	r2, r2, #4			@ retry the instruction (also a 32-bit Thumb one)
	str	r2, [sp, #S_PC]
	ret	r9

look_for_vfp_exceptions:
	tst	r1, #FPEXC_EX | FPEXC_DEX
	bne	process_exception
	vmrs	r5, fpscr
	tst	r5, #FPSCR_IXE			@ some sub-architecture-1 units trap every instruction
	bne	process_exception
	tst	r5, #FPSCR_LENGTH_MASK
	beq	vfp_unhandled
	orr	r1, r1, #FPEXC_DEX		@ a short vector to emulate

process_exception:
	mov	r2, sp
	mov	lr, r9
	b	VFP_bounce			@ (trigger, fpexc, regs), returns to the handled return

vfp_kmode:
	mov	r4, lr
	bl	vfp_kmode_exception
	mov	lr, r4
vfp_unhandled:
	ret	lr
ENDPROC(vfp_support_entry)
	.ltorg

/* vfp_save_state(state, fpexc): the registers, then {fpexc, fpscr, fpinst, fpinst2}. */
ENTRY(vfp_save_state)
	vfp_store_regs r0, r2
	vmrs	r2, fpscr
	tst	r1, #FPEXC_EX
	beq	1f
	vmrs	r3, fpinst
	tst	r1, #FPEXC_FP2V
	beq	1f
	vmrs	r12, fpinst2
1:	stmia	r0, {r1, r2, r3, r12}
	ret	lr
ENDPROC(vfp_save_state)

/*
 * The register moves: a computed branch into a table of 8-byte entries,
 * one move and a return each. The put routines take the value first.
 */
ENTRY(vfp_get_float)
	add	pc, pc, r0, lsl #3
	mov	r0, r0
	.irp	sr, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	vmov	r0, s\sr
	ret	lr
	.endr
ENDPROC(vfp_get_float)

ENTRY(vfp_put_float)
	add	pc, pc, r1, lsl #3
	mov	r0, r0
	.irp	sr, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	vmov	s\sr, r0
	ret	lr
	.endr
ENDPROC(vfp_put_float)

ENTRY(vfp_get_double)
	add	pc, pc, r0, lsl #3
	mov	r0, r0
	.irp	dr, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	vmov	r0, r1, d\dr
	ret	lr
	.endr
	/* d32: +0.0 for the compares with zero. */
	mov	r0, #0
	mov	r1, #0
	ret	lr
ENDPROC(vfp_get_double)

ENTRY(vfp_put_double)
	add	pc, pc, r2, lsl #3
	mov	r0, r0
	.irp	dr, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	vmov	d\dr, r0, r1
	ret	lr
	.endr
ENDPROC(vfp_put_double)
