/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _ASM_ARM_IRQ_H
#define _ASM_ARM_IRQ_H

#include <norva/compiler.h>

struct pt_regs;
struct seq_file;

__BEGIN_DECLS
/* The root interrupt controller's handler, which its driver installs. */
extern void (*handle_arch_irq)(struct pt_regs *);
/* The saved registers of the interrupt being handled on this CPU. */
struct pt_regs *get_irq_regs(void);
/* Installs new_regs as this CPU's interrupt registers; returns the previous ones. */
struct pt_regs *set_irq_regs(struct pt_regs *new_regs);
/* The boot-time set-up of the interrupt controllers. */
void init_IRQ(void);
int arch_probe_nr_irqs(void);
/* The last lines of /proc/interrupts: FIQ, inter-processor interrupts, errors. */
int arch_show_interrupts(struct seq_file *p, int prec);
__END_DECLS

#endif
