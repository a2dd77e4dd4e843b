/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Backtraces of other CPUs, requested through an inter-processor
 * interrupt and printed by each CPU from its handler.
 */
#ifndef _NORVA_NMI_H
#define _NORVA_NMI_H

#include <norva/compiler.h>
#include <norva/cpumask.h>

struct pt_regs;

__BEGIN_DECLS
/* Provided by the lockup detectors, bound weakly until they are built. */
void touch_softlockup_watchdog(void) __weak;
void touch_all_softlockup_watchdogs(void) __weak;
void touch_nmi_watchdog(void) __weak;

/*
 * Asks the CPUs of mask (less this one when exclude_self) for their
 * backtraces through raise and waits up to 10 s for them; returns at once
 * while another request is running.
 */
void nmi_trigger_cpumask_backtrace(const cpumask_t *mask, bool exclude_self,
				   void (*raise)(cpumask_t *mask));
/* On a CPU asked for its backtrace: prints it and returns true, else false. */
bool nmi_cpu_backtrace(struct pt_regs *regs);
__END_DECLS

#endif /* _NORVA_NMI_H */
