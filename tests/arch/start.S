/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Start-up of the bare-metal ARM test programs (qemu -M virt, -semihosting).
 * Sets up the vectors and a flat identity mapping (RAM normal write-back
 * memory, everything else device memory, the first megabyte unmapped so
 * that stray low addresses fault), turns on the MMU and caches and calls
 * arch_test_main; its result becomes the exit status through semihosting.
 */
#include <norva/linkage.h>

#define SYS_WRITE0	0x04
#define SYS_EXIT	0x18
#define ADP_EXIT_OK	0x20026
#define ADP_EXIT_ERR	0x20024

	.arm
	.section .text.start, "ax"
ENTRY(_start)
	mrs	r0, cpsr
	and	r0, r0, #0x1f
	cmp	r0, #0x1a			@ HYP: drop to SVC
	bne	1f
	mov	r0, #0xd3
	msr	spsr_cxsf, r0
	adr	r0, 1f
	msr	elr_hyp, r0
	eret
1:	cpsid	aif, #0x17			@ abort mode stack
	ldr	sp, =__abt_stack_top
	cpsid	aif, #0x1b			@ undefined mode stack
	ldr	sp, =__abt_stack_top
	cpsid	if, #0x13			@ SVC
	ldr	sp, =__stack_top
	ldr	r0, =vectors
	mcr	p15, 0, r0, c12, c0, 0		@ VBAR

	/* Clear .bss. */
	ldr	r0, =__bss_start
	ldr	r1, =__bss_end
	mov	r2, #0
2:	cmp	r0, r1
	strlo	r2, [r0], #4
	blo	2b

	/* Identity section map: 4096 one-megabyte entries. */
	ldr	r0, =__pgtable
	mov	r1, #0
3:	lsr	r3, r1, #8			@ megabyte number >> 8 == 0x4..0x7: RAM
	cmp	r1, #0
	moveq	r2, #0				@ first megabyte: fault
	beq	4f
	cmp	r3, #4
	blo	5f
	cmp	r3, #8
	bhs	5f
	ldr	r2, =0x00011c0e			@ normal WB (TEX=1 C B), shareable, AP=RW
	b	6f
5:	ldr	r2, =0x00000c16			@ device (B), XN, AP=RW
6:	orr	r2, r2, r1, lsl #20
4:	str	r2, [r0, r1, lsl #2]
	add	r1, r1, #1
	cmp	r1, #4096
	blo	3b

	mov	r1, #0
	mcr	p15, 0, r1, c2, c0, 2		@ TTBCR: short descriptors, TTBR0 only
	orr	r0, r0, #0x6a			@ TTBR0 walks: inner/outer WBWA, shareable
	mcr	p15, 0, r0, c2, c0, 0
	mov	r1, #0x1			@ domain 0: client
	mcr	p15, 0, r1, c3, c0, 0
	mcr	p15, 0, r1, c8, c7, 0		@ TLB invalidate
	dsb
	isb
	mrc	p15, 0, r1, c1, c0, 0
	orr	r1, r1, #0x1			@ M
	orr	r1, r1, #0x4			@ C
	orr	r1, r1, #0x1000			@ I
	bic	r1, r1, #0x2			@ no alignment checking, as the kernel
	mcr	p15, 0, r1, c1, c0, 0
	isb

	bl	arch_test_main
	ldr	r1, =ADP_EXIT_OK
	cmp	r0, #0
	ldrne	r1, =ADP_EXIT_ERR
	mov	r0, #SYS_EXIT
	svc	0x123456
7:	b	7b
ENDPROC(_start)

/* semihost_write0(const char *s): print a NUL-terminated string. */
ENTRY(semihost_write0)
	mov	r1, r0
	mov	r0, #SYS_WRITE0
	svc	0x123456
	bx	lr
ENDPROC(semihost_write0)

/*
 * int arch_catch_fault(void (*fn)(void *), void *arg): call fn(arg); return 0
 * when it returns, 1 when it takes a data abort (fn is abandoned; the fault
 * address is in arch_fault_address).
 */
ENTRY(arch_catch_fault)
	ldr	ip, =catch_frame
	stm	ip, {r4-r11, sp, lr}
	mov	r2, #1
	str	r2, [ip, #40]			@ armed
	mov	r2, r0
	mov	r0, r1
	blx	r2
	ldr	ip, =catch_frame
	mov	r0, #0
	str	r0, [ip, #40]
	ldm	ip, {r4-r11, sp, lr}
	bx	lr
ENDPROC(arch_catch_fault)

	.align	5
vectors:
	b	_start
	b	und_vec
	b	svc_vec
	b	pabt_vec
	b	dabt_vec
	b	.
	b	irq_vec
	b	fiq_vec

dabt_vec:
	ldr	sp, =catch_frame
	ldr	r0, [sp, #40]
	cmp	r0, #0
	beq	unexpected
	mov	r0, #0
	str	r0, [sp, #40]
	mrc	p15, 0, r0, c6, c0, 0		@ DFAR
	ldr	r1, =arch_fault_address
	str	r0, [r1]
	ldr	sp, =__abt_stack_top
	cpsid	if, #0x13			@ back to SVC, resume in arch_catch_fault's caller
	ldr	ip, =catch_frame
	ldm	ip, {r4-r11, sp, lr}
	mov	r0, #1
	bx	lr

und_vec:
svc_vec:
pabt_vec:
irq_vec:
fiq_vec:
unexpected:
	ldr	sp, =__abt_stack_top
	mrs	r0, cpsr
	mov	r1, lr
	bl	arch_unexpected_exception	@ does not return

	.ltorg

	.bss
	.align	2
catch_frame:
	.space	44
	.globl	arch_fault_address
arch_fault_address:
	.space	4
