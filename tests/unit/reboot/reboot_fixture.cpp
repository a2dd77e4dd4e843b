// SPDX-License-Identifier: GPL-2.0
// The reboot and PSCI tests' fixture, built with the kernel's headers: a
// fake firmware behind __arm_smccc_smc/hvc that records each call and
// answers from a table, a device tree of a root and one PSCI node, the
// CPU map, and accessors for the PSCI state.
#include <norva/arm-smccc.h>
#include <norva/cpumask.h>
#include <norva/of.h>
#include <norva/psci.h>
#include <norva/reboot.h>
#include <norva/string.h>
#include <asm/memory.h>
#include <asm/smp.h>
#include <asm/smp_plat.h>
#include <asm/system_misc.h>
#include "../../../drivers/firmware/psci_internal.h"

extern "C" {

u32 __cpu_logical_map[NR_CPUS];
/* The hooks the probe installs (arch/arm/kernel/reboot.cpp in the image). */
void (*arm_pm_restart)(int reboot_mode, const char *cmd);
void (*pm_power_off)(void);
u64 __pv_offset;
unsigned long long arch_phys_to_idmap_offset;
void secondary_startup(void) {}

static int msleeps;
void msleep(unsigned int msecs) { msleeps++; }
int fx_msleeps(void) { return msleeps; }

void fx_set_possible_cpus(unsigned int n)
{
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++)
		set_cpu_possible(cpu, cpu < n);
	nr_cpu_ids = n;
}

void fx_set_logical_map(unsigned int cpu, u32 mpidr) { __cpu_logical_map[cpu] = mpidr; }

/* The tree: a root and at most one child with a few properties. */
enum { MAX_PROPS = 8, VALUE_SIZE = 64 };
static struct device_node root, node;
static struct property props[MAX_PROPS];
static char names[MAX_PROPS][32];
static char values[MAX_PROPS][VALUE_SIZE];
static int nr_props;

static void add_prop(const char *name, const void *value, int len)
{
	struct property *p = &props[nr_props];

	strscpy(names[nr_props], name, sizeof(names[0]));
	memcpy(values[nr_props], value, len);
	p->name = names[nr_props];
	p->value = values[nr_props];
	p->length = len;
	p->next = node.properties;
	node.properties = p;
	nr_props++;
}

void fx_prop_string(const char *name, const char *value) { add_prop(name, value, strlen(value) + 1); }

void fx_prop_u32(const char *name, u32 value)
{
	u32 be = __builtin_bswap32(value);

	add_prop(name, &be, 4);
}

void fx_node(const char *compatible, const char *status)
{
	node.name = "psci";
	node.full_name = "psci";
	node.parent = &root;
	root.child = &node;
	fx_prop_string("compatible", compatible);
	if (*status)
		fx_prop_string("status", status);
}

/* The firmware. */
enum { MAX_CALLS = 64, MAX_ANSWERS = 16 };
static struct fx_call {
	int conduit;
	unsigned long a0, a1, a2, a3;
} calls[MAX_CALLS];
static int nr_calls;
static struct {
	u32 fn;
	long value;
} answers[MAX_ANSWERS];
static int nr_answers;

void fx_answer(u32 fn, long value)
{
	int i = 0;

	while (i < nr_answers && answers[i].fn != fn)
		i++;
	if (i == nr_answers)
		nr_answers++;
	answers[i].fn = fn;
	answers[i].value = value;
}

static void firmware(int conduit, unsigned long a0, unsigned long a1, unsigned long a2,
		     unsigned long a3, struct arm_smccc_res *res)
{
	if (nr_calls < MAX_CALLS)
		calls[nr_calls++] = { conduit, a0, a1, a2, a3 };
	res->a0 = (unsigned long)PSCI_RET_NOT_SUPPORTED;
	for (int i = 0; i < nr_answers; i++)
		if (answers[i].fn == a0)
			res->a0 = answers[i].value;
	res->a1 = res->a2 = res->a3 = 0xdeadbeef;
}

void __arm_smccc_smc(unsigned long a0, unsigned long a1, unsigned long a2, unsigned long a3,
		     unsigned long a4, unsigned long a5, unsigned long a6, unsigned long a7,
		     struct arm_smccc_res *res, struct arm_smccc_quirk *quirk)
{
	firmware(PSCI_CONDUIT_SMC, a0, a1, a2, a3, res);
}

void __arm_smccc_hvc(unsigned long a0, unsigned long a1, unsigned long a2, unsigned long a3,
		     unsigned long a4, unsigned long a5, unsigned long a6, unsigned long a7,
		     struct arm_smccc_res *res, struct arm_smccc_quirk *quirk)
{
	firmware(PSCI_CONDUIT_HVC, a0, a1, a2, a3, res);
}

int fx_calls(void) { return nr_calls; }
struct fx_call fx_call_at(int i) { return calls[i]; }

int fx_calls_of(u32 fn)
{
	int n = 0;

	for (int i = 0; i < nr_calls; i++)
		n += calls[i].a0 == fn;
	return n;
}

void fx_reset(void)
{
	memset(&psci_ops, 0, sizeof(psci_ops));
	memset(psci_function_id, 0, sizeof(psci_function_id));
	invoke_psci_fn = NULL;
	resident_cpu = -1;
	arm_pm_restart = NULL;
	pm_power_off = NULL;
	memset(&root, 0, sizeof(root));
	memset(&node, 0, sizeof(node));
	root.full_name = "";
	of_root = &root;
	nr_props = nr_calls = nr_answers = 0;
	msleeps = 0;
	arch_phys_to_idmap_offset = 0;
}

enum fx_op { FX_GET_VERSION, FX_CPU_SUSPEND, FX_CPU_OFF, FX_CPU_ON, FX_MIGRATE,
	     FX_AFFINITY_INFO, FX_MIGRATE_INFO_TYPE, FX_NR_OPS };

int fx_has_op(enum fx_op op)
{
	const void *ops[] = { (const void *)psci_ops.get_version, (const void *)psci_ops.cpu_suspend,
			      (const void *)psci_ops.cpu_off, (const void *)psci_ops.cpu_on,
			      (const void *)psci_ops.migrate, (const void *)psci_ops.affinity_info,
			      (const void *)psci_ops.migrate_info_type };
	return ops[op] != NULL;
}

long fx_call_op(enum fx_op op, unsigned long a, unsigned long b)
{
	switch (op) {
	case FX_GET_VERSION: return psci_ops.get_version();
	case FX_CPU_SUSPEND: return psci_ops.cpu_suspend(a, b);
	case FX_CPU_OFF: return psci_ops.cpu_off(a);
	case FX_CPU_ON: return psci_ops.cpu_on(a, b);
	case FX_MIGRATE: return psci_ops.migrate(a);
	case FX_AFFINITY_INFO: return psci_ops.affinity_info(a, b);
	case FX_MIGRATE_INFO_TYPE: return psci_ops.migrate_info_type();
	default: return 0;
	}
}

int fx_conduit(void) { return psci_ops.conduit; }
int fx_smccc_version(void) { return psci_ops.smccc_version; }
int fx_smccc_1_1_conduit(void) { return arm_smccc_1_1_get_conduit(); }
int fx_has_restart_hook(void) { return arm_pm_restart != NULL; }
int fx_has_power_off_hook(void) { return pm_power_off != NULL; }
void fx_restart_hook(void) { arm_pm_restart(REBOOT_HARD, "cmd"); }
void fx_power_off_hook(void) { pm_power_off(); }
u32 fx_function_id(int index) { return psci_function_id[index]; }
int fx_resident_cpu(void) { return resident_cpu; }

int fx_smp_boot_secondary(unsigned int cpu) { return psci_smp_ops.smp_boot_secondary(cpu, NULL); }
int fx_smp_cpu_disable(unsigned int cpu) { return psci_smp_ops.cpu_disable(cpu); }
int fx_smp_cpu_kill(unsigned int cpu) { return psci_smp_ops.cpu_kill(cpu); }
unsigned long fx_secondary_entry_phys(void) { return (unsigned long)__pa_symbol(secondary_startup); }
void fx_set_idmap_offset(unsigned long long offset) { arch_phys_to_idmap_offset = offset; }

} /* extern "C" */
