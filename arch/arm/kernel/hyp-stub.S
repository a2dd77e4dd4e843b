/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The minimal hypervisor stub. A CPU entered in HYP mode installs these
 * vectors, resets the HYP configuration to "pass everything to the lower
 * levels" and drops to SVC; the stub then answers three hypervisor calls
 * (HVC #0, function in r0) until KVM replaces the vectors.
 */
#include <norva/linkage.h>
#include <asm/assembler.h>
#include <asm/virt.h>

	.arch armv7ve
	.arch_extension virt
	.arm

	.data
	.align 2
ENTRY(__boot_cpu_mode)
	.long 0
	.size __boot_cpu_mode, 4

	.text
	.align 2
/* Offset from this word to __boot_cpu_mode: valid with the MMU off or on. */
.L__boot_cpu_mode_offset:
	.long __boot_cpu_mode - .

/* Records the boot CPU's mode, then continues as a secondary would. */
ENTRY(__hyp_stub_install)
	mrs r4, cpsr
	and r4, r4, #MODE_MASK
	adr r5, .L__boot_cpu_mode_offset
	ldr r6, [r5]
	str r4, [r5, r6]
ENDPROC(__hyp_stub_install)
	@ fall through

/*
 * A CPU whose mode differs from the boot CPU's sets the mismatch bit and
 * installs nothing. Returns in the mode it was entered in. Clobbers r4-r7.
 */
ENTRY(__hyp_stub_install_secondary)
	mrs r4, cpsr
	and r4, r4, #MODE_MASK
	adr r5, .L__boot_cpu_mode_offset
	ldr r6, [r5]
	ldr r7, [r5, r6]
	cmp r4, r7
	orrne r7, r7, #BOOT_CPU_MODE_MISMATCH
	strne r7, [r5, r6]
	retne lr

	cmp r4, #HYP_MODE
	retne lr

	adr r7, __hyp_stub_vectors
	mcr p15, 4, r7, c12, c0, 0		@ HVBAR
	mov r7, #0
	mcr p15, 4, r7, c1, c1, 0		@ HCR
	mcr p15, 4, r7, c1, c1, 2		@ HCPTR
	mcr p15, 4, r7, c1, c1, 3		@ HSTR
	mcr p15, 4, r7, c1, c0, 0		@ HSCTLR
	mrc p15, 4, r7, c1, c1, 1		@ HDCR
	and r7, r7, #0x1f			@ keep the guest's counter count
	mcr p15, 4, r7, c1, c1, 1

	mrc p15, 0, r7, c1, c0, 0		@ non-secure SCTLR
	orr r7, r7, #(1 << 5)			@ CP15 barriers enabled
	bic r7, r7, #(3 << 7)
	bic r7, r7, #(3 << 19)			@ no write-implies-execute-never
	mcr p15, 0, r7, c1, c0, 0

	mrc p15, 0, r7, c0, c0, 0		@ MIDR
	mcr p15, 4, r7, c0, c0, 0		@ VPIDR
	mrc p15, 0, r7, c0, c0, 5		@ MPIDR
	mcr p15, 4, r7, c0, c0, 5		@ VMPIDR

	mrc p15, 0, r7, c0, c1, 1		@ ID_PFR1
	ubfx r7, r7, #16, #4			@ generic timer
	teq r7, #0
	beq 1f
	mrc p15, 4, r7, c14, c1, 0		@ CNTHCTL
	orr r7, r7, #3				@ physical counter and timer for PL1/PL0
	mcr p15, 4, r7, c14, c1, 0
	mov r7, #0
	mcrr p15, 4, r7, r7, c14		@ CNTVOFF
	mrc p15, 0, r7, c14, c3, 1		@ CNTV_CTL
	bic r7, r7, #1				@ stop a leftover virtual timer
	mcr p15, 0, r7, c14, c3, 1
	isb
1:
	mrc p15, 0, r7, c0, c1, 1		@ ID_PFR1
	ubfx r7, r7, #28, #4			@ GIC system-register interface
	teq r7, #0
	beq 2f
	mrc p15, 4, r7, c12, c9, 5		@ ICC_HSRE
	orr r7, r7, #(1 | 8)			@ SRE and lower-level enable
	mcr p15, 4, r7, c12, c9, 5
	isb
	mrc p15, 4, r7, c12, c9, 5
	tst r7, #1
	beq 2f
	mov r7, #0
	mcr p15, 4, r7, c12, c11, 0		@ ICH_HCR
2:
	ret lr
ENDPROC(__hyp_stub_install_secondary)

__hyp_stub_do_trap:
	teq r0, #HVC_SET_VECTORS
	bne 1f
	mcr p15, 4, r1, c12, c0, 0		@ HVBAR
	mov r0, #0
	eret
1:	teq r0, #HVC_SOFT_RESTART
	bne 2f
	bx r1					@ stays in HYP mode
2:	teq r0, #HVC_RESET_VECTORS
	movne r0, #0x0BADCA11 & 0xff000000
	orrne r0, r0, #0x0BADCA11 & 0x00ff0000
	orrne r0, r0, #0x0BADCA11 & 0x0000ff00
	orrne r0, r0, #0x0BADCA11 & 0x000000ff
	moveq r0, #0
	eret
ENDPROC(__hyp_stub_do_trap)

/* Callable wrappers: HVC #0 with the function number in r0. */
ENTRY(__hyp_set_vectors)
	mov r1, r0
	mov r0, #HVC_SET_VECTORS
	hvc #0
	ret lr
ENDPROC(__hyp_set_vectors)

ENTRY(__hyp_soft_restart)
	mov r1, r0
	mov r0, #HVC_SOFT_RESTART
	hvc #0
	ret lr
ENDPROC(__hyp_soft_restart)

ENTRY(__hyp_reset_vectors)
	mov r0, #HVC_RESET_VECTORS
	hvc #0
	ret lr
ENDPROC(__hyp_reset_vectors)

/* Any exception other than a hypervisor trap hangs in its slot. */
	.align 5
ENTRY(__hyp_stub_vectors)
__hyp_stub_reset:	W(b) .
__hyp_stub_und:		W(b) .
__hyp_stub_svc:		W(b) .
__hyp_stub_pabort:	W(b) .
__hyp_stub_dabort:	W(b) .
__hyp_stub_trap:	W(b) __hyp_stub_do_trap
__hyp_stub_irq:		W(b) .
__hyp_stub_fiq:		W(b) .
ENDPROC(__hyp_stub_vectors)
