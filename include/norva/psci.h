/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The firmware's power-state coordination interface: CPU on, off, suspend
 * and status, trusted-OS migration, system off, reset and suspend. Found in
 * the device tree once during setup_arch; each entry of psci_ops stays NULL
 * when the firmware does not provide it.
 */
#ifndef _NORVA_PSCI_H
#define _NORVA_PSCI_H

#include <norva/compiler.h>
#include <norva/types.h>

/* Function IDs (32-bit calls: the fast-call bit and the standard-service owner included). */
#define PSCI_0_2_FN_BASE 0x84000000
#define PSCI_0_2_FN(n) (PSCI_0_2_FN_BASE + (n))
#define PSCI_0_2_FN_PSCI_VERSION PSCI_0_2_FN(0)
#define PSCI_0_2_FN_CPU_SUSPEND PSCI_0_2_FN(1)
#define PSCI_0_2_FN_CPU_OFF PSCI_0_2_FN(2)
#define PSCI_0_2_FN_CPU_ON PSCI_0_2_FN(3)
#define PSCI_0_2_FN_AFFINITY_INFO PSCI_0_2_FN(4)
#define PSCI_0_2_FN_MIGRATE PSCI_0_2_FN(5)
#define PSCI_0_2_FN_MIGRATE_INFO_TYPE PSCI_0_2_FN(6)
#define PSCI_0_2_FN_MIGRATE_INFO_UP_CPU PSCI_0_2_FN(7)
#define PSCI_0_2_FN_SYSTEM_OFF PSCI_0_2_FN(8)
#define PSCI_0_2_FN_SYSTEM_RESET PSCI_0_2_FN(9)
#define PSCI_1_0_FN_PSCI_FEATURES PSCI_0_2_FN(10)
#define PSCI_1_0_FN_SYSTEM_SUSPEND PSCI_0_2_FN(14)
#define ARM_SMCCC_VERSION_FUNC_ID 0x80000000

/* The version word: major in bits 31..16, minor in 15..0. */
#define PSCI_VERSION_MAJOR(ver) (((ver) >> 16) & 0xffff)
#define PSCI_VERSION_MINOR(ver) ((ver) & 0xffff)
#define ARM_SMCCC_VERSION_1_0 0x10000
#define ARM_SMCCC_VERSION_1_1 0x10001

/* Firmware results. */
#define PSCI_RET_SUCCESS 0
#define PSCI_RET_NOT_SUPPORTED -1
#define PSCI_RET_INVALID_PARAMS -2
#define PSCI_RET_DENIED -3
#define PSCI_RET_ALREADY_ON -4
#define PSCI_RET_ON_PENDING -5
#define PSCI_RET_INTERNAL_FAILURE -6
#define PSCI_RET_NOT_PRESENT -7
#define PSCI_RET_DISABLED -8
#define PSCI_RET_INVALID_ADDRESS -9

/* AFFINITY_INFO answers. */
#define PSCI_0_2_AFFINITY_LEVEL_ON 0
#define PSCI_0_2_AFFINITY_LEVEL_OFF 1
#define PSCI_0_2_AFFINITY_LEVEL_ON_PENDING 2

/* MIGRATE_INFO_TYPE answers. */
#define PSCI_0_2_TOS_UP_MIGRATE 0
#define PSCI_0_2_TOS_UP_NO_MIGRATE 1
#define PSCI_0_2_TOS_MP 2

/* CPU_OFF's power state: type "power down" (bit 16), state ID 0. */
#define PSCI_POWER_STATE_TYPE_POWER_DOWN 1
#define PSCI_0_2_POWER_STATE_TYPE_SHIFT 16

enum psci_conduit {
	PSCI_CONDUIT_NONE,
	PSCI_CONDUIT_SMC,
	PSCI_CONDUIT_HVC,
};

enum smccc_version {
	SMCCC_VERSION_1_0,
	SMCCC_VERSION_1_1,
};

struct psci_operations {
	u32 (*get_version)(void);
	int (*cpu_suspend)(u32 state, unsigned long entry_point);
	int (*cpu_off)(u32 state);
	int (*cpu_on)(unsigned long cpuid, unsigned long entry_point);
	int (*migrate)(unsigned long cpuid);
	int (*affinity_info)(unsigned long target_affinity, unsigned long lowest_affinity_level);
	int (*migrate_info_type)(void);
	enum psci_conduit conduit;
	enum smccc_version smccc_version;
};

struct smp_operations;

__BEGIN_DECLS
extern struct psci_operations psci_ops;

/* Finds the firmware in the device tree; 0, -ENODEV without it, or the probe's error. */
int psci_dt_init(void);
/* 1 when a trusted OS that does not migrate resides on cpu. */
int psci_tos_resident_on(int cpu);
/* The conduit of SMC calling convention 1.1 calls, or PSCI_CONDUIT_NONE. */
enum psci_conduit arm_smccc_1_1_get_conduit(void);

/* True when PSCI can start CPUs (it has CPU_ON). */
bool psci_smp_available(void);
/* CPU start, stop and status through PSCI, for the SMP bring-up. */
extern const struct smp_operations psci_smp_ops;
__END_DECLS

#endif
