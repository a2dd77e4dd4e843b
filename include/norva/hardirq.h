/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Hard-interrupt context: entering and leaving it around one interrupt.
 * The context bits themselves live in the preemption count (preempt.h).
 */
#ifndef _NORVA_HARDIRQ_H
#define _NORVA_HARDIRQ_H

#include <norva/compiler.h>
#include <norva/preempt.h>

__BEGIN_DECLS
void irq_enter(void);
void irq_exit(void);
__END_DECLS

#endif
