// SPDX-License-Identifier: GPL-2.0
/*
 * The processor side of interrupt handling: the root controller's handler
 * that the vectors call, the boot-time controller set-up and the count of
 * erroneous interrupts.
 */
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/irq.h>
#include <norva/irqchip.h>
#include <norva/printk.h>
#include <norva/seq_file.h>
#include <asm/fiq.h>
#include <asm/irq.h>
#include <asm/hardware/cache-l2x0.h>
#include <asm/mach/arch.h>
#include <asm/smp.h>

void (*handle_arch_irq)(struct pt_regs *) __ro_after_init;

/* Spurious or erroneous interrupts, counted by the controller code. */
atomic_t irq_err_count;


extern "C" void __init init_IRQ(void)
{
	int ret;

	if (!machine_desc || !machine_desc->init_irq)
		irqchip_init();
	else
		machine_desc->init_irq();

	if (machine_desc && (machine_desc->l2c_aux_mask || machine_desc->l2c_aux_val)) {
		ret = l2x0_of_init(machine_desc->l2c_aux_val, machine_desc->l2c_aux_mask);
		if (ret && ret != -ENODEV)
			pr_err("L2C: failed to init: %d\n", ret);
	}
}

extern "C" int __init arch_probe_nr_irqs(void)
{
	nr_irqs = machine_desc && machine_desc->nr_irqs ? (int)machine_desc->nr_irqs : NR_IRQS;
	return nr_irqs;
}

/* The architecture's last lines of the interrupt table. */
extern "C" int arch_show_interrupts(struct seq_file *p, int prec)
{
	show_fiq_list(p, prec);
	show_ipi_list(p, prec);
	seq_printf(p, "%*s: %10lu\n", prec, "Err", (unsigned long)irq_err_count.counter);
	return 0;
}
