/* SPDX-License-Identifier: GPL-2.0 */
/*
 * CPU low-power notifiers: before this CPU (or its cluster) enters a state
 * that loses its per-CPU hardware state, every registered driver saves it;
 * on the way out they restore it. Callbacks run with interrupts off on the
 * CPU concerned and must not sleep; the data pointer is always NULL.
 */
#ifndef _NORVA_CPU_PM_H
#define _NORVA_CPU_PM_H

#include <norva/compiler.h>

struct notifier_block;

enum cpu_pm_event {
	CPU_PM_ENTER,
	CPU_PM_ENTER_FAILED,
	CPU_PM_EXIT,
	CPU_CLUSTER_PM_ENTER,
	CPU_CLUSTER_PM_ENTER_FAILED,
	CPU_CLUSTER_PM_EXIT,
};

__BEGIN_DECLS
int cpu_pm_register_notifier(struct notifier_block *nb);
int cpu_pm_unregister_notifier(struct notifier_block *nb);
/*
 * 0, or the error of the first callback that refused; those that accepted
 * before it are told CPU_PM_ENTER_FAILED (the cluster form likewise).
 */
int cpu_pm_enter(void);
int cpu_pm_exit(void);
int cpu_cluster_pm_enter(void);
int cpu_cluster_pm_exit(void);
__END_DECLS

#endif
