/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Kernel entry: the boot loader jumps to stext with the MMU off.
 *
 * Register use along the path (kept across the steps):
 *   r1 = machine number, r2 = boot-data pointer, r8 = PHYS (physical start
 *   of RAM), r9 = main ID register, r10 = the matched proc_info_list record.
 * Until the MMU is on, every table address is converted from its linked
 * address by the difference between a word holding its own linked address
 * and that word's run-time address.
 */
#include <norva/linkage.h>
#include <norva/init.h>
#include <asm/assembler.h>
#include <asm/cp15.h>
#include <asm/memory.h>
#include <asm/pgtable-hwdef.h>
#include <asm/pgtable-3level.h>
#include <asm/procinfo.h>
#include <asm/virt.h>

	.arch armv7ve
	.arm

/* The master page directory lies in the 20 KiB below the image. */
	.globl swapper_pg_dir
	.equ swapper_pg_dir, KERNEL_RAM_VADDR - PG_DIR_SIZE

	.macro pgtbl, rd, phys
	add \rd, \phys, #TEXT_OFFSET
	sub \rd, \rd, #PG_DIR_SIZE
	.endm

	__HEAD
ENTRY(stext)
	bl __hyp_stub_install
	safe_svcmode_maskall r9

	mrc p15, 0, r9, c0, c0, 0		@ main ID register
	bl __lookup_processor_type		@ r5 = record or 0
	movs r10, r5
	beq __error_p

	mrc p15, 0, r3, c0, c1, 4		@ ID_MMFR0
	and r3, r3, #0xf			@ VMSA support
	cmp r3, #5				@ long descriptors?
	blo __error_lpae

	adr r3, 2f
	ldmia r3, {r4, r8}
	sub r4, r3, r4				@ physical - virtual
	add r8, r8, r4				@ PHYS

	bl __vet_atags
	bl __fixup_smp
	bl __fixup_pv_table
	bl __create_page_tables

	/*
	 * The processor's set-up routine returns the control value in r0 and
	 * comes back to __enable_mmu, which continues at the virtual address
	 * in r13.
	 */
	ldr r13, =__mmap_switched
	adr lr, 1f
	mov r5, #0				@ TTBR0 high word
	mov r8, r4, lsr #12			@ page frame of swapper_pg_dir
	ldr r12, [r10, #PROCINFO_INITFUNC]
	add r12, r12, r10
	ret r12
1:	b __enable_mmu
ENDPROC(stext)
	.ltorg
2:	.long .
	.long PAGE_OFFSET

/*
 * Builds the initial page tables: the identity map of __turn_mmu_on, the
 * kernel from PAGE_OFFSET up to _end, and two blocks of boot data.
 * In: r8 = PHYS, r10 = record, r2 = boot data. Out: r4 = table address.
 * Clobbers r0, r3, r5-r7. Boot data outside the window these tables can
 * map (below PHYS, or too near the top of the address space) is refused:
 * r2 becomes 0, as for boot data that fails vetting.
 */
__create_page_tables:
	pgtbl r4, r8				@ physical address of swapper_pg_dir

	mov r0, r4
	mov r3, #0
	add r6, r0, #PG_DIR_SIZE
1:	str r3, [r0], #4
	str r3, [r0], #4
	str r3, [r0], #4
	str r3, [r0], #4
	teq r0, r6
	bne 1b

	/* Four first-level entries, each pointing at one second-level table. */
	mov r0, r4
	add r3, r4, #0x1000
	orr r3, r3, #PMD_TYPE_TABLE
	mov r6, #PTRS_PER_PGD
	mov r7, #(1 << (55 - 32))		@ kernel directory mark
1:	str r3, [r0], #4
	str r7, [r0], #4
	add r3, r3, #0x1000
	subs r6, r6, #1
	bne 1b
	add r4, r4, #0x1000			@ r4 = the second-level tables

	ldr r7, [r10, #PROCINFO_MM_MMUFLAGS]

	/* Identity map of the code that turns the MMU on. */
	adr r0, __turn_mmu_on_loc
	ldmia r0, {r3, r5, r6}
	sub r0, r0, r3				@ physical - virtual
	add r5, r5, r0
	add r6, r6, r0
	mov r5, r5, lsr #SECTION_SHIFT
	mov r6, r6, lsr #SECTION_SHIFT
1:	orr r3, r7, r5, lsl #SECTION_SHIFT
	str r3, [r4, r5, lsl #PMD_ORDER]
	cmp r5, r6
	addlo r5, r5, #1
	blo 1b

	/* The kernel, PHYS onwards at PAGE_OFFSET, through the block of _end - 1. */
	add r0, r4, #(KERNEL_OFFSET >> (SECTION_SHIFT - PMD_ORDER))
	ldr r6, =(_end - 1)
	orr r3, r8, r7
	add r6, r4, r6, lsr #(SECTION_SHIFT - PMD_ORDER)
1:	str r3, [r0], #(1 << PMD_ORDER)
	add r3, r3, #(1 << SECTION_SHIFT)
	cmp r0, r6
	bls 1b

	/* Two blocks of boot data at their linear address. */
	cmp r2, #0
	beq 2f
	mov r0, r2, lsr #SECTION_SHIFT
	mov r0, r0, lsl #SECTION_SHIFT		@ B = its 2 MiB block
	sub r3, r0, r8				@ B - PHYS
	cmp r3, #(0x40000000 - 2 * SECTION_SIZE)
	movhi r2, #0				@ outside the window: no boot data
	bhi 2f
	add r3, r3, #PAGE_OFFSET
	add r3, r4, r3, lsr #(SECTION_SHIFT - PMD_ORDER)
	orr r6, r7, r0
	str r6, [r3], #(1 << PMD_ORDER)
	add r6, r6, #(1 << SECTION_SHIFT)
	str r6, [r3]
2:
	sub r4, r4, #0x1000			@ back to the first level
	ret lr
ENDPROC(__create_page_tables)
	.ltorg

	.align 2
	.type __turn_mmu_on_loc, %object
__turn_mmu_on_loc:
	.long .
	.long __turn_mmu_on
	.long __turn_mmu_on_end

/*
 * Decides whether the system is a uniprocessor (MPIDR bits 31:30 other than
 * binary 10) and then applies the uniprocessor replacements.
 * Clobbers r0, r3-r6.
 */
__fixup_smp:
	mrc p15, 0, r0, c0, c0, 5		@ MPIDR
	and r0, r0, #0xc0000000
	teq r0, #0x80000000
	bne __fixup_smp_on_up
	ret lr
ENDPROC(__fixup_smp)

__fixup_smp_on_up:
	adr r0, 1f
	ldmia r0, {r3 - r5}
	sub r3, r0, r3
	add r4, r4, r3
	add r5, r5, r3
	b __do_fixup_smp_on_up
ENDPROC(__fixup_smp_on_up)
	.align 2
1:	.long ., __smpalt_begin, __smpalt_end

/* r3 = address correction, r4/r5 = table bounds. */
__do_fixup_smp_on_up:
	cmp r4, r5
	reths lr
	ldmia r4!, {r0, r6}
	str r6, [r0, r3]
	b __do_fixup_smp_on_up
ENDPROC(__do_fixup_smp_on_up)

/* fixup_smp(table, size): no address correction (MMU on). */
	.text
ENTRY(fixup_smp)
	stmfd sp!, {r4 - r6, lr}
	mov r4, r0
	add r5, r0, r1
	mov r3, #0
	bl __do_fixup_smp_on_up
	ldmfd sp!, {r4 - r6, pc}
ENDPROC(fixup_smp)

/*
 * Records PHYS - PAGE_OFFSET in __pv_offset (64 bits) and PHYS's page frame
 * in __pv_phys_pfn_offset, then patches every conversion instruction.
 * In: r8 = PHYS. Clobbers r0, r3-r7, ip.
 */
	__HEAD
__fixup_pv_table:
	adr r0, 1f
	ldmia r0, {r3 - r7}
	mvn ip, #0
	subs r3, r0, r3				@ PHYS - PAGE_OFFSET; C clear on borrow
	add r4, r4, r3
	add r5, r5, r3
	add r6, r6, r3
	add r7, r7, r3
	mov r0, r8, lsr #12
	str r0, [r6]				@ __pv_phys_pfn_offset
	movcs ip, #0
	str ip, [r7, #4]			@ __pv_offset high word
	str r3, [r7]				@ __pv_offset low word
	mov r6, r3, lsr #24
	teq r3, r6, lsl #24			@ a multiple of 16 MiB?
	bne __error_p
	b __fixup_a_pv_table			@ r3 is also the address correction
ENDPROC(__fixup_pv_table)
	.align 2
1:	.long .
	.long __pv_table_begin
	.long __pv_table_end
	.long __pv_phys_pfn_offset
	.long __pv_offset

	.text
/*
 * r3 = address correction, r4/r5 = table bounds. The top byte of the offset
 * goes into the add/sub immediates; the high-word move becomes "mov #H" or,
 * for RAM below 4 GiB with a borrow, "mvn #0".
 */
__fixup_a_pv_table:
	adr r0, 3f
	ldr r6, [r0]
	add r6, r6, r3
	ldr r0, [r6, #4]			@ high word
	ldr r6, [r6]				@ low word
	mov r6, r6, lsr #24
	cmn r0, #1
	moveq r0, #0x400000			@ mov becomes mvn
	b 2f
1:	ldr ip, [r7, r3]
	bic ip, ip, #0x000000ff
	tst ip, #0xf00				@ rotation field
	orrne ip, ip, r6			@ add/sub: the offset's top byte
	biceq ip, ip, #0x400000			@ move: clear bit 22
	orreq ip, ip, r0			@ and put in the high word
	str ip, [r7, r3]
2:	cmp r4, r5
	ldrcc r7, [r4], #4
	bcc 1b
	ret lr
ENDPROC(__fixup_a_pv_table)
	.align 2
3:	.long __pv_offset

/* fixup_pv_table(table, size): applies the current offset (MMU on). */
ENTRY(fixup_pv_table)
	stmfd sp!, {r4 - r7, lr}
	mov r3, #0
	mov r4, r0
	add r5, r0, r1
	bl __fixup_a_pv_table
	ldmfd sp!, {r4 - r7, pc}
ENDPROC(fixup_pv_table)

	.data
	.align 3
	.globl __pv_offset
	.type __pv_offset, %object
__pv_offset:
	.quad 0
	.size __pv_offset, 8
	.globl __pv_phys_pfn_offset
	.type __pv_phys_pfn_offset, %object
__pv_phys_pfn_offset:
	.long 0
	.size __pv_phys_pfn_offset, 4

/* The first SMP-on-UP record clears smp_on_up on a uniprocessor. */
	.align 2
	.globl smp_on_up
	.type smp_on_up, %object
smp_on_up:
9998:	.long 1
	.size smp_on_up, 4
	.pushsection ".alt.smp.init.head", "a"
	.long 9998b
	.long 0
	.popsection

/*
 * Loads TTBR0 (r5:r4), allows unaligned accesses and turns the MMU on.
 * In: r0 = control value, r13 = virtual continuation.
 */
	__HEAD
__enable_mmu:
	bic r0, r0, #CR_A
	mcrr p15, 0, r4, r5, c2			@ TTBR0
	b __turn_mmu_on
ENDPROC(__enable_mmu)

	.pushsection ".idmap.text", "ax"
	.align 5
ENTRY(__turn_mmu_on)
	mov r0, r0
	isb
	mcr p15, 0, r0, c1, c0, 0		@ control register
	mrc p15, 0, r3, c0, c0, 0		@ read ID to serialise
	isb
	mov r3, r3
	mov r3, r13
	ret r3
__turn_mmu_on_end:
ENDPROC(__turn_mmu_on)
	.popsection

/*
 * Secondary CPUs and CPUs resuming from a low-power state: the CPU bring-up
 * code (smp.cpp) fills secondary_data before it releases a CPU here.
 */
	.text
ENTRY(secondary_startup)
	bl __hyp_stub_install_secondary
	safe_svcmode_maskall r9
	mrc p15, 0, r9, c0, c0, 0
	bl __lookup_processor_type
	movs r10, r5
	moveq r0, #'p'
	beq __error_p

	/* secondary_data at its physical address: {pgdir (64), swapper_pg_dir, stack}. */
	adr r4, 1f
	ldmia r4, {r5, r7}
	sub r4, r4, r5				@ physical - virtual
	add r3, r7, r4
	ldrd r4, r5, [r3, #0]			@ TTBR0
	ldr r8, [r3, #8]			@ page frame of swapper_pg_dir
	ldr r13, =__secondary_switched
	adr lr, __enable_mmu_secondary
	ldr r12, [r10, #PROCINFO_INITFUNC]
	add r12, r12, r10
	ret r12
__enable_mmu_secondary:
	b __enable_mmu
ENDPROC(secondary_startup)
	.align 2
1:	.long .
	.long secondary_data
	.ltorg

ENTRY(__secondary_switched)
	ldr r7, =secondary_data
	ldr sp, [r7, #12]			@ the stack member
	mov fp, #0
	b secondary_start_kernel
ENDPROC(__secondary_switched)
	.ltorg
