/* SPDX-License-Identifier: GPL-2.0 */
/* Whether irq_work has its own interrupt: the self-IPI exists on SMP systems. */
#ifndef _ASM_ARM_IRQ_WORK_H
#define _ASM_ARM_IRQ_WORK_H

#include <asm/smp_plat.h>

static inline bool arch_irq_work_has_interrupt(void)
{
	return is_smp();
}

#endif
