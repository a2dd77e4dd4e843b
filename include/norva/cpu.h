/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The idle loop every CPU ends its start-up in (kernel/sched/idle.cpp), and
 * the architecture's hooks around its low-power wait.
 */
#ifndef _NORVA_CPU_H
#define _NORVA_CPU_H

#include <norva/compiler.h>

__BEGIN_DECLS
void __noreturn cpu_startup_entry(int state);

void arch_cpu_idle(void);
void arch_cpu_idle_prepare(void);
void arch_cpu_idle_enter(void);
void arch_cpu_idle_exit(void);
/* Forbids taking CPUs on- or offline from now on (the reboot path). */
void cpu_hotplug_disable(void);
__END_DECLS

#endif
