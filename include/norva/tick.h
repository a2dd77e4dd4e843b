/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The tick: each CPU's timer interrupt from its tick device, the CPU that
 * advances jiffies and wall time, and the hooks for start-up, CPU hot-plug,
 * suspend and deep idle.
 */
#ifndef _NORVA_TICK_H
#define _NORVA_TICK_H

#include <norva/compiler.h>

enum tick_broadcast_mode {
	TICK_BROADCAST_OFF,
	TICK_BROADCAST_ON,
	TICK_BROADCAST_FORCE,
};

enum tick_broadcast_state {
	TICK_BROADCAST_EXIT,
	TICK_BROADCAST_ENTER,
};

__BEGIN_DECLS
/* Start-up, with interrupts off, before timekeeping_init. */
void tick_init(void);

/* CPU hot-plug: on the dying CPU (stop-machine step), then for the dead one. */
void tick_handover_do_timer(void);
void tick_cleanup_dead_cpu(int cpu);

/* System suspend and resume (timekeeping), with interrupts off. */
void tick_suspend(void);
void tick_resume(void);
void tick_suspend_local(void);
void tick_resume_local(void);

/* Suspend-to-idle entry and exit of one CPU. */
void tick_freeze(void);
void tick_unfreeze(void);

/* Idle drivers around deep idle states whose tick device stops. */
int tick_broadcast_oneshot_control(enum tick_broadcast_state state);
void tick_broadcast_control(enum tick_broadcast_mode mode);
__END_DECLS

static inline void tick_broadcast_enable(void) { tick_broadcast_control(TICK_BROADCAST_ON); }
static inline void tick_broadcast_disable(void) { tick_broadcast_control(TICK_BROADCAST_OFF); }
static inline void tick_broadcast_force(void) { tick_broadcast_control(TICK_BROADCAST_FORCE); }

#endif /* _NORVA_TICK_H */
