/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _ASM_ARM_IRQ_H
#define _ASM_ARM_IRQ_H

#include <norva/compiler.h>

struct pt_regs;

__BEGIN_DECLS
/* The root interrupt controller's handler, which its driver installs. */
extern void (*handle_arch_irq)(struct pt_regs *);
__END_DECLS

#endif
