/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The CPU hotplug state machine's private records, shared by its walks
 * (cpu_hotplug.cpp), step installation (cpu_hotplug_setup.cpp) and the
 * control files (cpu_hotplug_sysfs.cpp).
 */
#ifndef _KERNEL_CPUHP_INTERNAL_H
#define _KERNEL_CPUHP_INTERNAL_H

#include <norva/completion.h>
#include <norva/cpuhotplug.h>
#include <norva/mutex.h>
#include <norva/percpu.h>
#include <norva/types.h>

struct task_struct;

/* One step of the walk; a step without a name is free. */
struct cpuhp_step {
	const char *name;
	union {
		int (*single)(unsigned int cpu);
		int (*multi)(unsigned int cpu, struct hlist_node *node);
	} startup;
	union {
		int (*single)(unsigned int cpu);
		int (*multi)(unsigned int cpu, struct hlist_node *node);
	} teardown;
	struct hlist_head list; /* instances of a multi-instance step */
	bool cant_stop;         /* no stopping point of a controlled walk */
	bool multi_instance;
};

/* Where one CPU stands; written by the control CPU before a kick and by the CPU's thread. */
struct cpuhp_cpu_state {
	enum cpuhp_state state;  /* every step up to this one is up */
	enum cpuhp_state target; /* where the walk goes */
	enum cpuhp_state fail;   /* the step to fail once, or CPUHP_INVALID */
	struct task_struct *thread;
	bool should_run;
	bool rollback;
	bool single; /* the thread runs cb_state alone */
	bool bringup;
	bool booted_once;
	struct hlist_node *node; /* the instance of a single call, or all */
	struct hlist_node *last; /* in a multi-instance walk, the one that failed */
	enum cpuhp_state cb_state;
	int result;
	struct completion done_up;
	struct completion done_down;
};

DECLARE_PER_CPU(struct cpuhp_cpu_state, cpuhp_state);

extern struct mutex cpuhp_state_mutex;

struct cpuhp_step *cpuhp_get_step(enum cpuhp_state state);
int cpuhp_invoke_callback(unsigned int cpu, enum cpuhp_state state, bool bringup,
			  struct hlist_node *node, struct hlist_node **lastp);
/* Runs one step on a CPU: in its hotplug thread once it has one. */
int cpuhp_invoke_ap_callback(int cpu, enum cpuhp_state state, bool bringup,
			     struct hlist_node *node);
int do_cpu_up(unsigned int cpu, enum cpuhp_state target);
int do_cpu_down(unsigned int cpu, enum cpuhp_state target);

/* Starting and dying steps run on the CPU itself with interrupts off. */
static inline bool cpuhp_is_atomic_state(enum cpuhp_state state)
{
	return CPUHP_AP_IDLE_DEAD <= state && state < CPUHP_AP_ONLINE;
}

static inline bool cpuhp_is_ap_state(enum cpuhp_state state)
{
	return state > CPUHP_BRINGUP_CPU && state != CPUHP_TEARDOWN_CPU;
}

#endif /* _KERNEL_CPUHP_INTERNAL_H */
