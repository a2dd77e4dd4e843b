/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Exception vectors and entries. The vector stubs run in the exception
 * mode, save r0, the corrected lr and the SPSR on the mode's three-word
 * scratch stack and switch to SVC mode; the entries then build a pt_regs
 * frame on the SVC stack and call the handler for the interrupted mode.
 *
 * The vector tables and the stubs are copied into the two-page vector area
 * (the stubs one page above the tables), so every branch from a table to a
 * stub is encoded as a constant page-relative offset.
 */
#include "entry-header.S"

/* Words that are undefined in both the ARM and the Thumb instruction sets. */
#define VECTOR_FILL 0xe7fddef1

	.arm
	.text

/*
 * Kernel-mode entry: reserve the frame (8-byte aligned) plus a hole below
 * the interrupted stack, save r0-r12, sp, lr, pc, psr and -1, then save and
 * set the address limit. r0 points at the scratch stack on entry. Leaves
 * r4 = return pc, r5 = psr, r9 = thread_info.
 */
	.macro	svc_entry, stack_hole=0
	sub	sp, sp, #(SVC_REGS_SIZE + \stack_hole - 4)
	tst	sp, #4
	subeq	sp, sp, #4
	stmia	sp, {r1 - r12}

	ldmia	r0, {r3 - r5}
	add	r7, sp, #S_SP - 4
	mov	r6, #-1
	add	r2, sp, #(SVC_REGS_SIZE + \stack_hole - 4)
	addeq	r2, r2, #4
	str	r3, [sp, #-4]!
	mov	r3, lr
	stmia	r7, {r2 - r6}

	get_thread_info tsk
	ldr	r0, [tsk, #TI_ADDR_LIMIT]
	mov	r1, #ENTRY_USER_DS
	str	r1, [tsk, #TI_ADDR_LIMIT]
	str	r0, [sp, #SVC_ADDR_LIMIT]
	.endm

	/* Restore the address limit and return from a kernel-mode frame. */
	.macro	svc_exit, rpsr, irq = 0
	.if	\irq == 0
	disable_irq_notrace
	.endif
	ldr	r1, [sp, #SVC_ADDR_LIMIT]
	str	r1, [tsk, #TI_ADDR_LIMIT]
	msr	spsr_cxsf, \rpsr
	clrex_below_frame r0, r1
	ldmia	sp, {r0 - pc}^
	.endm

	/* User-mode entry: frame at the top of the thread's stack. */
	.macro	usr_entry
	sub	sp, sp, #PT_REGS_SIZE
	stmib	sp, {r1 - r12}

	ldmia	r0, {r3 - r5}
	add	r0, sp, #S_PC
	mov	r6, #-1
	str	r3, [sp]
	stmia	r0, {r4 - r6}
	stmdb	r0, {sp, lr}^

	ldr	r0, =cr_alignment
	ldr	r0, [r0]
	mrc	p15, 0, r1, c1, c0, 0
	teq	r0, r1
	mcrne	p15, 0, r0, c1, c0, 0
	mov	fp, #0
	get_thread_info tsk
	.endm

	/* Calls the root interrupt controller's handler with the frame. */
	.macro	irq_handler
	ldr	r1, =handle_arch_irq
	mov	r0, sp
	badr	lr, 9997f
	ldr	pc, [r1]
9997:
	.endm

	/*
	 * FIQ exit: r1-r14 from the frame, then in FIQ mode (banked r8 points
	 * at the saved pc, r9 carries the saved psr into the SPSR) r0 and the
	 * return to the saved pc.
	 */
	.macro	svc_exit_via_fiq
	ldr	r1, [sp, #SVC_ADDR_LIMIT]
	str	r1, [tsk, #TI_ADDR_LIMIT]
	mov	r0, sp
	ldmib	r0, {r1 - r14}
	msr	cpsr_c, #(PSR_I_BIT | PSR_F_BIT | FIQ_MODE)
	add	r8, r0, #S_PC
	ldr	r9, [r0, #S_PSR]
	msr	spsr_cxsf, r9
	ldr	r0, [r0, #S_R0]
	ldmia	r8, {pc}^
	.endm

	.align	5
__irq_svc:
	svc_entry
	irq_handler
	svc_exit r5, irq = 1
ENDPROC(__irq_svc)

	.align	5
__dabt_svc:
	svc_entry
	mov	r2, sp
	bl	v7_early_abort_entry
	ldr	r5, [sp, #S_PSR]		@ the handler may have changed it
	svc_exit r5
ENDPROC(__dabt_svc)

	.align	5
__pabt_svc:
	svc_entry
	mov	r2, sp
	bl	v7_pabort_entry
	ldr	r5, [sp, #S_PSR]
	svc_exit r5
ENDPROC(__pabt_svc)

	.align	5
__und_svc:
	svc_entry 64
	ldr	r0, [r4, #-4]			@ the instruction
	mov	r2, r4				@ pc after it
	badr	r9, __und_svc_finish
	badr	lr, __und_svc_fault
	b	call_fpe
__und_svc_fault:
	mov	r1, #4				@ ARM state: correction 4
	b	__und_fault
__und_svc_finish:
	get_thread_info tsk
	ldr	r5, [sp, #S_PSR]
	svc_exit r5
ENDPROC(__und_svc)

	.align	5
__fiq_svc:
	svc_entry
	mov	r0, sp
	bl	handle_fiq_as_nmi
	svc_exit_via_fiq
ENDPROC(__fiq_svc)


	.align	5
__fiq_abt:
	svc_entry
	msr	cpsr_c, #(ABT_MODE | PSR_I_BIT | PSR_F_BIT)
	mov	r1, lr
	mrs	r2, spsr
	msr	cpsr_c, #(SVC_MODE | PSR_I_BIT | PSR_F_BIT)
	stmfd	sp!, {r1 - r2}
	add	r0, sp, #8
	bl	handle_fiq_as_nmi
	ldmfd	sp!, {r1 - r2}
	msr	cpsr_c, #(ABT_MODE | PSR_I_BIT | PSR_F_BIT)
	mov	lr, r1
	msr	spsr_cxsf, r2
	msr	cpsr_c, #(SVC_MODE | PSR_I_BIT | PSR_F_BIT)
	svc_exit_via_fiq
ENDPROC(__fiq_abt)

/* Entries from user mode. */

	.align	5
__dabt_usr:
	usr_entry
	mov	r2, sp
	bl	v7_early_abort_entry
	b	ret_from_exception
ENDPROC(__dabt_usr)

	.align	5
__irq_usr:
	usr_entry
	irq_handler
	get_thread_info tsk
	mov	why, #0
	b	ret_to_user_from_irq
ENDPROC(__irq_usr)

	.align	5
__pabt_usr:
	usr_entry
	mov	r2, sp
	bl	v7_pabort_entry
	b	ret_from_exception
ENDPROC(__pabt_usr)

	.align	5
__fiq_usr:
	usr_entry
	mov	r0, sp
	bl	handle_fiq_as_nmi
	get_thread_info tsk
	restore_user_regs
ENDPROC(__fiq_usr)

	.align	5
__und_usr:
	usr_entry
	mov	r2, r4
	mov	r3, r5
	ldr	r9, =ret_from_exception
	enable_irq_notrace
	tst	r3, #PSR_T_BIT
	bne	__und_usr_thumb
	sub	r4, r2, #4			@ ARM: the word at pc - 4
1:	ldrt	r0, [r4]
	badr	lr, __und_usr_fault_32
	get_thread_info r10
	b	call_fpe_arm

__und_usr_thumb:
	sub	r4, r2, #2
2:	ldrht	r5, [r4]
	cmp	r5, #0xe800			@ below: a 16-bit instruction
	blo	__und_usr_fault_16
3:	ldrht	r0, [r2]			@ the second halfword
	add	r2, r2, #2			@ past it
	str	r2, [sp, #S_PC]
	orr	r0, r0, r5, lsl #16
	badr	lr, __und_usr_fault_32
	get_thread_info r10
	b	call_fpe_thumb
ENDPROC(__und_usr)

	/* A fault while reading the instruction: run it again once the fault is resolved. */
	.pushsection .text.fixup, "ax"
	.align	2
4:	str	r4, [sp, #S_PC]
	mov	pc, r9
	.popsection
	.pushsection __ex_table, "a"
	.long	1b, 4b
	.long	2b, 4b
	.long	3b, 4b
	.popsection

__und_usr_fault_32:
	mov	r1, #4
	b	__und_fault
__und_usr_fault_16:
	mov	r1, #2
__und_fault:					@ r9 keeps the done return
	ldr	r2, [sp, #S_PC]
	sub	r2, r2, r1
	str	r2, [sp, #S_PC]
	mov	r0, sp
	badr	lr, 5f
	b	do_undefinstr
5:	mov	pc, r9
ENDPROC(__und_fault)

/*
 * Coprocessor dispatch. In: r0 = instruction, r2 = pc after it, r9 = done
 * return, lr = not-handled return, r10 = thread_info (call_fpe finds it).
 */
call_fpe:
	get_thread_info r10
call_fpe_arm:
	adr	r6, .LCneon_arm
	b	1f
call_fpe_thumb:
	adr	r6, .LCneon_thumb
1:	ldr	r5, [r6], #4			@ mask
	cmp	r5, #0
	beq	2f
	ldr	r7, [r6], #4			@ value
	and	r8, r0, r5
	cmp	r8, r7
	bne	1b
	mov	r7, #1
	add	r6, r10, #TI_USED_CP
	strb	r7, [r6, #10]
	strb	r7, [r6, #11]
	b	do_vfp_entry
2:	tst	r0, #0x08000000			@ bits 27 and 26: a coprocessor instruction
	tstne	r0, #0x04000000
	reteq	lr
	and	r8, r0, #0x00000f00
	mov	r8, r8, lsr #8			@ coprocessor number
	add	r6, r10, #TI_USED_CP
	mov	r7, #1
	strb	r7, [r6, r8]
	cmp	r8, #1
	bhi	3f
	ldr	r7, [r10, #TI_FLAGS]
	tst	r7, #(1 << TIF_USING_IWMMXT)
	bne	iwmmxt_task_entry
3:	add	pc, pc, r8, lsl #2
	nop
	ret	lr				@ CP#0
	b	do_fpe				@ CP#1 (FPE)
	b	do_fpe				@ CP#2 (FPE)
	ret	lr				@ CP#3
	ret	lr				@ CP#4
	ret	lr				@ CP#5
	ret	lr				@ CP#6
	ret	lr				@ CP#7
	ret	lr				@ CP#8
	ret	lr				@ CP#9
	b	do_vfp_entry			@ CP#10 (VFP)
	b	do_vfp_entry			@ CP#11 (VFP)
	ret	lr				@ CP#12
	ret	lr				@ CP#13
	ret	lr				@ CP#14
	ret	lr				@ CP#15
ENDPROC(call_fpe)

	.align	2
.LCneon_arm:
	.word	0xfe000000, 0xf2000000		@ data processing
	.word	0xff100000, 0xf4000000		@ element and structure load/store
	.word	0x00000000
.LCneon_thumb:
	.word	0xef000000, 0xef000000
	.word	0xff100000, 0xf9000000
	.word	0x00000000

/* The floating-point emulator entry, with r10 = the thread's fpstate; no emulator is installed. */
do_fpe:
	add	r10, r10, #TI_FPSTATE
	ldr	r4, =fp_enter
	ldr	pc, [r4]
ENDPROC(do_fpe)

no_fp:
	ret	lr
ENDPROC(no_fp)

	.data
	.align	2
	.globl	fp_enter
fp_enter:
	.word	no_fp
	.text

/*
 * The VFP, iWMMXt and fault handlers belong to their own code; until it is
 * linked in, their entries treat the instruction or the fault as unhandled.
 */
	.weak	do_vfp
	.weak	iwmmxt_task_enable
do_vfp_entry:
	ldr	r4, =do_vfp
	cmp	r4, #0
	reteq	lr
	mov	pc, r4
iwmmxt_task_entry:
	ldr	r4, =iwmmxt_task_enable
	cmp	r4, #0
	beq	3b
	mov	pc, r4

	/* The processor's abort routines: r2 = frame, r4 = aborted pc, r5 = psr. */
v7_early_abort_entry:
	mrc	p15, 0, r1, c5, c0, 0		@ DFSR
	mrc	p15, 0, r0, c6, c0, 0		@ DFAR
	b	do_DataAbort
ENDPROC(v7_early_abort_entry)

v7_pabort_entry:
	mrc	p15, 0, r0, c6, c0, 2		@ IFAR
	mrc	p15, 0, r1, c5, c0, 1		@ IFSR
	b	do_PrefetchAbort
ENDPROC(v7_pabort_entry)

/* Entries from modes that never take exceptions: report and stop. */
	.macro	inv_entry, reason
	sub	sp, sp, #PT_REGS_SIZE
	stmib	sp, {r1 - lr}
	mov	r1, #\reason
	.endm

__pabt_invalid:
	inv_entry 0
	b	common_invalid
ENDPROC(__pabt_invalid)

__dabt_invalid:
	inv_entry 1
	b	common_invalid
ENDPROC(__dabt_invalid)

__irq_invalid:
	inv_entry 3
	b	common_invalid
ENDPROC(__irq_invalid)

__und_invalid:
	inv_entry 4
	@ fall through
common_invalid:
	mov	fp, #0
	ldmia	r0, {r4 - r6}
	add	r0, sp, #S_PC
	mov	r7, #-1
	str	r4, [sp]
	stmia	r0, {r5 - r7}
	mov	r0, sp
	b	bad_mode
ENDPROC(__und_invalid)

	.ltorg

/*
 * The vector stubs: one per exception, each with the handler table indexed
 * by the interrupted mode. Copied to the second vector page.
 */
	.macro	vector_stub, name, mode, correction=0
	.align	5
vector_\name:
	.if \correction
	sub	lr, lr, #\correction
	.endif
	stmia	sp, {r0, lr}
vector_\name\()_spsr:
	mrs	lr, spsr
	str	lr, [sp, #8]
	mrs	r0, cpsr
	eor	r0, r0, #(\mode ^ SVC_MODE)
	msr	spsr_cxsf, r0
	and	lr, lr, #0x0f
	mov	r0, sp
	ldr	lr, [pc, lr, lsl #2]
	movs	pc, lr
ENDPROC(vector_\name)
	.endm

	/* Branch-history clearing variants of a stub's entry. */
	.macro	vector_bhb_loop8, name, correction=0
vector_bhb_loop8_\name:
	.if \correction
	sub	lr, lr, #\correction
	.endif
	stmia	sp, {r0, lr}
	mov	r0, #8
1:	b	2f
2:	subs	r0, r0, #1
	bne	1b
	dsb	sy
	isb	sy
	b	vector_\name\()_spsr
	.endm

	.macro	vector_bhb_bpiall, name, correction=0
vector_bhb_bpiall_\name:
	.if \correction
	sub	lr, lr, #\correction
	.endif
	stmia	sp, {r0, lr}
	mcr	p15, 0, r0, c7, c5, 6		@ BPIALL
	isb
	b	vector_\name\()_spsr
	.endm

	.section .init.rodata.stubs, "ax"
	.align	5
	.globl	__stubs_start
__stubs_start:
	.word	vector_swi
	.word	vector_bhb_loop8_swi
	.word	vector_bhb_bpiall_swi

vector_rst:
	svc	#0x9f0000
	b	vector_und

	vector_stub irq, IRQ_MODE, 4
	.long	__irq_usr			@ 0 (USR_26 / USR_32)
	.long	__irq_invalid			@ 1 (FIQ_26 / FIQ_32)
	.long	__irq_invalid			@ 2 (IRQ_26 / IRQ_32)
	.long	__irq_svc			@ 3 (SVC_26 / SVC_32)
	.rept	12
	.long	__irq_invalid
	.endr

	vector_stub dabt, ABT_MODE, 8
	.long	__dabt_usr
	.long	__dabt_invalid
	.long	__dabt_invalid
	.long	__dabt_svc
	.rept	12
	.long	__dabt_invalid
	.endr

	vector_stub pabt, ABT_MODE, 4
	.long	__pabt_usr
	.long	__pabt_invalid
	.long	__pabt_invalid
	.long	__pabt_svc
	.rept	12
	.long	__pabt_invalid
	.endr

	vector_stub und, UND_MODE
	.long	__und_usr
	.long	__und_invalid
	.long	__und_invalid
	.long	__und_svc
	.rept	12
	.long	__und_invalid
	.endr

	.align	5
vector_addrexcptn:
	b	vector_addrexcptn

	.align	5
	vector_bhb_loop8 irq, 4
	vector_bhb_loop8 dabt, 8
	vector_bhb_loop8 pabt, 4
	vector_bhb_loop8 und
	vector_bhb_loop8 fiq, 4
	vector_bhb_bpiall irq, 4
	vector_bhb_bpiall dabt, 8
	vector_bhb_bpiall pabt, 4
	vector_bhb_bpiall und
	vector_bhb_bpiall fiq, 4

	.org	0x380
	vector_stub fiq, FIQ_MODE, 4
	.long	__fiq_usr
	.long	__fiq_svc
	.long	__fiq_svc
	.long	__fiq_svc
	.long	__fiq_svc
	.long	__fiq_svc
	.long	__fiq_svc
	.long	__fiq_abt
	.rept	8
	.long	__fiq_svc
	.endr

	.globl	__stubs_end
__stubs_end:

	.globl	vector_fiq_offset
	.equ	vector_fiq_offset, 0x1380

/*
 * The vector tables (32 bytes each), copied to the first vector page. A
 * branch at page offset O to stub label L is 0xea000000 | ((0x1000 + (L -
 * __stubs_start) - O - 8) >> 2); the supervisor call loads pc from stub word
 * 0, 1 or 2.
 */
#define VEC_B(off, label) .word 0xea000000 | (((0x1000 + ((label) - __stubs_start) - (off) - 8) >> 2) & 0x00ffffff)

	.section .init.rodata.vectors, "ax"
	.align	5
	.globl	__vectors_start
__vectors_start:
	VEC_B(0x00, vector_rst)
	VEC_B(0x04, vector_und)
	.word	0xe59ffff0			@ ldr pc, [pc, #0xff0]: stub word 0
	VEC_B(0x0c, vector_pabt)
	VEC_B(0x10, vector_dabt)
	VEC_B(0x14, vector_addrexcptn)
	VEC_B(0x18, vector_irq)
	VEC_B(0x1c, vector_fiq)
	.globl	__vectors_end
__vectors_end:

	.globl	__vectors_bhb_loop8_start
__vectors_bhb_loop8_start:
	VEC_B(0x00, vector_rst)
	VEC_B(0x04, vector_bhb_loop8_und)
	.word	0xe59ffff4			@ stub word 1
	VEC_B(0x0c, vector_bhb_loop8_pabt)
	VEC_B(0x10, vector_bhb_loop8_dabt)
	VEC_B(0x14, vector_addrexcptn)
	VEC_B(0x18, vector_bhb_loop8_irq)
	VEC_B(0x1c, vector_bhb_loop8_fiq)
	.globl	__vectors_bhb_loop8_end
__vectors_bhb_loop8_end:

	.globl	__vectors_bhb_bpiall_start
__vectors_bhb_bpiall_start:
	VEC_B(0x00, vector_rst)
	VEC_B(0x04, vector_bhb_bpiall_und)
	.word	0xe59ffff8			@ stub word 2
	VEC_B(0x0c, vector_bhb_bpiall_pabt)
	VEC_B(0x10, vector_bhb_bpiall_dabt)
	VEC_B(0x14, vector_addrexcptn)
	VEC_B(0x18, vector_bhb_bpiall_irq)
	VEC_B(0x1c, vector_bhb_bpiall_fiq)
	.globl	__vectors_bhb_bpiall_end
__vectors_bhb_bpiall_end:

	.weak	vector_swi
	.weak	vector_bhb_loop8_swi
	.weak	vector_bhb_bpiall_swi

/*
 * The kuser helpers: user-callable routines at fixed addresses at the end
 * of the vector page (0xffff0f60-0xffff0fff), each in whole 32-byte slots.
 */
	.macro	kuser_pad, sym, size
	.rept	(\size - (. - \sym)) / 4
	.word	VECTOR_FILL
	.endr
	.endm

	.section .init.rodata.kuser, "ax"
	.syntax	unified
	.align	5
	.globl	__kuser_helper_start
__kuser_helper_start:

__kuser_cmpxchg64:				@ 0xffff0f60
	stmfd	sp!, {r1, r4, r5, r6, r7}	@ r1: the exclusive pair's high word
	ldrd	r4, r5, [r0]			@ expected
	ldrd	r6, r7, [r1]			@ new
	dmb	ish
1:	ldrexd	r0, r1, [r2]
	eors	r3, r0, r4
	eorseq	r3, r1, r5
	strexdeq r3, r6, r7, [r2]
	teqeq	r3, #1
	beq	1b
	dmb	ish
	rsbs	r0, r3, #0			@ 0 and carry set when replaced
	ldmfd	sp!, {r1, r4, r5, r6, r7}
	bx	lr
	kuser_pad __kuser_cmpxchg64, 64

__kuser_memory_barrier:				@ 0xffff0fa0
	dmb	ish
	bx	lr
	kuser_pad __kuser_memory_barrier, 32

__kuser_cmpxchg:				@ 0xffff0fc0
	dmb	ish
1:	ldrex	r3, [r2]
	subs	r3, r3, r0
	strexeq	r3, r1, [r2]
	teqeq	r3, #1
	beq	1b
	rsbs	r0, r3, #0
	b	__kuser_memory_barrier
	kuser_pad __kuser_cmpxchg, 32

__kuser_get_tls:				@ 0xffff0fe0
	ldr	r0, [pc, #(16 - 8)]		@ the software TLS word at 0xffff0ff0
	bx	lr
	mrc	p15, 0, r0, c13, c0, 3		@ 0xffff0fe8: TPIDRURO, copied over 0xffff0fe0
	kuser_pad __kuser_get_tls, 16
	.word	0				@ 0xffff0ff0: software TLS value
	.word	0
	.word	0

__kuser_helper_version:				@ 0xffff0ffc
	.word	((__kuser_helper_end - __kuser_helper_start) >> 5)

	.globl	__kuser_helper_end
__kuser_helper_end:
