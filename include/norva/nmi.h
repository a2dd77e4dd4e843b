/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The lockup detectors' interface (their "touch" calls, which long busy
 * loops make to avoid false reports, and set-up), and backtraces of other
 * CPUs, requested through an inter-processor interrupt and printed by
 * each CPU from its handler.
 */
#ifndef _NORVA_NMI_H
#define _NORVA_NMI_H

#include <norva/compiler.h>
#include <norva/cpumask.h>
#include <norva/types.h>

struct pt_regs;
struct ctl_table;

__BEGIN_DECLS
/*
 * Proof of progress for this CPU (all CPUs): the soft-lockup detector
 * takes a new time stamp at its next check. Declared weak so that host
 * tests may link callers without the detector.
 */
void touch_softlockup_watchdog(void) __weak;
void touch_all_softlockup_watchdogs(void) __weak;
void touch_softlockup_watchdog_sched(void);
void touch_softlockup_watchdog_sync(void);
void touch_nmi_watchdog(void) __weak;

/* Start-up (before other CPUs come up) and the CPU-hotplug steps of the detectors. */
void lockup_detector_init(void);
int lockup_detector_online_cpu(unsigned int cpu);
int lockup_detector_offline_cpu(unsigned int cpu);
void lockup_detector_cleanup(void);
/* Makes the hung-task thread skip its next scan. */
void reset_hung_task_detector(void);

extern int watchdog_user_enabled;
extern int soft_watchdog_user_enabled;
extern int nmi_watchdog_user_enabled;
extern int watchdog_thresh;
extern unsigned long watchdog_enabled;
extern unsigned int softlockup_panic;
extern int sysctl_softlockup_all_cpu_backtrace;
extern unsigned long sysctl_hung_task_timeout_secs;
extern unsigned int sysctl_hung_task_panic;

/* The sysctl handlers of the detectors' entries. */
int proc_watchdog(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		  loff_t *ppos);
int proc_nmi_watchdog(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		      loff_t *ppos);
int proc_soft_watchdog(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		       loff_t *ppos);
int proc_watchdog_thresh(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
			 loff_t *ppos);
int proc_watchdog_cpumask(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
			  loff_t *ppos);
int proc_dohung_task_timeout_secs(struct ctl_table *table, int write, void __user *buffer,
				  size_t *lenp, loff_t *ppos);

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
