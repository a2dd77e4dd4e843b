/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Environment of the exception and interrupt programs: installs the
 * kernel's vector area through VBAR with scratch stacks for every exception
 * mode, and, for programs that link the interrupt core, simple stand-ins of
 * the services it uses (a bump allocator, uncontended locks, an immediate
 * grace period, one task).
 */
#ifndef _TESTS_ARCH_IRQ_ENV_H
#define _TESTS_ARCH_IRQ_ENV_H

#include "harness.h"

extern "C" void early_trap_init(void *vectors_base);

static u32 env_vpage[2048] __attribute__((aligned(8192)));
static u32 env_scratch[4][4] __attribute__((aligned(16)));
static u32 env_old_vbar;

/* Each exception mode's three-word scratch stack, then back to SVC with IRQs off. */
static inline void env_set_mode_stacks(void)
{
	asm volatile("msr cpsr_c, #0xd2\n\tmov sp, %0\n\t"
		     "msr cpsr_c, #0xd7\n\tmov sp, %1\n\t"
		     "msr cpsr_c, #0xdb\n\tmov sp, %2\n\t"
		     "msr cpsr_c, #0xd1\n\tmov sp, %3\n\t"
		     "msr cpsr_c, #0xd3"
		     :
		     : "r"(env_scratch[0]), "r"(env_scratch[1]), "r"(env_scratch[2]), "r"(env_scratch[3])
		     : "memory");
}

static inline void env_install_vectors(void)
{
	early_trap_init(env_vpage);
	env_set_mode_stacks();
	asm volatile("mrc p15, 0, %0, c12, c0, 0" : "=r"(env_old_vbar));
	asm volatile("mcr p15, 0, %0, c12, c0, 0\n\tisb" : : "r"(env_vpage) : "memory");
}

static inline void env_uninstall_vectors(void)
{
	asm volatile("mcr p15, 0, %0, c12, c0, 0\n\tisb" : : "r"(env_old_vbar) : "memory");
}

/* Opens the interrupt window until done() holds or the budget runs out. */
template <typename F> static inline bool env_wait_irq(F done)
{
	bool ok = false;

	asm volatile("dsb\n\tisb\n\tcpsie i" ::: "memory");
	for (int i = 0; i < 1000000; i++) {
		if (done()) {
			ok = true;
			break;
		}
		asm volatile("" ::: "memory");
	}
	asm volatile("cpsid i" ::: "memory");
	return ok;
}

#endif
