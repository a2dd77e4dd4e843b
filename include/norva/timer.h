/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Low-resolution timers: a callback run in the TIMER softirq of the CPU
 * that holds the timer, once jiffies has passed its expiry. Arming,
 * modifying and cancelling are constant-time; far-away timers keep a
 * coarse granularity and may fire up to one granule late, never early.
 */
#ifndef _NORVA_TIMER_H
#define _NORVA_TIMER_H

#include <norva/compiler.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/types.h>

struct timer_list {
	struct hlist_node entry;	/* pending while entry.pprev is set */
	unsigned long expires;		/* in jiffies */
	void (*function)(struct timer_list *timer);
	u32 flags;
};

/* The bits of timer_list.flags. */
#define TIMER_CPUMASK		0x0003FFFF	/* CPU whose base holds the timer */
#define TIMER_MIGRATING		0x00040000	/* moving between bases */
#define TIMER_BASEMASK		(TIMER_CPUMASK | TIMER_MIGRATING)
#define TIMER_DEFERRABLE	0x00080000	/* an idle CPU is not woken for it */
#define TIMER_PINNED		0x00100000	/* stays on the CPU that arms it */
#define TIMER_IRQSAFE		0x00200000	/* callback runs with interrupts off */
#define TIMER_ARRAYSHIFT	22
#define TIMER_ARRAYMASK		0xFFC00000	/* bucket it was last queued in */

struct lock_class_key;
struct ctl_table;

__BEGIN_DECLS
void init_timer_key(struct timer_list *timer, void (*func)(struct timer_list *),
		    unsigned int flags, const char *name, struct lock_class_key *key);
int mod_timer(struct timer_list *timer, unsigned long expires);
int mod_timer_pending(struct timer_list *timer, unsigned long expires);
int timer_reduce(struct timer_list *timer, unsigned long expires);
void add_timer(struct timer_list *timer);
void add_timer_on(struct timer_list *timer, int cpu);
int del_timer(struct timer_list *timer);
int try_to_del_timer_sync(struct timer_list *timer);
int del_timer_sync(struct timer_list *timer);

/*
 * Whole-second expiries for timers that need no precision, skewed by 3
 * jiffies per CPU so that the CPUs' timers do not all fire together.
 */
unsigned long __round_jiffies(unsigned long j, int cpu);
unsigned long __round_jiffies_relative(unsigned long j, int cpu);
unsigned long round_jiffies(unsigned long j);
unsigned long round_jiffies_relative(unsigned long j);
unsigned long __round_jiffies_up(unsigned long j, int cpu);
unsigned long __round_jiffies_up_relative(unsigned long j, int cpu);
unsigned long round_jiffies_up(unsigned long j);
unsigned long round_jiffies_up_relative(unsigned long j);

/* The tick's hooks: per-tick work, and the next event for tickless idle. */
void update_process_times(int user_tick);
void run_local_timers(void);
void init_timers(void);
/* Test option "timer_check=": checks the tick and the wheel at boot. */
void timer_check_run(void);
u64 get_next_timer_interrupt(unsigned long basej, u64 basem);
void timer_clear_idle(void);
void timers_update_nohz(void);

/* /proc/sys/kernel/timer_migration: an int 0..1 at sysctl_timer_migration. */
extern int sysctl_timer_migration;
int timer_migration_handler(struct ctl_table *table, int write, void __user *buffer,
			    size_t *lenp, loff_t *ppos);
/* CPU hotplug steps of the timer wheel: a base made ready, a dead CPU's timers taken over. */
int timers_prepare_cpu(unsigned int cpu);
int timers_dead_cpu(unsigned int cpu);
__END_DECLS

#define timer_setup(timer, callback, flags) \
	init_timer_key((timer), (callback), (flags), #timer, NULL)

/* A timer defined statically: not pending, on CPU 0's base until armed. */
#define DEFINE_TIMER(_name, _function) \
	struct timer_list _name = {.entry = {}, .expires = 0, .function = (_function), .flags = 0}

/* The owner's structure from its embedded timer. */
#define from_timer(var, callback_timer, timer_fieldname) \
	container_of(callback_timer, __typeof__(*var), timer_fieldname)

/* Read without a lock: the answer may be stale by the time it is used. */
static inline bool timer_pending(const struct timer_list *timer)
{
	return READ_ONCE(timer->entry.pprev) != NULL;
}

#endif /* _NORVA_TIMER_H */
