/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The scheduler's debug reports: the per-task file of proc, the dump to
 * the kernel log, and the split form of nanosecond times (milliseconds,
 * then six digits) they print in.
 */
#ifndef _NORVA_SCHED_DEBUG_H
#define _NORVA_SCHED_DEBUG_H

#include <norva/types.h>

struct task_struct;
struct pid_namespace;
struct seq_file;

__BEGIN_DECLS
/* Writes p's report to m, with p's ID as seen in ns. */
void proc_sched_show_task(struct task_struct *p, struct pid_namespace *ns, struct seq_file *m);
/* Zeroes p's statistics. */
void proc_sched_set_task(struct task_struct *p);
/* The header and every online CPU's section, to the kernel log. */
void sysrq_sched_debug_show(void);
long long nsec_high(unsigned long long nsec);
long nsec_low(unsigned long long nsec);
/* The debugfs flag "sched_debug": domain building reports what it built. */
extern bool sched_debug_enabled;
__END_DECLS

#endif
