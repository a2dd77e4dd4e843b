/* SPDX-License-Identifier: GPL-2.0 */
/*
 * PID namespaces, as far as PID allocation needs them. Only the initial
 * namespace exists; creating others is the namespace code's.
 */
#ifndef _NORVA_PID_NAMESPACE_H
#define _NORVA_PID_NAMESPACE_H

#include <norva/idr.h>
#include <norva/kref.h>
#include <norva/pid.h>

/* Bit of pid_allocated: the namespace still accepts new PIDs. */
#define PIDNS_ADDING (1U << 31)

struct pid_namespace {
	struct kref kref;
	struct idr idr;          /* number -> pid; guarded by pidmap_lock */
	unsigned int pid_allocated;
	struct task_struct *child_reaper;
	unsigned int level;
	struct pid_namespace *parent;
};

__BEGIN_DECLS
extern struct pid_namespace init_pid_ns;
__END_DECLS

static inline bool is_child_reaper(struct pid *pid)
{
	return pid->numbers[pid->level].nr == 1;
}

#endif
