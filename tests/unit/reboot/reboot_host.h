// The reboot and PSCI host tests' view of the kernel and of their fixture
// (reboot_fixture.cpp): the fake firmware behind the conduit and the one
// device-tree node it probes.
#pragma once

#ifndef NORVA_VIEW_CHECK
#include <cstdint>
#endif

extern "C" {
// kernel/reboot_setup.cpp
extern int reboot_mode;
extern int reboot_cpu;
int reboot_setup(char *str);

// drivers/firmware
int psci_dt_init(void);
int psci_tos_resident_on(int cpu);

// Fixture: the possible CPUs and the logical map.
void fx_set_possible_cpus(unsigned int n);
void fx_set_logical_map(unsigned int cpu, uint32_t mpidr);

// Fixture: every PSCI variable back to boot state, no node, firmware answers cleared.
void fx_reset(void);
// The PSCI node: compatible (one string), and its status ("" for none).
void fx_node(const char *compatible, const char *status);
void fx_prop_string(const char *name, const char *value);
void fx_prop_u32(const char *name, uint32_t value);

// Fake firmware: the answer to a function ID (unset ones answer NOT_SUPPORTED, -1).
void fx_answer(uint32_t fn, long value);
struct fx_call {
	int conduit; // 1 SMC, 2 HVC
	unsigned long a0, a1, a2, a3;
};
int fx_calls(void);
struct fx_call fx_call_at(int i);
int fx_calls_of(uint32_t fn);

// The psci_ops record and the hooks.
enum fx_op { FX_GET_VERSION, FX_CPU_SUSPEND, FX_CPU_OFF, FX_CPU_ON, FX_MIGRATE,
	     FX_AFFINITY_INFO, FX_MIGRATE_INFO_TYPE, FX_NR_OPS };
int fx_has_op(enum fx_op op);
long fx_call_op(enum fx_op op, unsigned long a, unsigned long b);
int fx_conduit(void);
int fx_smccc_version(void);
int fx_smccc_1_1_conduit(void);
int fx_has_restart_hook(void);
int fx_has_power_off_hook(void);
void fx_restart_hook(void);
void fx_power_off_hook(void);
uint32_t fx_function_id(int index); // 0 CPU_SUSPEND, 1 CPU_ON, 2 CPU_OFF, 3 MIGRATE
int fx_resident_cpu(void);

// psci_smp_ops; the idmap offset (0: none); msleep calls counted.
int fx_smp_boot_secondary(unsigned int cpu);
int fx_smp_cpu_disable(unsigned int cpu);
int fx_smp_cpu_kill(unsigned int cpu);
unsigned long fx_secondary_entry_phys(void);
void fx_set_idmap_offset(unsigned long long offset);
int fx_msleeps(void);
}
