// SPDX-License-Identifier: GPL-2.0
/* The root interrupt controller's handler, which its driver installs. */
#include <norva/init.h>

struct pt_regs;

extern "C" {
void (*handle_arch_irq)(struct pt_regs *) __ro_after_init;
}
