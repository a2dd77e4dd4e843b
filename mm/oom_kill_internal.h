/* SPDX-License-Identifier: GPL-2.0 */
/* The OOM killer's report and panic check, shared by mm/oom_kill*.cpp. */
#ifndef _MM_OOM_KILL_INTERNAL_H
#define _MM_OOM_KILL_INTERNAL_H

#include <norva/oom.h>

__BEGIN_DECLS
/* The report of an OOM: who asked, the memory summary and the task table; p is the victim or none. */
void dump_header(struct oom_control *oc, struct task_struct *p);
/* Panics as vm.panic_on_oom says for this constraint (never for the system-request key). */
void check_panic_on_oom(struct oom_control *oc, enum oom_constraint constraint);
__END_DECLS

#endif /* _MM_OOM_KILL_INTERNAL_H */
