/* SPDX-License-Identifier: GPL-2.0 */
/* PSCI: the state the probe fills and the entry points it installs. */
#ifndef _DRIVERS_FIRMWARE_PSCI_INTERNAL_H
#define _DRIVERS_FIRMWARE_PSCI_INTERNAL_H

#include <norva/compiler.h>
#include <norva/types.h>

/* A firmware call: function ID and three argument words; the firmware's r0. */
typedef unsigned long(psci_fn)(unsigned long, unsigned long, unsigned long, unsigned long);

/* The IDs that version 0.1 firmware may choose itself. */
enum psci_function {
	PSCI_FN_CPU_SUSPEND,
	PSCI_FN_CPU_ON,
	PSCI_FN_CPU_OFF,
	PSCI_FN_MIGRATE,
	PSCI_FN_MAX,
};

__BEGIN_DECLS
/* Set once by the probe, before secondary CPUs run; read without a lock. */
extern psci_fn *invoke_psci_fn;
extern u32 psci_function_id[PSCI_FN_MAX];
/* The logical CPU of a uniprocessor trusted OS, or -1. */
extern int resident_cpu;

unsigned long __invoke_psci_fn_hvc(unsigned long function_id, unsigned long arg0,
				   unsigned long arg1, unsigned long arg2);
unsigned long __invoke_psci_fn_smc(unsigned long function_id, unsigned long arg0,
				   unsigned long arg1, unsigned long arg2);
int psci_to_norva_errno(int errno_);

u32 psci_get_version(void);
int psci_cpu_suspend(u32 state, unsigned long entry_point);
int psci_cpu_off(u32 state);
int psci_cpu_on(unsigned long cpuid, unsigned long entry_point);
int psci_migrate(unsigned long cpuid);
int psci_affinity_info(unsigned long target_affinity, unsigned long lowest_affinity_level);
int psci_migrate_info_type(void);
unsigned long psci_migrate_info_up_cpu(void);
void psci_sys_reset(int reboot_mode, const char *cmd);
void psci_sys_poweroff(void);
__END_DECLS

#endif
