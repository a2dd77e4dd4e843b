// SPDX-License-Identifier: GPL-2.0
/*
 * Installing and removing CPU hotplug steps at run time. A step installed
 * with its callbacks invoked runs its startup on every CPU already past
 * it, so a late subsystem finds the same per-CPU state as one present at
 * boot; a failure there undoes the CPUs done and leaves the step free.
 */
#include <norva/bug.h>
#include <norva/cpu.h>
#include <norva/cpuhotplug.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/printk.h>

#include "cpuhp_internal.h"

DEFINE_MUTEX(cpuhp_state_mutex);

namespace {

using single_cb = int (*)(unsigned int cpu);
using multi_cb = int (*)(unsigned int cpu, struct hlist_node *node);

/* The first free number of a dynamic range, or -ENOSPC. */
int cpuhp_reserve_state(enum cpuhp_state state)
{
	enum cpuhp_state i, end;

	if (state == CPUHP_AP_ONLINE_DYN) {
		i = CPUHP_AP_ONLINE_DYN;
		end = CPUHP_AP_ONLINE_DYN_END;
	} else {
		i = CPUHP_BP_PREPARE_DYN;
		end = CPUHP_BP_PREPARE_DYN_END;
	}
	for (; i <= end; i = (enum cpuhp_state)(i + 1)) {
		if (!cpuhp_get_step(i)->name)
			return i;
	}
	WARN(1, "No more dynamic states available for CPU hotplug\n");
	return -ENOSPC;
}

int cpuhp_store_callbacks(enum cpuhp_state state, const char *name, single_cb startup,
			  single_cb teardown, bool multi_instance) __requires(cpuhp_state_mutex)
{
	struct cpuhp_step *sp;
	int ret = 0;

	if (state == CPUHP_AP_ONLINE_DYN || state == CPUHP_BP_PREPARE_DYN) {
		ret = cpuhp_reserve_state(state);
		if (ret < 0)
			return ret;
		state = (enum cpuhp_state)ret;
	}
	sp = cpuhp_get_step(state);
	if (name && sp->name)
		return -EBUSY;
	sp->startup.single = startup;
	sp->teardown.single = teardown;
	sp->name = name;
	sp->multi_instance = multi_instance;
	INIT_HLIST_HEAD(&sp->list);
	return ret;
}

bool cpuhp_has_cb(enum cpuhp_state state, bool bringup)
{
	struct cpuhp_step *sp = cpuhp_get_step(state);

	return bringup ? sp->startup.single != nullptr : sp->teardown.single != nullptr;
}

/* One step on one CPU: in its hotplug thread for the CPU's own steps, else here. */
int cpuhp_issue_call(int cpu, enum cpuhp_state state, bool bringup, struct hlist_node *node)
{
	int ret;

	if (!cpuhp_has_cb(state, bringup))
		return 0;
	if (cpuhp_is_ap_state(state))
		ret = cpuhp_invoke_ap_callback(cpu, state, bringup, node);
	else
		ret = cpuhp_invoke_callback((unsigned int)cpu, state, bringup, node, nullptr);
	/* Teardowns must not fail. */
	BUG_ON(ret && !bringup);
	return ret;
}

/* Undoes a step's startup on the present CPUs below failedcpu that are past it. */
void cpuhp_rollback_install(int failedcpu, enum cpuhp_state state, struct hlist_node *node)
{
	unsigned int cpu;

	for_each_present_cpu(cpu) {
		enum cpuhp_state cpustate = per_cpu(cpuhp_state, cpu).state;

		if ((int)cpu >= failedcpu)
			break;
		if (cpustate >= state)
			(void)cpuhp_issue_call((int)cpu, state, false, node);
	}
}

} /* namespace */

extern "C" {

int __cpuhp_setup_state_cpuslocked(enum cpuhp_state state, const char *name, bool invoke,
				   single_cb startup, single_cb teardown, bool multi_instance)
{
	unsigned int cpu;
	int ret = 0;
	bool dynstate;

	if (state < CPUHP_OFFLINE + 1 || state > CPUHP_ONLINE - 1 || !name)
		return -EINVAL;

	mutex_lock(&cpuhp_state_mutex);
	ret = cpuhp_store_callbacks(state, name, startup, teardown, multi_instance);
	dynstate = state == CPUHP_AP_ONLINE_DYN;
	if (ret > 0 && dynstate) {
		state = (enum cpuhp_state)ret;
		ret = 0;
	}
	if (ret || !invoke || !startup)
		goto out;

	for_each_present_cpu(cpu) {
		enum cpuhp_state cpustate = per_cpu(cpuhp_state, cpu).state;

		if (cpustate < state)
			continue;
		ret = cpuhp_issue_call((int)cpu, state, true, nullptr);
		if (ret) {
			if (teardown)
				cpuhp_rollback_install((int)cpu, state, nullptr);
			(void)cpuhp_store_callbacks(state, nullptr, nullptr, nullptr, false);
			goto out;
		}
	}
out:
	mutex_unlock(&cpuhp_state_mutex);
	if (!ret && dynstate)
		return state;
	return ret;
}
EXPORT_SYMBOL(__cpuhp_setup_state_cpuslocked);

int __cpuhp_setup_state(enum cpuhp_state state, const char *name, bool invoke,
			single_cb startup, single_cb teardown, bool multi_instance)
{
	int ret;

	cpus_read_lock();
	ret = __cpuhp_setup_state_cpuslocked(state, name, invoke, startup, teardown, multi_instance);
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL(__cpuhp_setup_state);

/* The multi form shares the record: the callbacks are stored as the union's other member. */
int __cpuhp_setup_state_multi(enum cpuhp_state state, const char *name, multi_cb startup,
			      multi_cb teardown)
{
	int ret;

	cpus_read_lock();
	ret = __cpuhp_setup_state_cpuslocked(state, name, false, nullptr, nullptr, true);
	if (ret >= 0) {
		enum cpuhp_state nr = state == CPUHP_AP_ONLINE_DYN ? (enum cpuhp_state)ret : state;

		mutex_lock(&cpuhp_state_mutex);
		cpuhp_get_step(nr)->startup.multi = startup;
		cpuhp_get_step(nr)->teardown.multi = teardown;
		mutex_unlock(&cpuhp_state_mutex);
	}
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL(__cpuhp_setup_state_multi);

int __cpuhp_state_add_instance_cpuslocked(enum cpuhp_state state, struct hlist_node *node,
					  bool invoke)
{
	struct cpuhp_step *sp = cpuhp_get_step(state);
	unsigned int cpu;
	int ret = 0;

	if (sp->multi_instance == false)
		return -EINVAL;

	mutex_lock(&cpuhp_state_mutex);
	if (!invoke || !sp->startup.multi)
		goto add_node;

	for_each_present_cpu(cpu) {
		enum cpuhp_state cpustate = per_cpu(cpuhp_state, cpu).state;

		if (cpustate < state)
			continue;
		ret = cpuhp_issue_call((int)cpu, state, true, node);
		if (ret) {
			if (sp->teardown.multi)
				cpuhp_rollback_install((int)cpu, state, node);
			goto unlock;
		}
	}
add_node:
	hlist_add_head(node, &sp->list);
unlock:
	mutex_unlock(&cpuhp_state_mutex);
	return ret;
}
EXPORT_SYMBOL_GPL(__cpuhp_state_add_instance_cpuslocked);

int __cpuhp_state_add_instance(enum cpuhp_state state, struct hlist_node *node, bool invoke)
{
	int ret;

	cpus_read_lock();
	ret = __cpuhp_state_add_instance_cpuslocked(state, node, invoke);
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(__cpuhp_state_add_instance);

int __cpuhp_state_remove_instance(enum cpuhp_state state, struct hlist_node *node, bool invoke)
{
	struct cpuhp_step *sp = cpuhp_get_step(state);
	unsigned int cpu;

	BUG_ON(state < CPUHP_OFFLINE + 1 || state > CPUHP_ONLINE - 1);
	if (!sp->multi_instance)
		return -EINVAL;

	cpus_read_lock();
	mutex_lock(&cpuhp_state_mutex);
	if (invoke && sp->teardown.multi) {
		for_each_present_cpu(cpu) {
			enum cpuhp_state cpustate = per_cpu(cpuhp_state, cpu).state;

			if (cpustate >= state)
				(void)cpuhp_issue_call((int)cpu, state, false, node);
		}
	}
	hlist_del(node);
	mutex_unlock(&cpuhp_state_mutex);
	cpus_read_unlock();
	return 0;
}
EXPORT_SYMBOL_GPL(__cpuhp_state_remove_instance);

void __cpuhp_remove_state_cpuslocked(enum cpuhp_state state, bool invoke)
{
	struct cpuhp_step *sp = cpuhp_get_step(state);
	unsigned int cpu;

	BUG_ON(state < CPUHP_OFFLINE + 1 || state > CPUHP_ONLINE - 1);

	mutex_lock(&cpuhp_state_mutex);
	if (sp->multi_instance && sp->list.first) {
		WARN(1, "Error: Removing state %d which has instances left.\n", state);
		goto remove;
	}
	if (!invoke || !cpuhp_has_cb(state, false))
		goto remove;

	for_each_present_cpu(cpu) {
		enum cpuhp_state cpustate = per_cpu(cpuhp_state, cpu).state;

		if (cpustate >= state)
			(void)cpuhp_issue_call((int)cpu, state, false, nullptr);
	}
remove:
	(void)cpuhp_store_callbacks(state, nullptr, nullptr, nullptr, false);
	mutex_unlock(&cpuhp_state_mutex);
}
EXPORT_SYMBOL(__cpuhp_remove_state_cpuslocked);

void __cpuhp_remove_state(enum cpuhp_state state, bool invoke)
{
	cpus_read_lock();
	__cpuhp_remove_state_cpuslocked(state, invoke);
	cpus_read_unlock();
}
EXPORT_SYMBOL(__cpuhp_remove_state);

} /* extern "C" */
