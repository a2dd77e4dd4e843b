/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The stack-protector canary: one random word per task, and the global
 * word that compiled code compares (the boot task's).
 */
#ifndef _ASM_ARM_STACKPROTECTOR_H
#define _ASM_ARM_STACKPROTECTOR_H

#include <norva/compiler.h>
#include <norva/random.h>
#include <norva/sched.h>

__BEGIN_DECLS
extern unsigned long __stack_chk_guard;
__END_DECLS

/*
 * Called once at start-up after random_init has mixed the boot loader's
 * seed and the start-up samples into the pool: the canary is the
 * generator's output as it is, with no constant mixed in.
 */
static __always_inline void boot_init_stack_canary(void)
{
	unsigned long canary;

	get_random_bytes(&canary, sizeof(canary));
	current->stack_canary = canary;
	__stack_chk_guard = canary;
}

#endif
