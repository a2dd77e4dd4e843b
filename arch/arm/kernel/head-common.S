/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Pieces of the entry path shared by the boot CPU and secondary CPUs: the
 * processor-record search, boot-data vetting, the first code at a virtual
 * address, and the stops. Everything here is position independent and runs
 * before or just after the MMU is turned on.
 */
#include <norva/linkage.h>
#include <norva/init.h>
#include <asm/assembler.h>
#include <asm/procinfo.h>

	.arch armv7ve
	.arm

#define ATAG_CORE 0x54410001
#define ATAG_CORE_SIZE ((2 * 4 + 3 * 4) >> 2)
#define ATAG_CORE_SIZE_EMPTY ((2 * 4) >> 2)
#define OF_DT_MAGIC 0xd00dfeed
#define OF_DT_MAGIC_LE 0xedfe0dd0		/* the magic stored big-endian, read as a word */

	__HEAD
/*
 * Accepts r2 when it is 4-byte aligned and points at a device tree or at a
 * tag list starting with a core tag; otherwise r2 = 0. A null pointer is
 * refused without reading it. Clobbers r5, r6.
 */
ENTRY(__vet_atags)
	cmp r2, #0
	beq 1f
	tst r2, #0x3
	bne 1f
	ldr r5, [r2, #0]
	ldr r6, =OF_DT_MAGIC_LE
	cmp r5, r6
	beq 2f
	cmp r5, #ATAG_CORE_SIZE
	cmpne r5, #ATAG_CORE_SIZE_EMPTY
	bne 1f
	ldr r5, [r2, #4]
	ldr r6, =ATAG_CORE
	cmp r5, r6
	bne 1f
2:	ret lr
1:	mov r2, #0
	ret lr
ENDPROC(__vet_atags)
	.ltorg

/*
 * The first code at a virtual address. In: r0 = control value, r1 =
 * machine number, r2 = boot data, r9 = main ID. Clears the zero-initialised
 * data, sets the boot globals and enters start_kernel on the initial
 * task's stack. The data section is used in place.
 */
	.align 2
ENTRY(__mmap_switched)
	ldr r3, =__bss_start
	ldr r4, =_end
	mov r5, #0
1:	cmp r3, r4
	strlo r5, [r3], #4
	blo 1b

	ldr sp, =(init_thread_union + THREAD_START_SP)
	mov fp, #0
	ldr r3, =processor_id
	str r9, [r3]
	ldr r3, =__machine_arch_type
	str r1, [r3]
	ldr r3, =__atags_pointer
	str r2, [r3]
	ldr r3, =cr_alignment
	str r0, [r3]
	mov lr, #0
	b start_kernel
ENDPROC(__mmap_switched)
	.ltorg

	.text
/*
 * Finds the proc_info_list record for the main ID in r9. Works with the MMU
 * off (physical addresses) or on (the correction is then zero).
 * Out: r5 = the record, or 0. Clobbers r3, r4, r6.
 */
ENTRY(__lookup_processor_type)
	adr r3, 3f
	ldmia r3, {r4 - r6}
	sub r3, r3, r4
	add r5, r5, r3
	add r6, r6, r3
1:	cmp r5, r6
	movhs r5, #0
	bhs 2f
	ldmia r5, {r3, r4}			@ cpu_val, cpu_mask
	and r4, r4, r9
	teq r3, r4
	beq 2f
	add r5, r5, #PROC_INFO_SZ
	b 1b
2:	ret lr
ENDPROC(__lookup_processor_type)
	.align 2
3:	.long .
	.long __proc_info_begin
	.long __proc_info_end

/* struct proc_info_list *lookup_processor_type(unsigned int midr) */
ENTRY(lookup_processor_type)
	stmfd sp!, {r4 - r6, r9, lr}
	mov r9, r0
	bl __lookup_processor_type
	mov r0, r5
	ldmfd sp!, {r4 - r6, r9, pc}
ENDPROC(lookup_processor_type)

/* No usable processor record, no long descriptors, or a misaligned PHYS. */
	__HEAD
ENTRY(__error_p)
ENTRY(__error_lpae)
	cpsid aif
1:	mov r0, r0
	b 1b
ENDPROC(__error_lpae)

/* The globals the entry code hands to the rest of the system. */
	.data
	.align 2
	.globl processor_id
	.type processor_id, %object
processor_id:
	.long 0
	.size processor_id, 4
	.globl __machine_arch_type
	.type __machine_arch_type, %object
__machine_arch_type:
	.long 0
	.size __machine_arch_type, 4
	.globl __atags_pointer
	.type __atags_pointer, %object
__atags_pointer:
	.long 0
	.size __atags_pointer, 4
	.globl cr_alignment
	.type cr_alignment, %object
cr_alignment:
	.long 0
	.size cr_alignment, 4

/* __machine_arch_type is exported to modules. */
	.weak __crc___machine_arch_type
	.pushsection "___ksymtab+__machine_arch_type", "a"
	.align 2
	.long __machine_arch_type
	.long __kstrtab___machine_arch_type
	.popsection
	.pushsection "___kcrctab+__machine_arch_type", "a"
	.align 2
	.long __crc___machine_arch_type
	.popsection
	.pushsection "__ksymtab_strings", "a"
__kstrtab___machine_arch_type:
	.asciz "__machine_arch_type"
	.popsection
