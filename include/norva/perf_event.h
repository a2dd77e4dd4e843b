/* SPDX-License-Identifier: GPL-2.0 */
/* Performance events: what the process code calls. */
#ifndef _NORVA_PERF_EVENT_H
#define _NORVA_PERF_EVENT_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* Disable or enable every event the current task owns: 0. */
int perf_event_task_disable(void);
int perf_event_task_enable(void);
__END_DECLS

#endif /* _NORVA_PERF_EVENT_H */
