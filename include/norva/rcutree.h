/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Tree RCU: what other subsystems call to tell RCU about quiescent states,
 * idle and interrupts, the tick, and CPU hotplug. Context: the running CPU
 * unless a CPU is named; interrupts as stated.
 */
#ifndef _NORVA_RCUTREE_H
#define _NORVA_RCUTREE_H

#include <norva/compiler.h>
#include <norva/types.h>

struct notifier_block;
struct task_struct;

__BEGIN_DECLS
/* Start-up: rcu_init from start_kernel (before interrupts are set up),
 * rcu_scheduler_starting just before the first kernel threads exist. */
void rcu_init(void);
void rcu_scheduler_starting(void);

/* Every pass through the scheduler; preempt has no effect here. */
void rcu_note_context_switch(bool preempt);
/* The voluntary rescheduling point: report if RCU asked for it. */
void rcu_all_qs(void);
/* The end of each softirq run: a quiescent state of the bh flavour. */
void rcu_bh_qs(void);
/* Every scheduler tick; user when the tick interrupted user mode. */
void rcu_check_callbacks(int user);
/* Tick-stop decision: 1 when this CPU has callbacks; *nextevt gets "no RCU timer". */
int rcu_needs_cpu(u64 basem, u64 *nextevt);

/* Idle loop, interrupts disabled: the CPU enters and leaves an extended
 * quiescent state. */
void rcu_idle_enter(void);
void rcu_idle_exit(void);
/* Entry to and exit from every interrupt handler (and NMI), interrupts off. */
void rcu_irq_enter(void);
void rcu_irq_exit(void);
void rcu_nmi_enter(void);
void rcu_nmi_exit(void);
/* The same for callers running with interrupts enabled. */
void rcu_irq_enter_irqson(void);
void rcu_irq_exit_irqson(void);
/* Ask the CPU running t for a quiescent state soon. */
void rcu_request_urgent_qs_task(struct task_struct *t);
/* Set the idle CPU's special-request bit; false if it is not idle. */
bool rcu_eqs_special_set(int cpu);

/* CPU hotplug. Each returns 0. prepare/dead run on a control CPU around
 * the CPU's life, starting on the incoming CPU with interrupts off,
 * online/offline once it is fully up or before it goes down,
 * rcu_report_dead on the outgoing CPU from its idle loop, and
 * rcutree_migrate_callbacks on a survivor after the CPU died. */
int rcutree_prepare_cpu(unsigned int cpu);
int rcutree_online_cpu(unsigned int cpu);
int rcutree_offline_cpu(unsigned int cpu);
int rcutree_dying_cpu(unsigned int cpu);
int rcutree_dead_cpu(unsigned int cpu);
void rcu_cpu_starting(unsigned int cpu);
void rcu_report_dead(unsigned int cpu);
void rcutree_migrate_callbacks(int cpu);

/* Suspend and hibernation expedite grace periods while they run. */
int rcu_pm_notify(struct notifier_block *self, unsigned long action, void *hcpu);

/* Grace-period numbers and forcing, sched flavour unless named. */
unsigned long rcu_get_gp_seq(void);
unsigned long rcu_sched_get_gp_seq(void);
unsigned long rcu_bh_get_gp_seq(void);
unsigned long rcu_exp_batches_completed(void);
unsigned long rcu_exp_batches_completed_sched(void);
void rcu_force_quiescent_state(void);
void rcu_sched_force_quiescent_state(void);
void rcu_bh_force_quiescent_state(void);
int rcu_get_gp_kthreads_prio(void);
void rcutorture_get_gp_data(int test_type, int *flags, unsigned long *gp_seq);

/* Stall warnings: reset for a system known to have been stopped, sysrq brackets. */
void rcu_cpu_stall_reset(void);
void rcu_sysrq_start(void);
void rcu_sysrq_end(void);
void show_rcu_gp_kthreads(void);

/* Task exit: nothing to do in a non-preemptible kernel. */
void exit_rcu(void);
__END_DECLS

#endif /* _NORVA_RCUTREE_H */
