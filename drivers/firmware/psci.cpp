// SPDX-License-Identifier: GPL-2.0
/*
 * PSCI entry points: each is one firmware call through the conduit the
 * probe chose. Nothing here keeps state, so any CPU may call them at any
 * time; the firmware serialises what it must.
 */
#include <norva/arm-smccc.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/stddef.h>
#include <norva/psci.h>
#include "psci_internal.h"

extern "C" {

struct psci_operations psci_ops;
psci_fn *invoke_psci_fn;
u32 psci_function_id[PSCI_FN_MAX];
int resident_cpu = -1;

int psci_tos_resident_on(int cpu)
{
	return cpu == resident_cpu;
}

enum psci_conduit arm_smccc_1_1_get_conduit(void)
{
	if (psci_ops.smccc_version == SMCCC_VERSION_1_0)
		return PSCI_CONDUIT_NONE;
	switch (psci_ops.conduit) {
	case PSCI_CONDUIT_SMC:
	case PSCI_CONDUIT_HVC:
		return psci_ops.conduit;
	default:
		return PSCI_CONDUIT_NONE;
	}
}
EXPORT_SYMBOL(arm_smccc_1_1_get_conduit);

unsigned long __invoke_psci_fn_hvc(unsigned long function_id, unsigned long arg0,
				   unsigned long arg1, unsigned long arg2)
{
	struct arm_smccc_res res;

	__arm_smccc_hvc(function_id, arg0, arg1, arg2, 0, 0, 0, 0, &res, NULL);
	return res.a0;
}

unsigned long __invoke_psci_fn_smc(unsigned long function_id, unsigned long arg0,
				   unsigned long arg1, unsigned long arg2)
{
	struct arm_smccc_res res;

	__arm_smccc_smc(function_id, arg0, arg1, arg2, 0, 0, 0, 0, &res, NULL);
	return res.a0;
}

int psci_to_norva_errno(int errno_)
{
	switch (errno_) {
	case PSCI_RET_SUCCESS:
		return 0;
	case PSCI_RET_NOT_SUPPORTED:
		return -EOPNOTSUPP;
	case PSCI_RET_INVALID_PARAMS:
		return -EINVAL;
	case PSCI_RET_DENIED:
		return -EPERM;
	}
	return -EINVAL;
}

u32 psci_get_version(void)
{
	return invoke_psci_fn(PSCI_0_2_FN_PSCI_VERSION, 0, 0, 0);
}

int psci_cpu_suspend(u32 state, unsigned long entry_point)
{
	int err = invoke_psci_fn(psci_function_id[PSCI_FN_CPU_SUSPEND], state, entry_point, 0);

	return psci_to_norva_errno(err);
}

int psci_cpu_off(u32 state)
{
	int err = invoke_psci_fn(psci_function_id[PSCI_FN_CPU_OFF], state, 0, 0);

	return psci_to_norva_errno(err);
}

int psci_cpu_on(unsigned long cpuid, unsigned long entry_point)
{
	int err = invoke_psci_fn(psci_function_id[PSCI_FN_CPU_ON], cpuid, entry_point, 0);

	return psci_to_norva_errno(err);
}

int psci_migrate(unsigned long cpuid)
{
	int err = invoke_psci_fn(psci_function_id[PSCI_FN_MIGRATE], cpuid, 0, 0);

	return psci_to_norva_errno(err);
}

int psci_affinity_info(unsigned long target_affinity, unsigned long lowest_affinity_level)
{
	return invoke_psci_fn(PSCI_0_2_FN_AFFINITY_INFO, target_affinity, lowest_affinity_level, 0);
}

int psci_migrate_info_type(void)
{
	return invoke_psci_fn(PSCI_0_2_FN_MIGRATE_INFO_TYPE, 0, 0, 0);
}

unsigned long psci_migrate_info_up_cpu(void)
{
	return invoke_psci_fn(PSCI_0_2_FN_MIGRATE_INFO_UP_CPU, 0, 0, 0);
}

/* The restart and power-off hooks; the firmware does not come back from either. */
void psci_sys_reset(int reboot_mode, const char *cmd)
{
	invoke_psci_fn(PSCI_0_2_FN_SYSTEM_RESET, 0, 0, 0);
}

void psci_sys_poweroff(void)
{
	invoke_psci_fn(PSCI_0_2_FN_SYSTEM_OFF, 0, 0, 0);
}

} /* extern "C" */
