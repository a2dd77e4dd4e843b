/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Local interrupt masking: the I bit of the CPSR. Saved flags are the whole
 * CPSR; restoring writes its control byte back.
 */
#ifndef _ASM_ARM_IRQFLAGS_H
#define _ASM_ARM_IRQFLAGS_H

#include <norva/compiler.h>

#define PSR_I_BIT 0x00000080
#define PSR_F_BIT 0x00000040

static __always_inline unsigned long arch_local_save_flags(void)
{
	unsigned long flags;
	__asm__ __volatile__("mrs	%0, cpsr" : "=r"(flags) : : "memory", "cc");
	return flags;
}

static __always_inline unsigned long arch_local_irq_save(void)
{
	unsigned long flags;
	__asm__ __volatile__("mrs	%0, cpsr\n"
			     "	cpsid	i"
			     : "=r"(flags)
			     :
			     : "memory", "cc");
	return flags;
}

static __always_inline void arch_local_irq_restore(unsigned long flags)
{
	__asm__ __volatile__("msr	cpsr_c, %0" : : "r"(flags) : "memory", "cc");
}

static __always_inline void arch_local_irq_enable(void)
{
	__asm__ __volatile__("cpsie i" : : : "memory", "cc");
}

static __always_inline void arch_local_irq_disable(void)
{
	__asm__ __volatile__("cpsid i" : : : "memory", "cc");
}

/* Masks fast interrupts (FIQs) too, as a CPU does that leaves the system. */
static __always_inline void local_fiq_disable(void)
{
	__asm__ __volatile__("cpsid f" : : : "memory", "cc");
}

static __always_inline void local_fiq_enable(void)
{
	__asm__ __volatile__("cpsie f" : : : "memory", "cc");
}

static __always_inline int arch_irqs_disabled_flags(unsigned long flags)
{
	return flags & PSR_I_BIT;
}

#endif
