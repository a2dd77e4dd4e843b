// SPDX-License-Identifier: GPL-2.0
/* The root interrupt controller's handler, which its driver installs. */
#include <norva/init.h>
#include <asm/irq.h>

void (*handle_arch_irq)(struct pt_regs *) __ro_after_init;
