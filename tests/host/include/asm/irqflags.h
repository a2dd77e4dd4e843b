/* Host test double: each host thread is a CPU with its own interrupt mask
 * bit, so tests can see that code masks and restores interrupts. */
#ifndef _HOST_ASM_IRQFLAGS_H
#define _HOST_ASM_IRQFLAGS_H

#include <norva/compiler.h>

#define PSR_I_BIT 0x00000080
#define PSR_F_BIT 0x00000040

inline thread_local unsigned long host_cpsr = 0x13; /* supervisor mode, interrupts on */

static __always_inline unsigned long arch_local_save_flags(void) { return host_cpsr; }

static __always_inline unsigned long arch_local_irq_save(void)
{
	unsigned long flags = host_cpsr;
	host_cpsr |= PSR_I_BIT;
	barrier();
	return flags;
}

static __always_inline void arch_local_irq_restore(unsigned long flags)
{
	barrier();
	host_cpsr = flags;
}

static __always_inline void arch_local_irq_enable(void) { host_cpsr &= ~PSR_I_BIT; }
static __always_inline void arch_local_irq_disable(void) { host_cpsr |= PSR_I_BIT; }
static __always_inline void local_fiq_disable(void) { host_cpsr |= PSR_F_BIT; }
static __always_inline int arch_irqs_disabled_flags(unsigned long flags) { return flags & PSR_I_BIT; }

#endif
