/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The timer wheel's per-CPU bases, shared by the wheel itself and by the
 * tick, tickless-idle and CPU hot-plug hooks that drive it.
 *
 * Each CPU has a standard and a deferrable base of 9 levels of 64 buckets.
 * Level L has a granularity of 8^L jiffies and holds the timers whose
 * distance from the base clock falls in its range; timers never cascade.
 */
#ifndef _KERNEL_TIME_TIMER_WHEEL_H
#define _KERNEL_TIME_TIMER_WHEEL_H

#include <norva/cpumask.h>
#include <norva/jump_label.h>
#include <norva/percpu.h>
#include <norva/spinlock.h>
#include <norva/timer.h>

#define LVL_CLK_SHIFT	3
#define LVL_CLK_DIV	(1UL << LVL_CLK_SHIFT)
#define LVL_CLK_MASK	(LVL_CLK_DIV - 1)
#define LVL_SHIFT(n)	((n) * LVL_CLK_SHIFT)
#define LVL_GRAN(n)	(1UL << LVL_SHIFT(n))
#define LVL_BITS	6
#define LVL_SIZE	(1UL << LVL_BITS)
#define LVL_MASK	(LVL_SIZE - 1)
#define LVL_OFFS(n)	((n) * LVL_SIZE)
/* The first distance that no longer fits level n - 1. */
#define LVL_START(n)	((LVL_SIZE - 1) << (((n) - 1) * LVL_CLK_SHIFT))
#define LVL_DEPTH	9
#define WHEEL_SIZE	(LVL_SIZE * LVL_DEPTH)
/* The wheel's capacity: farther expiries are cut to this distance. */
#define WHEEL_TIMEOUT_CUTOFF	(LVL_START(LVL_DEPTH))
#define WHEEL_TIMEOUT_MAX	(WHEEL_TIMEOUT_CUTOFF - LVL_GRAN(LVL_DEPTH - 1))
/* What the next-expiry search answers when nothing is pending. */
#define NEXT_TIMER_MAX_DELTA	((1UL << 30) - 1)

#define BASE_STD	0
#define BASE_DEF	1
#define NR_BASES	2

struct timer_base {
	raw_spinlock_t lock;
	struct timer_list *running_timer __guarded_by(lock);
	unsigned long clk __guarded_by(lock);
	unsigned long next_expiry __guarded_by(lock);
	unsigned int cpu;
	bool is_idle;
	bool must_forward_clk;
	unsigned long pending_map[WHEEL_SIZE / BITS_PER_LONG];
	struct hlist_head vectors[WHEEL_SIZE];
} __aligned(64);

__BEGIN_DECLS
/* Index 0 the standard base, 1 the deferrable base, of each CPU. */
DECLARE_PER_CPU(struct timer_base[NR_BASES], timer_bases);
/* On once idle CPUs may stop their tick: queueing may kick an idle CPU. */
DECLARE_STATIC_KEY_FALSE(timers_nohz_active);
/* On with it and the sysctl: unpinned timers go to a busy CPU rather than an idle one. */
DECLARE_STATIC_KEY_FALSE(timers_migration_enabled);

unsigned long __next_timer_interrupt(struct timer_base *base) __requires(base->lock);
/* Tells the analysis that base came back locked from lock_timer_base. */
static inline void timer_base_lock_held(struct timer_base *base) __assert_cap(base->lock) {}
struct softirq_action;
void run_timer_softirq(struct softirq_action *h);
void init_timers(void);
void timers_update_migration(void);

/* The scheduler's answers for placing timers while CPUs idle tickless. */
int get_nohz_timer_target(void);
void wake_up_nohz_cpu(int cpu);
__END_DECLS

#endif /* _KERNEL_TIME_TIMER_WHEEL_H */
