// SPDX-License-Identifier: GPL-2.0
/*
 * CPU low-power notifiers: one atomic chain, the enter calls with their
 * rollback and the exit calls, and the system-core operations that make a
 * system suspend announce the last CPU's and its cluster's power-down.
 */
#include <norva/cpu_pm.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/notifier.h>
#include <norva/syscore_ops.h>

namespace {

ATOMIC_NOTIFIER_HEAD(cpu_pm_notifier_chain);

int cpu_pm_notify(enum cpu_pm_event event, int nr_to_call, int *nr_calls)
{
	int ret = __atomic_notifier_call_chain(&cpu_pm_notifier_chain, event, nullptr, nr_to_call,
					       nr_calls);
	return notifier_to_errno(ret);
}

/* Enter with rollback: those that accepted before a refusal are told it failed. */
int cpu_pm_enter_event(enum cpu_pm_event enter, enum cpu_pm_event failed)
{
	int nr_calls = 0;
	int ret = cpu_pm_notify(enter, -1, &nr_calls);

	if (ret)
		cpu_pm_notify(failed, nr_calls - 1, nullptr);
	return ret;
}

int cpu_pm_suspend(void)
{
	int ret = cpu_pm_enter();

	if (ret)
		return ret;
	return cpu_cluster_pm_enter();
}

void cpu_pm_resume(void)
{
	cpu_cluster_pm_exit();
	cpu_pm_exit();
}

struct syscore_ops cpu_pm_syscore_ops = {
	.node = {},
	.suspend = cpu_pm_suspend,
	.resume = cpu_pm_resume,
	.shutdown = nullptr,
};

int __init cpu_pm_init(void)
{
	register_syscore_ops(&cpu_pm_syscore_ops);
	return 0;
}

} // namespace

core_initcall(cpu_pm_init);

extern "C" {

int cpu_pm_register_notifier(struct notifier_block *nb)
{
	return atomic_notifier_chain_register(&cpu_pm_notifier_chain, nb);
}
EXPORT_SYMBOL_GPL(cpu_pm_register_notifier);

int cpu_pm_unregister_notifier(struct notifier_block *nb)
{
	return atomic_notifier_chain_unregister(&cpu_pm_notifier_chain, nb);
}
EXPORT_SYMBOL_GPL(cpu_pm_unregister_notifier);

int cpu_pm_enter(void)
{
	return cpu_pm_enter_event(CPU_PM_ENTER, CPU_PM_ENTER_FAILED);
}
EXPORT_SYMBOL_GPL(cpu_pm_enter);

int cpu_pm_exit(void)
{
	return cpu_pm_notify(CPU_PM_EXIT, -1, nullptr);
}
EXPORT_SYMBOL_GPL(cpu_pm_exit);

int cpu_cluster_pm_enter(void)
{
	return cpu_pm_enter_event(CPU_CLUSTER_PM_ENTER, CPU_CLUSTER_PM_ENTER_FAILED);
}
EXPORT_SYMBOL_GPL(cpu_cluster_pm_enter);

int cpu_cluster_pm_exit(void)
{
	return cpu_pm_notify(CPU_CLUSTER_PM_EXIT, -1, nullptr);
}
EXPORT_SYMBOL_GPL(cpu_cluster_pm_exit);

} /* extern "C" */
