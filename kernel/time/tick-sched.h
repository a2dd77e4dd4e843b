/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The per-CPU state of the one-shot and tickless tick: the tick as an
 * hrtimer, whether and until when it is stopped, and the CPU's idle-time
 * accounting.
 */
#ifndef _KERNEL_TIME_TICK_SCHED_H
#define _KERNEL_TIME_TICK_SCHED_H

#include <norva/atomic.h>
#include <norva/hrtimer.h>
#include <norva/ktime.h>
#include <norva/percpu.h>

enum tick_nohz_mode {
	NOHZ_MODE_INACTIVE, /* the tick cannot stop */
	NOHZ_MODE_LOWRES,   /* tickless on a low-resolution one-shot tick */
	NOHZ_MODE_HIGHRES,  /* tickless with high-resolution timers */
};

struct tick_sched {
	struct hrtimer sched_timer;    /* the tick; low resolution: its expiry only */
	unsigned long check_clocks;    /* bit 0: re-examine one-shot mode at the next tick */
	enum tick_nohz_mode nohz_mode;
	unsigned int inidle : 1;
	unsigned int tick_stopped : 1;
	unsigned int idle_active : 1;
	unsigned int do_timer_last : 1;
	unsigned int got_idle_tick : 1;
	ktime_t last_tick;             /* the tick timer's expiry when it stopped */
	ktime_t next_tick;             /* what the stopped tick is programmed for; 0 unknown */
	unsigned long idle_jiffies;
	unsigned long idle_calls;
	unsigned long idle_sleeps;
	ktime_t idle_entrytime;
	ktime_t idle_waketime;
	ktime_t idle_exittime;
	ktime_t idle_sleeptime;
	ktime_t iowait_sleeptime;
	unsigned long last_jiffies;
	u64 timer_expires;             /* when the stopped tick should fire; 0 keep ticking */
	u64 timer_expires_base;        /* non-zero: timer_expires computed, not yet used */
	u64 next_timer;
	ktime_t idle_expires;
	atomic_t tick_dep_mask;
};

__BEGIN_DECLS
DECLARE_PER_CPU(struct tick_sched, tick_cpu_sched);
extern ktime_t last_jiffies_update;
extern bool tick_nohz_enabled;
extern unsigned long tick_nohz_active;
extern int sched_skew_tick;

struct tick_sched *tick_get_tick_sched(int cpu);
void tick_do_update_jiffies64(ktime_t now);
ktime_t tick_init_jiffy_update(void);
void tick_sched_do_timer(struct tick_sched *ts, ktime_t now);
void tick_sched_handle(struct tick_sched *ts, struct pt_regs *regs);
void tick_nohz_activate(struct tick_sched *ts, enum tick_nohz_mode mode);
void tick_nohz_handler(struct clock_event_device *dev);
__END_DECLS

#endif /* _KERNEL_TIME_TICK_SCHED_H */
