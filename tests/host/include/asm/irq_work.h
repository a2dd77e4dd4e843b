/* Host test double: whether irq_work has a self-interrupt is a variable,
 * so tests can run both the SMP and the uniprocessor paths. */
#ifndef _HOST_ASM_IRQ_WORK_H
#define _HOST_ASM_IRQ_WORK_H

#include <norva/compiler.h>

__BEGIN_DECLS
extern bool host_irq_work_has_interrupt;
__END_DECLS

static inline bool arch_irq_work_has_interrupt(void)
{
	return host_irq_work_has_interrupt;
}

#endif
