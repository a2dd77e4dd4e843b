/* SPDX-License-Identifier: GPL-2.0 */
/*
 * User mode for the ARM test programs: enter_user(fn, arg, stack) runs
 * fn(arg) in user mode on its own stack, with the kernel's vectors
 * installed by the caller, until the kernel-side code the program reaches
 * calls leave_user(), which resumes enter_user's caller (as a task's end
 * would). Include it in one file of a program.
 */
#ifndef _TESTS_ARCH_USER_ENV_H
#define _TESTS_ARCH_USER_ENV_H

extern "C" {
unsigned long saved_svc_sp;
void enter_user(void (*fn)(void *), void *arg, void *stack_top);
void leave_user(void);
}

asm(".arm\n"
    ".globl enter_user\n"
    "enter_user:\n"
    "	push	{r4 - r11, lr}\n"
    "	ldr	r3, =saved_svc_sp\n"
    "	str	sp, [r3]\n"
    "	cps	#0x1f\n"
    "	mov	sp, r2\n"
    "	cps	#0x13\n"
    "	mov	r2, #0x10\n"
    "	msr	spsr_cxsf, r2\n"
    "	mov	lr, r0\n"
    "	mov	r0, r1\n"
    "	movs	pc, lr\n"
    ".globl leave_user\n"
    "leave_user:\n"
    "	cpsid	i\n"
    "	ldr	sp, =saved_svc_sp\n"
    "	ldr	sp, [sp]\n"
    "	pop	{r4 - r11, pc}\n"
    ".ltorg\n");

#endif
