/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ARMv7 processor support: the processor function tables, the one-time MMU
 * configuration that runs before the MMU is turned on, and the processor
 * records the entry code searches.
 */
#include <norva/linkage.h>
#include <norva/init.h>
#include <asm/assembler.h>
#include <asm/cp15.h>
#include <asm/memory.h>
#include <asm/pgtable-hwdef.h>
#include <asm/pgtable-3level.h>
#include <asm/procinfo.h>

	.arch armv7ve
	.arm

/* Memory attribute indirection: see the L_PTE_MT_* indexes. */
#define MAIR0 0xeeaa4400
#define MAIR1 0xff000004

/* Table walks: inner/outer write-back write-allocate, inner shareable (SMP). */
#define TTB_FLAGS_SMP 0x3500
/* Uniprocessor: write-back without write-allocate, non-shareable. */
#define TTB_FLAGS_UP 0x0f00

/*
 * Provided by the abort handlers, the CPU bug checks and the user-page
 * routines. Until those are linked in the table slots read as zero.
 */
	.weak v7_early_abort
	.weak v7_pabort
	.weak cpu_v7_bugs_init
	.weak cpu_v7_ca15_ibe
	.weak v6_user_fns
	.weak cpu_resume_mmu

	.text

ENTRY(cpu_v7_proc_init)
	ret lr
ENDPROC(cpu_v7_proc_init)

/* Caches off, alignment checks off. */
ENTRY(cpu_v7_proc_fin)
	mrc p15, 0, r0, c1, c0, 0
	bic r0, r0, #0x1000			@ I-cache
	bic r0, r0, #0x0006			@ D-cache, alignment
	mcr p15, 0, r0, c1, c0, 0
	ret lr
ENDPROC(cpu_v7_proc_fin)

/*
 * cpu_v7_reset(loc, hyp): runs from the identity map; turns the MMU off and
 * jumps to loc, or has the hypervisor stub restart there in HYP mode.
 */
	.pushsection ".idmap.text", "ax"
	.align 5
ENTRY(cpu_v7_reset)
	mrc p15, 0, r2, c1, c0, 0
	bic r2, r2, #0x1			@ MMU off
	mcr p15, 0, r2, c1, c0, 0
	isb
	teq r1, #0
	bne __hyp_soft_restart
	bx r0
ENDPROC(cpu_v7_reset)
	.popsection

ENTRY(cpu_v7_do_idle)
	dsb
	wfi
	ret lr
ENDPROC(cpu_v7_do_idle)

ENTRY(cpu_pj4b_do_idle)
	dsb
	wfi
	dsb
	ret lr
ENDPROC(cpu_pj4b_do_idle)

/*
 * cpu_v7_dcache_clean_area(addr, size): only a uniprocessor needs the table
 * walker's view cleaned; with the multiprocessing extensions the walker
 * reads the L1 cache.
 */
ENTRY(cpu_v7_dcache_clean_area)
	ALT_SMP(W(nop))
	ALT_UP_B(1f)
	ret lr
1:	dcache_line_size r2, r3
2:	mcr p15, 0, r0, c7, c10, 1		@ DCCMVAC
	add r0, r0, r2
	subs r1, r1, r2
	bhi 2b
	dsb ishst
	ret lr
ENDPROC(cpu_v7_dcache_clean_area)

/*
 * Suspend area (9 words): FCSE ID, user read-only thread ID, TTBR1 low,
 * domain access, TTBR1 high, control, auxiliary control, coprocessor
 * access, translation table control.
 */
ENTRY(cpu_v7_do_suspend)
	stmfd sp!, {r4 - r11, lr}
	mrc p15, 0, r4, c13, c0, 0		@ FCSE ID
	mrc p15, 0, r5, c13, c0, 3		@ user read-only thread ID
	stmia r0!, {r4 - r5}
	mrc p15, 0, r6, c3, c0, 0		@ domain access
	mrrc p15, 1, r5, r7, c2			@ TTBR1
	mrc p15, 0, r8, c1, c0, 0		@ control
	mrc p15, 0, r9, c1, c0, 1		@ auxiliary control
	mrc p15, 0, r10, c1, c0, 2		@ coprocessor access
	mrc p15, 0, r11, c2, c0, 2		@ translation table control
	stmia r0, {r5 - r11}
	ldmfd sp!, {r4 - r11, pc}
ENDPROC(cpu_v7_do_suspend)

/* cpu_v7_do_resume(area, pgd_phys): MMU off, continues in cpu_resume_mmu. */
ENTRY(cpu_v7_do_resume)
	mov ip, #0
	mcr p15, 0, ip, c7, c5, 0		@ ICIALLU
	mcr p15, 0, ip, c13, c0, 1		@ context ID 0
	ldmia r0!, {r4 - r5}
	mcr p15, 0, r4, c13, c0, 0
	mcr p15, 0, r5, c13, c0, 3
	ldmia r0, {r3 - r9}
	mcr p15, 0, ip, c8, c7, 0		@ TLBIALL
	mcr p15, 0, r4, c3, c0, 0		@ domain access
	mcrr p15, 0, r1, ip, c2			@ TTBR0, ASID 0
	mcrr p15, 1, r3, r5, c2			@ TTBR1
	mcr p15, 0, r9, c2, c0, 2		@ translation table control
	ldr r4, =MAIR0
	ldr r5, =MAIR1
	mcr p15, 0, r4, c10, c2, 0
	mcr p15, 0, r5, c10, c2, 1
	mrc p15, 0, r4, c1, c0, 1
	teq r4, r7
	mcrne p15, 0, r7, c1, c0, 1		@ auxiliary control, only if it differs
	mcr p15, 0, r8, c1, c0, 2		@ coprocessor access
	isb
	dsb
	mov r0, r6				@ control value
	b cpu_resume_mmu
ENDPROC(cpu_v7_do_resume)
	.ltorg

/* PJ4B: five implementation-defined words first, then the common nine. */
ENTRY(cpu_pj4b_do_suspend)
	stmfd sp!, {r6 - r10}
	mrc p15, 1, r6, c15, c1, 0		@ extra features
	mrc p15, 1, r7, c15, c2, 0		@ auxiliary function modes
	mrc p15, 1, r8, c15, c1, 2		@ auxiliary debug modes 2
	mrc p15, 1, r9, c15, c1, 1		@ auxiliary debug modes 1
	mrc p15, 0, r10, c9, c14, 0		@ performance-monitor user enable
	stmia r0!, {r6 - r10}
	ldmfd sp!, {r6 - r10}
	b cpu_v7_do_suspend
ENDPROC(cpu_pj4b_do_suspend)

ENTRY(cpu_pj4b_do_resume)
	ldmia r0!, {r6 - r10}
	mcr p15, 1, r6, c15, c1, 0
	mcr p15, 1, r7, c15, c2, 0
	mcr p15, 1, r8, c15, c1, 2
	mcr p15, 1, r9, c15, c1, 1
	mcr p15, 0, r10, c9, c14, 0
	b cpu_v7_do_resume
ENDPROC(cpu_pj4b_do_resume)

/*
 * The set-up routines, called by the entry code with the MMU off:
 * r4:r5 = TTBR0, r8 = page frame of swapper_pg_dir, r9 = main ID, r10 =
 * the record. They configure caches, TLB, translation control and memory
 * attributes and return the control value in r0. They keep r1, r2, r4, r5,
 * r9, r10 and r13; they also serve secondary CPUs, so they stay in .text.
 */
	.text
__v7_cr7mp_setup:
__v7_cr8mp_setup:
	mov r11, #(1 << 0)			@ cache/TLB maintenance broadcast
	b 1f
__v7_ca7mp_setup:
__v7_ca12mp_setup:
__v7_ca15mp_setup:
__v7_b15mp_setup:
__v7_ca17mp_setup:
	mov r11, #0
1:	adr r0, __v7_setup_stack_ptr
	ldr r12, [r0]
	add r12, r12, r0
	stmia r12, {r1 - r6, lr}		@ v7_invalidate_l1 uses r0-r6
	bl v7_invalidate_l1
	ldmia r12, {r1 - r6, lr}
	orr r11, r11, #(1 << 6)			@ SMP mode
	ALT_SMP(mrc p15, 0, r0, c1, c0, 1)	@ auxiliary control
	ALT_UP(mov r0, r11)			@ a uniprocessor leaves it alone
	orr r11, r11, r0
	teq r11, r0
	mcrne p15, 0, r11, c1, c0, 1
	b __v7_setup_cont

/*
 * The PJ4B's implementation-defined configuration values are not known
 * here; it gets the common set-up only.
 */
__v7_pj4b_setup:
__v7_setup:
	adr r0, __v7_setup_stack_ptr
	ldr r12, [r0]
	add r12, r12, r0
	stmia r12, {r1 - r6, lr}
	bl v7_invalidate_l1
	ldmia r12, {r1 - r6, lr}

__v7_setup_cont:
	and r0, r9, #0xff000000			@ implementer
	teq r0, #0x41000000			@ ARM?
	bne __errata_finish
	and r3, r9, #0x00f00000			@ variant
	and r6, r9, #0x0000000f			@ revision
	orr r6, r6, r3, lsr #(20 - 4)		@ variant << 4 | revision
	ubfx r0, r9, #4, #12			@ part number
	ldr r3, =0x00000c0f			@ Cortex-A15
	teq r0, r3
	bne __errata_finish
	cmp r6, #0x04				@ r0p4 or earlier
	mrcle p15, 0, r3, c1, c0, 1
	orrle r3, r3, #(1 << 1)
	mcrle p15, 0, r3, c1, c0, 1
__errata_finish:
	mov r3, #0
	mcr p15, 0, r3, c7, c5, 0		@ ICIALLU
	mcr p15, 0, r3, c8, c7, 0		@ TLBIALL

	/*
	 * Long descriptors. When RAM starts at or below PAGE_OFFSET, TTBR1
	 * translates the top 1 GiB from the fourth second-level table;
	 * otherwise TTBR1 points at the directory and T1SZ stays 0.
	 */
	ldr r3, =swapper_pg_dir
	cmp r8, r3, lsr #12			@ physical frame vs virtual frame
	mrc p15, 0, r3, c2, c0, 2		@ TTBCR
	orr r3, r3, #TTBCR_EAE
	ALT_SMP(orr r3, r3, #TTB_FLAGS_SMP)
	ALT_UP(orr r3, r3, #TTB_FLAGS_UP)
	ALT_SMP(orr r3, r3, #(TTB_FLAGS_SMP << 16))
	ALT_UP(orr r3, r3, #(TTB_FLAGS_UP << 16))
	orrls r3, r3, #TTBR1_SIZE
	mcr p15, 0, r3, c2, c0, 2
	mov r3, r8, lsr #20			@ TTBR1 high word
	mov r6, r8, lsl #12
	addls r6, r6, #TTBR1_OFFSET
	mcrr p15, 1, r6, r3, c2			@ TTBR1

	ldr r3, =MAIR0
	ldr r6, =MAIR1
	mcr p15, 0, r3, c10, c2, 0
	mcr p15, 0, r6, c10, c2, 1
	dsb

	adr r3, v7_crval
	ldmia r3, {r3, r6}			@ bits to clear, bits to set
	mrc p15, 0, r0, c1, c0, 0
	bic r0, r0, r3
	orr r0, r0, r6
	ret lr
ENDPROC(__v7_setup)
	.ltorg

	.align 2
__v7_setup_stack_ptr:
	.long __v7_setup_stack - .

/*
 * Control register: clear 0x0122c302, set 0x30c03c7d, with SWP enable (bit
 * 10) moved to the cleared bits so that SWP traps for emulation.
 */
	.type v7_crval, %object
v7_crval:
	.long 0x0122c302 | CR_F
	.long 0x30c03c7d & ~CR_F

	.bss
	.align 2
__v7_setup_stack:
	.space 4 * 7				@ r1-r6, lr

/* The processor function tables. */
	.section ".rodata"
	.align 2

	.macro v7_proc_table name, check_bugs, do_idle, switch_mm, suspend_size, do_suspend, do_resume
	.globl \name
	.type \name, %object
\name:
	.long v7_early_abort
	.long v7_pabort
	.long cpu_v7_proc_init
	.long \check_bugs
	.long cpu_v7_proc_fin
	.long cpu_v7_reset
	.long \do_idle
	.long cpu_v7_dcache_clean_area
	.long \switch_mm
	.long cpu_v7_set_pte_ext
	.long \suspend_size
	.long \do_suspend
	.long \do_resume
	.size \name, . - \name
	.endm

	v7_proc_table v7_processor_functions, cpu_v7_bugs_init, cpu_v7_do_idle, cpu_v7_switch_mm, 36, cpu_v7_do_suspend, cpu_v7_do_resume
	v7_proc_table v7_bpiall_processor_functions, cpu_v7_bugs_init, cpu_v7_do_idle, cpu_v7_bpiall_switch_mm, 36, cpu_v7_do_suspend, cpu_v7_do_resume
	v7_proc_table ca15_processor_functions, cpu_v7_ca15_ibe, cpu_v7_do_idle, cpu_v7_iciallu_switch_mm, 36, cpu_v7_do_suspend, cpu_v7_do_resume
	v7_proc_table pj4b_processor_functions, 0, cpu_pj4b_do_idle, cpu_v7_switch_mm, 56, cpu_pj4b_do_suspend, cpu_pj4b_do_resume

cpu_arch_name:
	.asciz "armv7"
cpu_elf_name:
	.asciz "v7"
cpu_v7_name:
	.asciz "ARMv7 Processor"
	.align 2

/*
 * The processor records, searched in this order. Boot block entries: block,
 * attribute index 7, inner shareable, access flag (0x71d); device blocks:
 * index 0, access flag (0x401).
 */
	.section ".proc.info.init", "a"

	.macro __v7_proc name, cpu_val, cpu_mask, initfunc, proc_fns, hwcaps = 0x8097, cache_fns = v7_cache_fns
	.type \name, %object
\name:
	.long \cpu_val
	.long \cpu_mask
	.long PMD_TYPE_SECT | PMD_SECT_WBWA | PMD_SECT_S | PMD_SECT_AF
	.long PMD_TYPE_SECT | PMD_SECT_AF
	.long \initfunc - \name
	.long cpu_arch_name
	.long cpu_elf_name
	.long \hwcaps
	.long cpu_v7_name
	.long \proc_fns
	.long v7wbi_tlb_fns
	.long v6_user_fns
	.long \cache_fns
	.size \name, . - \name
	.endm

	__v7_proc __v7_pj4b_proc_info, 0x560f5800, 0xff0fff00, __v7_pj4b_setup, pj4b_processor_functions
	__v7_proc __v7_cr7mp_proc_info, 0x410fc170, 0xff0ffff0, __v7_cr7mp_setup, v7_processor_functions
	__v7_proc __v7_cr8mp_proc_info, 0x410fc180, 0xff0ffff0, __v7_cr8mp_setup, v7_processor_functions
	__v7_proc __v7_ca7mp_proc_info, 0x410fc070, 0xff0ffff0, __v7_ca7mp_setup, v7_processor_functions
	__v7_proc __v7_ca12mp_proc_info, 0x410fc0d0, 0xff0ffff0, __v7_ca12mp_setup, v7_bpiall_processor_functions
	__v7_proc __v7_ca15mp_proc_info, 0x410fc0f0, 0xff0ffff0, __v7_ca15mp_setup, ca15_processor_functions
	__v7_proc __v7_b15mp_proc_info, 0x420f00f0, 0xff0ffff0, __v7_b15mp_setup, ca15_processor_functions, cache_fns = b15_cache_fns
	__v7_proc __v7_ca17mp_proc_info, 0x410fc0e0, 0xff0ffff0, __v7_ca17mp_setup, v7_bpiall_processor_functions
	__v7_proc __v7_ca73_proc_info, 0x410fd090, 0xff0ffff0, __v7_setup, v7_bpiall_processor_functions
	__v7_proc __v7_ca75_proc_info, 0x410fd0a0, 0xff0ffff0, __v7_setup, v7_bpiall_processor_functions
	__v7_proc __krait_proc_info, 0x510f0400, 0xff0ffc00, __v7_setup, v7_processor_functions, hwcaps = 0x78097
	__v7_proc __v7_proc_info, 0x000f0000, 0x000f0000, __v7_setup, v7_processor_functions
