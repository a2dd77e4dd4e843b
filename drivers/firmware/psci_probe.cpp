// SPDX-License-Identifier: GPL-2.0
/*
 * Finding the PSCI firmware: the device-tree node gives the conduit (HVC or
 * SMC) and, for version 0.1, the function IDs; later versions are asked for
 * their version, trusted-OS placement and calling-convention version, and
 * get the standard IDs and the system reset and power-off hooks.
 */
#define pr_fmt(fmt) "psci: " fmt

#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/mod_devicetable.h>
#include <norva/of.h>
#include <norva/printk.h>
#include <norva/psci.h>
#include <norva/reboot.h>
#include <norva/string.h>
#include <asm/smp_plat.h>
#include <asm/system_misc.h>
#include "psci_internal.h"

extern "C" {

static __init void set_conduit(enum psci_conduit conduit)
{
	invoke_psci_fn = conduit == PSCI_CONDUIT_HVC ? __invoke_psci_fn_hvc : __invoke_psci_fn_smc;
	psci_ops.conduit = conduit;
}

static __init int get_set_conduit_method(struct device_node *np)
{
	const char *method;

	pr_info("probing for conduit method from DT.\n");
	if (of_property_read_string(np, "method", &method)) {
		pr_warn("missing \"method\" property\n");
		return -ENXIO;
	}
	if (!strcmp("hvc", method)) {
		set_conduit(PSCI_CONDUIT_HVC);
	} else if (!strcmp("smc", method)) {
		set_conduit(PSCI_CONDUIT_SMC);
	} else {
		pr_warn("invalid \"method\" property: %s\n", method);
		return -EINVAL;
	}
	return 0;
}

static __init int psci_features(u32 psci_func_id)
{
	return invoke_psci_fn(PSCI_1_0_FN_PSCI_FEATURES, psci_func_id, 0, 0);
}

static __init void psci_init_migrate(void)
{
	int type = psci_ops.migrate_info_type();

	if (type == PSCI_0_2_TOS_MP) {
		pr_info("Trusted OS migration not required\n");
		return;
	}
	if (type == PSCI_RET_NOT_SUPPORTED) {
		pr_info("MIGRATE_INFO_TYPE not supported.\n");
		return;
	}
	if (type != PSCI_0_2_TOS_UP_MIGRATE && type != PSCI_0_2_TOS_UP_NO_MIGRATE) {
		pr_err("MIGRATE_INFO_TYPE returned unknown type (%d)\n", type);
		return;
	}

	unsigned long cpuid = psci_migrate_info_up_cpu();

	if (cpuid & 0xff000000UL) {
		pr_warn("MIGRATE_INFO_UP_CPU reported invalid physical ID (0x%lx)\n", cpuid);
		return;
	}
	resident_cpu = -1;
	for (unsigned int cpu = 0; cpu < nr_cpu_ids; cpu++) {
		if (cpu_logical_map(cpu) == cpuid) {
			resident_cpu = cpu;
			break;
		}
	}
	pr_info("Trusted OS resident on physical CPU 0x%lx\n", cpuid);
}

static __init void psci_init_smccc(void)
{
	u32 ver = ARM_SMCCC_VERSION_1_0;

	if (psci_features(ARM_SMCCC_VERSION_FUNC_ID) != PSCI_RET_NOT_SUPPORTED) {
		u32 answer = invoke_psci_fn(ARM_SMCCC_VERSION_FUNC_ID, 0, 0, 0);

		if (answer == ARM_SMCCC_VERSION_1_1) {
			psci_ops.smccc_version = SMCCC_VERSION_1_1;
			ver = answer;
		}
	}
	pr_info("SMC Calling Convention v%d.%d\n", PSCI_VERSION_MAJOR(ver), PSCI_VERSION_MINOR(ver));
}

static __init void psci_0_2_set_functions(void)
{
	pr_info("Using standard PSCI v0.2 function IDs\n");
	psci_ops.get_version = psci_get_version;
	psci_function_id[PSCI_FN_CPU_SUSPEND] = PSCI_0_2_FN_CPU_SUSPEND;
	psci_ops.cpu_suspend = psci_cpu_suspend;
	psci_function_id[PSCI_FN_CPU_OFF] = PSCI_0_2_FN_CPU_OFF;
	psci_ops.cpu_off = psci_cpu_off;
	psci_function_id[PSCI_FN_CPU_ON] = PSCI_0_2_FN_CPU_ON;
	psci_ops.cpu_on = psci_cpu_on;
	psci_function_id[PSCI_FN_MIGRATE] = PSCI_0_2_FN_MIGRATE;
	psci_ops.migrate = psci_migrate;
	psci_ops.affinity_info = psci_affinity_info;
	psci_ops.migrate_info_type = psci_migrate_info_type;
	arm_pm_restart = psci_sys_reset;
	pm_power_off = psci_sys_poweroff;
}

/*
 * Version 0.2 and later. System suspend is not offered: the suspend core
 * it would register with is not built.
 */
static __init int psci_probe(void)
{
	u32 ver = psci_get_version();

	pr_info("PSCIv%d.%d detected in firmware.\n", PSCI_VERSION_MAJOR(ver), PSCI_VERSION_MINOR(ver));
	if (PSCI_VERSION_MAJOR(ver) == 0 && PSCI_VERSION_MINOR(ver) < 2) {
		pr_err("Conflicting PSCI version detected.\n");
		return -EINVAL;
	}
	psci_0_2_set_functions();
	psci_init_migrate();
	if (PSCI_VERSION_MAJOR(ver) >= 1)
		psci_init_smccc();
	return 0;
}

static __init int psci_0_2_init(struct device_node *np)
{
	int err = get_set_conduit_method(np);

	if (err)
		return err;
	return psci_probe();
}

static __init int psci_0_1_init(struct device_node *np)
{
	u32 id;
	int err = get_set_conduit_method(np);

	if (err)
		return err;
	pr_info("Using PSCI v0.1 Function IDs from DT\n");
	if (!of_property_read_u32(np, "cpu_suspend", &id)) {
		psci_function_id[PSCI_FN_CPU_SUSPEND] = id;
		psci_ops.cpu_suspend = psci_cpu_suspend;
	}
	if (!of_property_read_u32(np, "cpu_off", &id)) {
		psci_function_id[PSCI_FN_CPU_OFF] = id;
		psci_ops.cpu_off = psci_cpu_off;
	}
	if (!of_property_read_u32(np, "cpu_on", &id)) {
		psci_function_id[PSCI_FN_CPU_ON] = id;
		psci_ops.cpu_on = psci_cpu_on;
	}
	if (!of_property_read_u32(np, "migrate", &id)) {
		psci_function_id[PSCI_FN_MIGRATE] = id;
		psci_ops.migrate = psci_migrate;
	}
	return 0;
}

typedef int (*psci_initcall_t)(struct device_node *);

static const struct of_device_id psci_of_match[] __initconst = {
	{ .compatible = "arm,psci", .data = (const void *)psci_0_1_init },
	{ .compatible = "arm,psci-0.2", .data = (const void *)psci_0_2_init },
	{ .compatible = "arm,psci-1.0", .data = (const void *)psci_0_2_init },
	{},
};

int __init psci_dt_init(void)
{
	const struct of_device_id *matched_np;
	struct device_node *np = of_find_matching_node_and_match(NULL, psci_of_match, &matched_np);

	if (!np)
		return -ENODEV;
	int ret = of_device_is_available(np) ? ((psci_initcall_t)matched_np->data)(np) : -ENODEV;

	of_node_put(np);
	return ret;
}

} /* extern "C" */
