// SPDX-License-Identifier: GPL-2.0
/*
 * Restart, halt and power-off: the common preparation (reboot notifiers,
 * system state, user-mode helpers, devices), the move to the reboot CPU,
 * the core shutdown and the architecture's last step; the restart-handler
 * chain the architecture calls; and the restart key.
 */
#define pr_fmt(fmt) "reboot: " fmt

#include <norva/bug.h>
#include <norva/cpu.h>
#include <norva/cpumask.h>
#include <norva/device.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/kernel.h>
#include <norva/kmsg_dump.h>
#include <norva/printk.h>
#include <norva/reboot.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <norva/syscore_ops.h>
#include <norva/umh.h>
#include <norva/workqueue.h>

extern "C" {

int C_A_D = 1;
struct pid *cad_pid;
EXPORT_SYMBOL(cad_pid);
void (*pm_power_off_prepare)(void);
EXPORT_SYMBOL_GPL(pm_power_off_prepare);

/* Drivers acting before the machine goes down; the callbacks may sleep. */
static BLOCKING_NOTIFIER_HEAD(reboot_notifier_list);
/* Restart mechanisms by priority; called with interrupts and other CPUs stopped. */
static ATOMIC_NOTIFIER_HEAD(restart_handler_list);

int register_reboot_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_register(&reboot_notifier_list, nb);
}
EXPORT_SYMBOL(register_reboot_notifier);

int unregister_reboot_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_unregister(&reboot_notifier_list, nb);
}
EXPORT_SYMBOL(unregister_reboot_notifier);

static void devm_unregister_reboot_notifier(struct device *dev, void *res)
{
	WARN_ON(unregister_reboot_notifier(*(struct notifier_block **)res));
}

/* Registers nb until dev's driver goes away. */
int devm_register_reboot_notifier(struct device *dev, struct notifier_block *nb)
{
	struct notifier_block **rcnb = (struct notifier_block **)devres_alloc(
		devm_unregister_reboot_notifier, sizeof(*rcnb), GFP_KERNEL);

	if (!rcnb)
		return -ENOMEM;
	int ret = register_reboot_notifier(nb);

	if (ret) {
		devres_free(rcnb);
		return ret;
	}
	*rcnb = nb;
	devres_add(dev, rcnb);
	return 0;
}
EXPORT_SYMBOL(devm_register_reboot_notifier);

int register_restart_handler(struct notifier_block *nb)
{
	return atomic_notifier_chain_register(&restart_handler_list, nb);
}
EXPORT_SYMBOL(register_restart_handler);

int unregister_restart_handler(struct notifier_block *nb)
{
	return atomic_notifier_chain_unregister(&restart_handler_list, nb);
}
EXPORT_SYMBOL(unregister_restart_handler);

void do_kernel_restart(char *cmd)
{
	atomic_notifier_call_chain(&restart_handler_list, reboot_mode, cmd);
}

void emergency_restart(void)
{
	kmsg_dump(KMSG_DUMP_EMERG);
	machine_restart(NULL);
}
EXPORT_SYMBOL_GPL(emergency_restart);

void migrate_to_reboot_cpu(void)
{
	int cpu = reboot_cpu;

	cpu_hotplug_disable();
	if (!cpu_online(cpu))
		cpu = cpumask_first(cpu_online_mask);
	/* Nothing may move this task off the CPU chosen. */
	current->flags |= PF_NO_SETAFFINITY;
	set_cpus_allowed_ptr(current, cpumask_of(cpu));
}

static void shutdown_prepare(unsigned long event, enum system_states state, char *cmd)
{
	blocking_notifier_call_chain(&reboot_notifier_list, event, cmd);
	system_state = state;
	usermodehelper_disable();
	device_shutdown();
}

void kernel_restart_prepare(char *cmd)
{
	shutdown_prepare(SYS_RESTART, SYSTEM_RESTART, cmd);
}

void kernel_restart(char *cmd)
{
	kernel_restart_prepare(cmd);
	migrate_to_reboot_cpu();
	syscore_shutdown();
	if (!cmd)
		pr_emerg("Restarting system\n");
	else
		pr_emerg("Restarting system with command '%s'\n", cmd);
	kmsg_dump(KMSG_DUMP_RESTART);
	machine_restart(cmd);
}
EXPORT_SYMBOL_GPL(kernel_restart);

void kernel_halt(void)
{
	shutdown_prepare(SYS_HALT, SYSTEM_HALT, NULL);
	migrate_to_reboot_cpu();
	syscore_shutdown();
	pr_emerg("System halted\n");
	kmsg_dump(KMSG_DUMP_HALT);
	machine_halt();
}
EXPORT_SYMBOL_GPL(kernel_halt);

void kernel_power_off(void)
{
	shutdown_prepare(SYS_POWER_OFF, SYSTEM_POWER_OFF, NULL);
	if (pm_power_off_prepare)
		pm_power_off_prepare();
	migrate_to_reboot_cpu();
	syscore_shutdown();
	pr_emerg("Power down\n");
	kmsg_dump(KMSG_DUMP_POWEROFF);
	machine_power_off();
}
EXPORT_SYMBOL_GPL(kernel_power_off);

/* The restart key's restart, run from a worker: the key arrives in interrupt context. */
static void deferred_cad(struct work_struct *work)
{
	kernel_restart(NULL);
}

static struct work_struct cad_work = { ATOMIC_INIT(0), LIST_HEAD_INIT(cad_work.entry), deferred_cad };

void ctrl_alt_del(void)
{
	if (C_A_D)
		schedule_work(&cad_work);
	else
		kill_pid(cad_pid, SIGINT, 1);
}

} /* extern "C" */
