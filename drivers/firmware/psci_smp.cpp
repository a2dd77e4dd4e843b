// SPDX-License-Identifier: GPL-2.0
/*
 * The SMP operations that start, stop and poll CPUs through PSCI CPU_ON,
 * CPU_OFF and AFFINITY_INFO, for the SMP bring-up to choose.
 */
#include <norva/delay.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/psci.h>
#include <asm/memory.h>
#include <asm/smp.h>
#include <asm/smp_plat.h>

extern "C" {

bool __init psci_smp_available(void)
{
	return psci_ops.cpu_on != NULL;
}

/* The identity-mapped physical address of a kernel symbol, clamped to 32 bits. */
static unsigned long idmap_address(void (*fn)(void))
{
	u64 phys = __pa_symbol(fn);

	if (&arch_phys_to_idmap_offset && arch_phys_to_idmap_offset) {
		phys += arch_phys_to_idmap_offset;
		if (phys > 0xffffffffULL)
			phys = 0xffffffffULL;
	}
	return (unsigned long)phys;
}

static int psci_boot_secondary(unsigned int cpu, struct task_struct *idle)
{
	if (!psci_ops.cpu_on)
		return -ENODEV;
	return psci_ops.cpu_on(cpu_logical_map(cpu), idmap_address(secondary_startup));
}

static int psci_cpu_disable(unsigned int cpu)
{
	if (!psci_ops.cpu_off)
		return -EOPNOTSUPP;
	/* A trusted OS that cannot migrate pins its CPU. */
	if (psci_tos_resident_on(cpu))
		return -EPERM;
	return 0;
}

static void psci_cpu_die(unsigned int cpu)
{
	u32 state = PSCI_POWER_STATE_TYPE_POWER_DOWN << PSCI_0_2_POWER_STATE_TYPE_SHIFT;

	if (psci_ops.cpu_off)
		psci_ops.cpu_off(state);
	/* Only a failed CPU_OFF comes back. */
	panic("psci: cpu %d failed to shutdown\n", cpu);
}

static int psci_cpu_kill(unsigned int cpu)
{
	int err = 0;

	if (!psci_ops.affinity_info)
		return 1;
	/* The dying CPU may take a while to report itself off. */
	for (int i = 0; i < 10; i++) {
		err = psci_ops.affinity_info(cpu_logical_map(cpu), 0);
		if (err == PSCI_0_2_AFFINITY_LEVEL_OFF) {
			pr_info("CPU%d killed.\n", cpu);
			return 1;
		}
		msleep(10);
		pr_info("Retrying again to check for CPU kill\n");
	}
	pr_warn("CPU%d may not have shut down cleanly (AFFINITY_INFO reports %d)\n", cpu, err);
	return 0;
}

const struct smp_operations psci_smp_ops __initconst = {
	.smp_boot_secondary = psci_boot_secondary,
	.cpu_kill = psci_cpu_kill,
	.cpu_die = psci_cpu_die,
	.cpu_disable = psci_cpu_disable,
};

} /* extern "C" */
