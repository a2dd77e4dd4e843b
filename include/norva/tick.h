/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The tick: each CPU's timer interrupt from its tick device, the CPU that
 * advances jiffies and wall time, and the hooks for start-up, CPU hot-plug,
 * suspend and deep idle.
 */
#ifndef _NORVA_TICK_H
#define _NORVA_TICK_H

#include <norva/compiler.h>
#include <norva/ktime.h>
#include <norva/types.h>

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

/* The idle loop: tickless idle and its accounting. */
void tick_nohz_idle_enter(void);
void tick_nohz_idle_stop_tick(void);
void tick_nohz_idle_retain_tick(void);
void tick_nohz_idle_restart_tick(void);
void tick_nohz_idle_exit(void);
int tick_nohz_idle_got_tick(void);
ktime_t tick_nohz_get_sleep_length(ktime_t *delta_next);
unsigned long tick_nohz_get_idle_calls(void);
unsigned long tick_nohz_get_idle_calls_cpu(int cpu);

/* Interrupt entry and exit on an idle CPU. */
void tick_irq_enter(void);
void tick_nohz_irq_exit(void);

/* Whether the tick of this CPU, or of cpu, is stopped. */
int tick_nohz_tick_stopped(void);
int tick_nohz_tick_stopped_cpu(int cpu);

/* Total idle and I/O-wait time in us; all ones until a CPU went tickless. */
u64 get_cpu_idle_time_us(int cpu, u64 *last_update_time);
u64 get_cpu_iowait_time_us(int cpu, u64 *last_update_time);

/* The one-shot tick, for the high-resolution timers. */
int tick_program_event(ktime_t expires, int force);
int tick_check_oneshot_change(int allow_nohz);
int tick_init_highres(void);
void tick_setup_sched_timer(void);
void tick_cancel_sched_timer(int cpu);
__END_DECLS

static inline void tick_broadcast_enable(void) { tick_broadcast_control(TICK_BROADCAST_ON); }
static inline void tick_broadcast_disable(void) { tick_broadcast_control(TICK_BROADCAST_OFF); }
static inline void tick_broadcast_force(void) { tick_broadcast_control(TICK_BROADCAST_FORCE); }

#endif /* _NORVA_TICK_H */
