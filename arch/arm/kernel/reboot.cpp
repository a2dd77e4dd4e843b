// SPDX-License-Identifier: GPL-2.0
/*
 * The architecture's last steps of restart, halt and power-off: interrupts
 * off, the other CPUs stopped, then the machine's hook.
 */
#include <norva/export.h>
#include <norva/irqflags.h>
#include <norva/printk.h>
#include <norva/reboot.h>
#include <asm/delay.h>
#include <asm/barrier.h>
#include <asm/smp.h>
#include <asm/system_misc.h>

extern "C" {

void (*arm_pm_restart)(int reboot_mode, const char *cmd);
EXPORT_SYMBOL_GPL(arm_pm_restart);
void (*pm_power_off)(void);
EXPORT_SYMBOL(pm_power_off);

static void __noreturn spin_forever(void)
{
	for (;;)
		cpu_relax();
}

void machine_halt(void)
{
	local_irq_disable();
	smp_send_stop();
	spin_forever();
}

void machine_power_off(void)
{
	local_irq_disable();
	smp_send_stop();
	if (pm_power_off)
		pm_power_off();
}

void machine_restart(char *cmd)
{
	local_irq_disable();
	smp_send_stop();
	if (arm_pm_restart)
		arm_pm_restart(reboot_mode, cmd);
	else
		do_kernel_restart(cmd);

	/* Give the restart a second to take effect. */
	for (int i = 0; i < 1000; i++)
		udelay(1000);
	printk(KERN_EMERG "Reboot failed -- System halted\n");
	spin_forever();
}

} /* extern "C" */
