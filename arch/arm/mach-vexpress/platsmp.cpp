// SPDX-License-Identifier: GPL-2.0
/*
 * Versatile Express SMP: secondary CPUs are released into the holding pen
 * through the motherboard's system flags register, which the boot monitor
 * jumps to when a CPU is woken.
 */
#include <norva/init.h>
#include <norva/io.h>
#include <norva/mod_devicetable.h>
#include <norva/of.h>
#include <norva/of_address.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <norva/cpumask.h>

#include <asm/memory.h>
#include <asm/smp_plat.h>

#include "../plat-versatile/platsmp.h"
#include "core.h"

/* The system flags: set and clear registers of the motherboard block. */
#define SYS_FLAGSSET 0x030
#define SYS_FLAGSCLR 0x034

/* The SCU control register's enable bit (Cortex-A5/A9 snoop control unit). */
#define SCU_CTRL 0x00
#define SCU_ENABLE 0x1

static struct device_node *vexpress_find_compatible(const char *compat)
{
	struct of_device_id ids[2] = {};
	const struct of_device_id *match;

	strscpy(ids[0].compatible, compat, sizeof(ids[0].compatible));
	return of_find_matching_node_and_match(nullptr, ids, &match);
}

/* The /cpus node whose "reg" is the CPU's hardware number. */
static struct device_node *vexpress_cpu_node(unsigned int cpu)
{
	struct device_node *cpus = of_find_node_by_path("/cpus"), *child;
	u32 reg;

	if (!cpus)
		return nullptr;
	for_each_child_of_node(cpus, child)
		if (!of_property_read_u32(child, "reg", &reg) && reg == cpu_logical_map(cpu))
			return child;
	return nullptr;
}

extern "C" {

bool __init vexpress_smp_init_ops(void)
{
	for (unsigned int cpu = 0; cpu < nr_cpu_ids; cpu++) {
		struct device_node *cpu_node = vexpress_cpu_node(cpu), *cci;

		if (!cpu_node) {
			pr_warn("Missing cpu device node!\n");
			return false;
		}
		cci = of_parse_phandle(cpu_node, "cci-control-port", 0);
		if (!cci || !of_device_is_available(cci))
			return false;
	}
	/* Multi-cluster power management is not part of this image: keep the pen. */
	return false;
}

static void __init vexpress_flags_set(u32 data)
{
	struct device_node *np = vexpress_find_compatible("arm,vexpress-sysreg");
	void __iomem *base = np ? of_iomap(np, 0) : nullptr;

	if (!base) {
		pr_err("vexpress: no system registers for the secondary start address\n");
		return;
	}
	writel(~0u, (u8 __iomem *)base + SYS_FLAGSCLR);
	writel(data, (u8 __iomem *)base + SYS_FLAGSSET);
	iounmap(base);
}

static void __init vexpress_smp_dt_prepare_cpus(unsigned int max_cpus)
{
	struct device_node *scu = vexpress_find_compatible("arm,cortex-a9-scu");

	if (!scu)
		scu = vexpress_find_compatible("arm,cortex-a5-scu");
	if (scu) {
		void __iomem *scu_base = of_iomap(scu, 0);

		if (scu_base) {
			u32 ctrl = readl((u8 __iomem *)scu_base + SCU_CTRL);

			writel(ctrl | SCU_ENABLE, (u8 __iomem *)scu_base + SCU_CTRL);
			iounmap(scu_base);
		}
	}
	vexpress_flags_set((u32)__pa_symbol(versatile_secondary_startup));
}

const struct smp_operations vexpress_smp_dt_ops = {
	.smp_prepare_cpus = vexpress_smp_dt_prepare_cpus,
	.smp_secondary_init = versatile_secondary_init,
	.smp_boot_secondary = versatile_boot_secondary,
	.cpu_die = vexpress_cpu_die,
};

} // extern "C"
