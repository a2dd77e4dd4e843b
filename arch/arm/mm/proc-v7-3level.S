/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ARMv7 routines that depend on the long-descriptor table format: switching
 * the translation table base with the ASID, and writing last-level entries.
 */
#include <norva/linkage.h>
#include <asm/assembler.h>
#include <asm/pgtable-hwdef.h>
#include <asm/pgtable-3level.h>
#include <asm/proc-fns.h>

	.arch armv7ve
	.arch_extension sec
	.arch_extension virt
	.arm
	.text

/*
 * cpu_v7_switch_mm(pgd_phys, mm): r0:r1 = directory, r2 = mm.
 * TTBR0 = directory | ASID << 48, one 64-bit write.
 */
ENTRY(cpu_v7_switch_mm)
	ldr r2, [r2, #MM_CONTEXT_ID]		@ low word of the context ID
	and r2, r2, #0xff			@ ASID
	orr r1, r1, r2, lsl #(48 - 32)
	mcrr p15, 0, r0, r1, c2			@ TTBR0
	isb
	ret lr
ENDPROC(cpu_v7_switch_mm)

/* The same after invalidating the branch predictor. */
ENTRY(cpu_v7_bpiall_switch_mm)
	mcr p15, 0, r0, c7, c5, 6		@ BPIALL
	b cpu_v7_switch_mm
ENDPROC(cpu_v7_bpiall_switch_mm)

/* The same after invalidating the whole instruction cache. */
ENTRY(cpu_v7_iciallu_switch_mm)
	mov r3, #0
	mcr p15, 0, r3, c7, c5, 0		@ ICIALLU
	b cpu_v7_switch_mm
ENDPROC(cpu_v7_iciallu_switch_mm)

#define ARM_SMCCC_ARCH_WORKAROUND_1 0x80008000

/* The same after asking the firmware for its branch-predictor workaround. */
	.macro firmware_switch_mm call
	stmfd sp!, {r0 - r3}
	movw r0, #:lower16:ARM_SMCCC_ARCH_WORKAROUND_1
	movt r0, #:upper16:ARM_SMCCC_ARCH_WORKAROUND_1
	\call #0
	ldmfd sp!, {r0 - r3}
	b cpu_v7_switch_mm
	.endm

ENTRY(cpu_v7_smc_switch_mm)
	firmware_switch_mm smc
ENDPROC(cpu_v7_smc_switch_mm)

ENTRY(cpu_v7_hvc_switch_mm)
	firmware_switch_mm hvc
ENDPROC(cpu_v7_hvc_switch_mm)

/*
 * cpu_v7_set_pte_ext(ptep, pte, ext): r0 = ptep, r2:r3 = entry.
 * A valid no-access entry is stored invalid; otherwise the hardware
 * read-only bit is set unless the entry is dirty and writable, so the
 * first write to a clean page faults (dirty tracking).
 */
ENTRY(cpu_v7_set_pte_ext)
	tst r2, #L_PTE_VALID
	beq 1f
	tst r3, #(1 << (57 - 32))		@ no-access marker
	bicne r2, r2, #L_PTE_VALID
	bne 1f
	tst r3, #(1 << (55 - 32))		@ dirty?
	beq 2f
	tst r3, #(1 << (58 - 32))		@ software read-only?
	bne 2f
	bic r2, r2, #PTE_AP2
	b 1f
2:	orr r2, r2, #PTE_AP2
1:	strd r2, r3, [r0]
	ALT_SMP(W(nop))
	ALT_UP(mcr p15, 0, r0, c7, c10, 1)	@ clean the entry's line (DCCMVAC)
	ret lr
ENDPROC(cpu_v7_set_pte_ext)
