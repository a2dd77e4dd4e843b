// SPDX-License-Identifier: GPL-2.0
/*
 * Machine selection from a flattened device tree, the generic device-tree
 * machine, and the CPU logical map built from /cpus once the tree is
 * unflattened.
 */
#include <norva/cpumask.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/of.h>
#include <norva/of_fdt.h>
#include <norva/printk.h>
#include <norva/string.h>

#include <asm/mach/arch.h>
#include <asm/memory.h>
#include <asm/setup.h>
#include <asm/smp.h>
#include <asm/prom.h>
#include <asm/smp_plat.h>

#include "atags.h"

static_assert(NR_CPUS == 8, "the initialiser lists every possible CPU");
u32 __cpu_logical_map[NR_CPUS] = {MPIDR_INVALID, MPIDR_INVALID, MPIDR_INVALID, MPIDR_INVALID,
				  MPIDR_INVALID, MPIDR_INVALID, MPIDR_INVALID, MPIDR_INVALID};

/* The first descriptor of the table: any device tree no other one claims. */
DT_MACHINE_START(GENERIC_DT, "Generic DT based system")
	.l2c_aux_mask = ~0U,
MACHINE_END

/*
 * SMP operations chosen by a CPU node's "enable-method". Rows are added
 * with the SMP support of the SoC families that name them.
 */
struct of_cpu_method {
	const char *method;
	const struct smp_operations *ops;
};

static const struct of_cpu_method __cpu_method_of_table[] __initconst = {
	{NULL, NULL},
};

extern "C" __init const void *arch_get_next_mach(const char *const **match)
{
	static const struct machine_desc *mdesc = __arch_info_begin;
	const struct machine_desc *m = mdesc;

	if (m >= __arch_info_end)
		return NULL;

	mdesc++;
	*match = m->dt_compat;
	return m;
}

extern "C" __init const struct machine_desc *setup_machine_fdt(phys_addr_t dt_phys)
{
	const struct machine_desc *mdesc;

	if (!dt_phys || !early_init_dt_verify(phys_to_virt(dt_phys)))
		return NULL;

	mdesc = (const struct machine_desc *)of_flat_dt_match_machine(&__mach_desc_GENERIC_DT,
								      arch_get_next_mach);
	if (!mdesc)
		return NULL;

	/* Firmware quirks that patch the tree come before the scans read it. */
	if (mdesc->dt_fixup)
		mdesc->dt_fixup();

	early_init_dt_scan_nodes();

	__machine_arch_type = mdesc->nr;
	return mdesc;
}

extern "C" __init int set_smp_ops_by_method(struct device_node *node)
{
	const char *method;
	const struct of_cpu_method *m = __cpu_method_of_table;

	if (of_property_read_string(node, "enable-method", &method))
		return 0;

	for (; m->method; m++)
		if (!strcmp(m->method, method)) {
			smp_set_ops(m->ops);
			return 1;
		}
	return 0;
}

extern "C" __init void arm_dt_build_cpu_map(u32 boot_mpidr)
{
	struct device_node *cpu, *cpus;
	int found_method = 0;
	u32 i, j, cpuidx = 1;
	u32 mpidr = boot_mpidr & MPIDR_HWID_BITMASK;
	u32 tmp_map[NR_CPUS];
	bool bootcpu_valid = false;

	for (i = 0; i < NR_CPUS; i++)
		tmp_map[i] = MPIDR_INVALID;

	cpus = of_find_node_by_path("/cpus");
	if (!cpus)
		return;

	for_each_child_of_node(cpus, cpu) {
		const __be32 *cell;
		int prop_bytes;
		u32 hwid;

		if (!of_node_is_type(cpu, "cpu"))
			continue;

		pr_debug(" * %s...\n", cpu->full_name);
		/* The node's hardware ID: leading zero cells skipped, one cell left. */
		cell = (const __be32 *)of_get_property(cpu, "reg", &prop_bytes);
		if (!cell || prop_bytes < (int)sizeof(*cell)) {
			pr_debug(" * %s missing reg property\n", cpu->full_name);
			of_node_put(cpu);
			return;
		}

		do {
			hwid = __builtin_bswap32(*cell++);
			prop_bytes -= sizeof(*cell);
		} while (!hwid && prop_bytes > 0);

		if (prop_bytes || (hwid & ~MPIDR_HWID_BITMASK)) {
			of_node_put(cpu);
			return;
		}

		for (j = 0; j < cpuidx; j++)
			if (WARN(tmp_map[j] == hwid, "Duplicate /cpu reg properties in the DT\n")) {
				of_node_put(cpu);
				return;
			}

		if (hwid == mpidr) {
			i = 0;
			bootcpu_valid = true;
		} else {
			i = cpuidx++;
		}

		if (WARN(cpuidx > nr_cpu_ids,
			 "DT /cpu %u nodes greater than max cores %u, capping them\n", cpuidx,
			 nr_cpu_ids)) {
			cpuidx = nr_cpu_ids;
			of_node_put(cpu);
			break;
		}

		tmp_map[i] = hwid;

		if (!found_method)
			found_method = set_smp_ops_by_method(cpu);
	}

	if (!found_method)
		set_smp_ops_by_method(cpus);

	if (!bootcpu_valid) {
		pr_warn("DT missing boot CPU MPIDR[23:0], fall back to default cpu_logical_map\n");
		return;
	}

	for (i = 0; i < cpuidx; i++) {
		set_cpu_possible(i, true);
		cpu_logical_map(i) = tmp_map[i];
		pr_debug("cpu logical map 0x%x\n", cpu_logical_map(i));
	}
}

extern "C" bool arch_match_cpu_phys_id(int cpu, u64 phys_id)
{
	return phys_id == cpu_logical_map(cpu);
}
