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
static inline u64 env_counter(void)
{
	u32 lo, hi;

	asm volatile("isb\n\tmrrc p15, 1, %0, %1, c14" : "=r"(lo), "=r"(hi));
	return ((u64)hi << 32) | lo;
}

/*
 * Waits with interrupts on until done() holds, for up to a second of the
 * generic counter: the emulator raises device interrupts from its own
 * thread, which a loaded machine may run late, so a fixed loop count is
 * not enough.
 */
template <typename F> static inline bool env_wait_irq(F done)
{
	u32 freq;
	bool ok = false;

	asm volatile("mrc p15, 0, %0, c14, c0, 0" : "=r"(freq));
	const u64 end = env_counter() + (freq ? freq : 62500000);
	asm volatile("dsb\n\tisb\n\tcpsie i" ::: "memory");
	do {
		if (done()) {
			ok = true;
			break;
		}
		asm volatile("" ::: "memory");
	} while (env_counter() < end);
	asm volatile("cpsid i" ::: "memory");
	return ok;
}

#endif
