/* SPDX-License-Identifier: GPL-2.0 */
/*
 * CPU hotplug states: a CPU comes up by walking through numbered states,
 * one step per state, and goes down by walking back. Subsystems install a
 * step at a fixed number or in one of the two dynamic ranges:
 *
 *   ret = cpuhp_setup_state(CPUHP_AP_ONLINE_DYN, "foo:online",
 *                           foo_online, foo_offline);
 *   if (ret < 0) ...                 // else ret is the state number used
 *
 * Steps below CPUHP_BRINGUP_CPU run on the controlling CPU, steps from
 * CPUHP_AP_OFFLINE to CPUHP_AP_ONLINE on the CPU itself with interrupts
 * off (they must not fail or sleep), and steps above CPUHP_AP_ONLINE_IDLE
 * in the CPU's hotplug thread "cpuhp/N".
 */
#ifndef _NORVA_CPUHOTPLUG_H
#define _NORVA_CPUHOTPLUG_H

#include <norva/compiler.h>
#include <norva/types.h>

enum cpuhp_state {
	CPUHP_INVALID = -1,
	CPUHP_OFFLINE = 0,
	CPUHP_CREATE_THREADS = 1,
	CPUHP_PERF_PREPARE = 2,
	CPUHP_SLUB_DEAD = 11,
	CPUHP_MM_WRITEBACK_DEAD = 12,
	CPUHP_MM_VMSTAT_DEAD = 13,
	CPUHP_SOFTIRQ_DEAD = 14,
	CPUHP_ARM_OMAP_WAKE_DEAD = 18,
	CPUHP_IRQ_POLL_DEAD = 19,
	CPUHP_BLOCK_SOFTIRQ_DEAD = 20,
	CPUHP_BLK_MQ_DEAD = 23,
	CPUHP_FS_BUFF_DEAD = 24,
	CPUHP_PRINTK_DEAD = 25,
	CPUHP_MM_MEMCQ_DEAD = 26,
	CPUHP_PERCPU_CNT_DEAD = 27,
	CPUHP_RADIX_DEAD = 28,
	CPUHP_PAGE_ALLOC_DEAD = 29,
	CPUHP_NET_DEV_DEAD = 30,
	CPUHP_PADATA_DEAD = 35,
	CPUHP_RANDOM_PREPARE = 36,
	CPUHP_WORKQUEUE_PREP = 37,
	CPUHP_HRTIMERS_PREPARE = 39,
	CPUHP_PROFILE_PREPARE = 40,
	CPUHP_SMPCFD_PREPARE = 42,
	CPUHP_RELAY_PREPARE = 43,
	CPUHP_SLAB_PREPARE = 44,
	CPUHP_RCUTREE_PREP = 46,
	CPUHP_XEN_EVTCHN_PREPARE = 51,
	CPUHP_TOPOLOGY_PREPARE = 55,
	CPUHP_TRACE_RB_PREPARE = 58,
	CPUHP_MM_ZSWP_MEM_PREPARE = 60,
	CPUHP_MM_ZSWP_POOL_PREPARE = 61,
	CPUHP_TIMERS_PREPARE = 64,
	CPUHP_BP_PREPARE_DYN = 66,
	CPUHP_BP_PREPARE_DYN_END = 86,
	CPUHP_BRINGUP_CPU = 87,
	CPUHP_AP_IDLE_DEAD = 88,
	CPUHP_AP_OFFLINE = 89,
	CPUHP_AP_SCHED_STARTING = 90,
	CPUHP_AP_RCUTREE_DYING = 91,
	CPUHP_AP_IRQ_GIC_STARTING = 92,
	CPUHP_AP_IRQ_ARMADA_XP_STARTING = 94,
	CPUHP_AP_IRQ_BCM2836_STARTING = 95,
	CPUHP_AP_ARM_MVEBU_COHERENCY = 97,
	CPUHP_AP_ARM_VFP_STARTING = 107,
	CPUHP_AP_PERF_ARM_STARTING = 111,
	CPUHP_AP_ARM_L2X0_STARTING = 112,
	CPUHP_AP_EXYNOS4_MCT_TIMER_STARTING = 113,
	CPUHP_AP_ARM_ARCH_TIMER_STARTING = 114,
	CPUHP_AP_OMAP_DM_TIMER_STARTING = 115,
	CPUHP_AP_ARM_GLOBAL_TIMER_STARTING = 116,
	CPUHP_AP_ARM_TWD_STARTING = 118,
	CPUHP_AP_ARMADA_TIMER_STARTING = 120,
	CPUHP_AP_KVM_STARTING = 125,
	CPUHP_AP_KVM_ARM_VGIC_INIT_STARTING = 126,
	CPUHP_AP_KVM_ARM_TIMER_STARTING = 128,
	CPUHP_AP_DUMMY_TIMER_STARTING = 129,
	CPUHP_AP_ARM_XEN_STARTING = 130,
	CPUHP_AP_SMPCFD_DYING = 133,
	CPUHP_AP_ARM_CACHE_B15_RAC_DYING = 135,
	CPUHP_AP_ONLINE = 136,
	CPUHP_TEARDOWN_CPU = 137,
	CPUHP_AP_ONLINE_IDLE = 138,
	CPUHP_AP_SMPBOOT_THREADS = 139,
	CPUHP_AP_IRQ_AFFINITY_ONLINE = 141,
	CPUHP_AP_ARM_MVEBU_SYNC_CLOCKS = 142,
	CPUHP_AP_PERF_ONLINE = 143,
	CPUHP_AP_WATCHDOG_ONLINE = 164,
	CPUHP_AP_WORKQUEUE_ONLINE = 165,
	CPUHP_AP_RANDOM_ONLINE = 166,
	CPUHP_AP_RCUTREE_ONLINE = 167,
	CPUHP_AP_BASE_CACHEINFO_ONLINE = 168,
	CPUHP_AP_ONLINE_DYN = 169,
	CPUHP_AP_ONLINE_DYN_END = 199,
	CPUHP_AP_ACTIVE = 202,
	CPUHP_ONLINE = 203,
};

struct hlist_node;

__BEGIN_DECLS
/*
 * Installs a step: 0, the state number taken for CPUHP_AP_ONLINE_DYN (or
 * CPUHP_BP_PREPARE_DYN), or a negative error. With invoke, startup runs at
 * once for every CPU already past the state; a failure there undoes the
 * CPUs done and leaves the step free. The _cpuslocked forms expect the
 * caller to hold cpus_read_lock.
 */
int __cpuhp_setup_state(enum cpuhp_state state, const char *name, bool invoke,
			int (*startup)(unsigned int cpu), int (*teardown)(unsigned int cpu),
			bool multi_instance);
int __cpuhp_setup_state_cpuslocked(enum cpuhp_state state, const char *name, bool invoke,
				   int (*startup)(unsigned int cpu),
				   int (*teardown)(unsigned int cpu), bool multi_instance);
/* The same for a step whose callbacks run once per instance. */
int __cpuhp_setup_state_multi(enum cpuhp_state state, const char *name,
			      int (*startup)(unsigned int cpu, struct hlist_node *node),
			      int (*teardown)(unsigned int cpu, struct hlist_node *node));
/* Frees a step, with invoke running its teardown on every CPU past it. */
void __cpuhp_remove_state(enum cpuhp_state state, bool invoke);
void __cpuhp_remove_state_cpuslocked(enum cpuhp_state state, bool invoke);
int __cpuhp_state_add_instance(enum cpuhp_state state, struct hlist_node *node, bool invoke);
int __cpuhp_state_add_instance_cpuslocked(enum cpuhp_state state, struct hlist_node *node,
					  bool invoke);
int __cpuhp_state_remove_instance(enum cpuhp_state state, struct hlist_node *node, bool invoke);

/* On the CPU coming up, interrupts off: runs its starting steps. */
void notify_cpu_starting(unsigned int cpu);
/* The new CPU's idle loop reports it runs (state CPUHP_AP_ONLINE_IDLE). */
void cpuhp_online_idle(enum cpuhp_state state);
/* A dying CPU's idle loop reports it is about to stop. */
void cpuhp_report_idle_dead(void);
/* The boot CPU is fully online from the start. */
void boot_cpu_hotplug_init(void);
/* Starts the hotplug threads (smp_init). */
void cpuhp_threads_init(void);
__END_DECLS

static inline int cpuhp_setup_state(enum cpuhp_state state, const char *name,
				    int (*startup)(unsigned int cpu),
				    int (*teardown)(unsigned int cpu))
{
	return __cpuhp_setup_state(state, name, true, startup, teardown, false);
}

/* Installs the step without running any callback now. */
static inline int cpuhp_setup_state_nocalls(enum cpuhp_state state, const char *name,
					    int (*startup)(unsigned int cpu),
					    int (*teardown)(unsigned int cpu))
{
	return __cpuhp_setup_state(state, name, false, startup, teardown, false);
}

static inline int cpuhp_setup_state_nocalls_cpuslocked(enum cpuhp_state state, const char *name,
						       int (*startup)(unsigned int cpu),
						       int (*teardown)(unsigned int cpu))
{
	return __cpuhp_setup_state_cpuslocked(state, name, false, startup, teardown, false);
}

static inline void cpuhp_remove_state(enum cpuhp_state state)
{
	__cpuhp_remove_state(state, true);
}

static inline void cpuhp_remove_state_nocalls(enum cpuhp_state state)
{
	__cpuhp_remove_state(state, false);
}

static inline int cpuhp_state_add_instance(enum cpuhp_state state, struct hlist_node *node)
{
	return __cpuhp_state_add_instance(state, node, true);
}

static inline int cpuhp_state_add_instance_nocalls(enum cpuhp_state state, struct hlist_node *node)
{
	return __cpuhp_state_add_instance(state, node, false);
}

static inline int cpuhp_state_remove_instance(enum cpuhp_state state, struct hlist_node *node)
{
	return __cpuhp_state_remove_instance(state, node, true);
}

static inline int cpuhp_state_remove_instance_nocalls(enum cpuhp_state state,
						      struct hlist_node *node)
{
	return __cpuhp_state_remove_instance(state, node, false);
}

#endif /* _NORVA_CPUHOTPLUG_H */
