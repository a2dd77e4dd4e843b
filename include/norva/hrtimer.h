/* SPDX-License-Identifier: GPL-2.0 */
/*
 * High-resolution timers: a callback at an absolute time of the monotonic,
 * real, boot or TAI clock, with nanosecond resolution. Each CPU keeps its
 * pending timers in eight time-ordered queues, one per clock and expiry
 * context (hard interrupt or the HRTIMER softirq). A timer has a soft
 * expiry (the earliest time its callback may run) and a hard one (the
 * latest); the queues are ordered by the hard one.
 */
#ifndef _NORVA_HRTIMER_H
#define _NORVA_HRTIMER_H

#include <norva/compiler.h>
#include <norva/jiffies.h>
#include <norva/time64.h>
#include <norva/ktime.h>
#include <norva/percpu.h>
#include <norva/seqlock.h>
#include <norva/spinlock.h>
#include <norva/timerqueue.h>
#include <norva/types.h>

struct clock_event_device;
struct hrtimer_clock_base;
struct hrtimer_cpu_base;
struct task_struct;

enum hrtimer_mode {
	HRTIMER_MODE_ABS = 0x00,
	HRTIMER_MODE_REL = 0x01,
	HRTIMER_MODE_PINNED = 0x02,
	HRTIMER_MODE_SOFT = 0x04,

	HRTIMER_MODE_ABS_PINNED = HRTIMER_MODE_ABS | HRTIMER_MODE_PINNED,
	HRTIMER_MODE_REL_PINNED = HRTIMER_MODE_REL | HRTIMER_MODE_PINNED,
	HRTIMER_MODE_ABS_SOFT = HRTIMER_MODE_ABS | HRTIMER_MODE_SOFT,
	HRTIMER_MODE_REL_SOFT = HRTIMER_MODE_REL | HRTIMER_MODE_SOFT,
	HRTIMER_MODE_ABS_PINNED_SOFT = HRTIMER_MODE_ABS_PINNED | HRTIMER_MODE_SOFT,
	HRTIMER_MODE_REL_PINNED_SOFT = HRTIMER_MODE_REL_PINNED | HRTIMER_MODE_SOFT,
};

enum hrtimer_restart {
	HRTIMER_NORESTART = 0, /* the timer is done */
	HRTIMER_RESTART = 1,   /* the callback moved the expiry on: queue it again */
};

#define HRTIMER_STATUS_INACTIVE 0x00
#define HRTIMER_STATUS_QUEUED 0x01

/* Embedded in its user's structure, which keeps it alive until it is cancelled. */
struct hrtimer {
	struct timerqueue_node node; /* node.expires: the hard expiry */
	ktime_t _softexpires;
	enum hrtimer_restart (*function)(struct hrtimer *);
	struct hrtimer_clock_base *base;
	u8 state;
	u8 is_rel;
	u8 is_soft;
};

/* A task asleep until its timer fires; task is NULL once it has. */
struct hrtimer_sleeper {
	struct hrtimer timer;
	struct task_struct *task;
};

enum hrtimer_base_type {
	HRTIMER_BASE_MONOTONIC,
	HRTIMER_BASE_REALTIME,
	HRTIMER_BASE_BOOTTIME,
	HRTIMER_BASE_TAI,
	HRTIMER_BASE_MONOTONIC_SOFT,
	HRTIMER_BASE_REALTIME_SOFT,
	HRTIMER_BASE_BOOTTIME_SOFT,
	HRTIMER_BASE_TAI_SOFT,
	HRTIMER_MAX_CLOCK_BASES,
};

#define HRTIMER_ACTIVE_HARD ((1U << (HRTIMER_MAX_CLOCK_BASES / 2)) - 1)
#define HRTIMER_ACTIVE_SOFT (HRTIMER_ACTIVE_HARD << (HRTIMER_MAX_CLOCK_BASES / 2))
#define HRTIMER_ACTIVE_ALL (HRTIMER_ACTIVE_SOFT | HRTIMER_ACTIVE_HARD)

/* One clock of one CPU, hard or soft. */
struct hrtimer_clock_base {
	struct hrtimer_cpu_base *cpu_base;
	unsigned int index;
	clockid_t clockid;
	seqcount_t seq;            /* bumped around a running callback */
	struct hrtimer *running;   /* the timer whose callback runs, or NULL */
	struct timerqueue_head active;
	ktime_t (*get_time)(void);
	ktime_t offset;            /* this clock minus the monotonic one */
} __aligned(8);

/* The per-CPU state, the per-CPU variable hrtimer_bases. */
struct hrtimer_cpu_base {
	raw_spinlock_t lock;       /* guards the queues and every field below */
	unsigned int cpu;
	unsigned int active_bases; /* bit i: base i has queued timers */
	unsigned int clock_was_set_seq;
	unsigned int hres_active : 1, in_hrtirq : 1, hang_detected : 1, softirq_activated : 1;
	unsigned int nr_events;
	unsigned short nr_retries;
	unsigned short nr_hangs;
	unsigned int max_hang_time;
	ktime_t expires_next;      /* monotonic: what the tick device is programmed for */
	struct hrtimer *next_timer;
	ktime_t softirq_expires_next;
	struct hrtimer *softirq_next_timer;
	struct hrtimer_clock_base clock_base[HRTIMER_MAX_CLOCK_BASES];
};

/* The resolution before and after a CPU switched to high resolution. */
#define LOW_RES_NSEC (NSEC_PER_SEC / HZ)
#define HIGH_RES_NSEC 1

__BEGIN_DECLS
DECLARE_PER_CPU(struct hrtimer_cpu_base, hrtimer_bases);
extern unsigned int hrtimer_resolution;
/* "highres=": high-resolution mode is allowed. */
extern bool hrtimer_hres_enabled;

void hrtimer_init(struct hrtimer *timer, clockid_t clock_id, enum hrtimer_mode mode);
void hrtimer_start_range_ns(struct hrtimer *timer, ktime_t tim, u64 range_ns,
			    const enum hrtimer_mode mode);
/* 0: neither queued nor running; 1: dequeued; -1: its callback runs now. */
int hrtimer_try_to_cancel(struct hrtimer *timer);
/* Dequeues and waits for a running callback; not from the callback itself. */
int hrtimer_cancel(struct hrtimer *timer);
/* Moves the expiry of an unqueued timer past now by whole intervals; returns how many. */
u64 hrtimer_forward(struct hrtimer *timer, ktime_t now, ktime_t interval);
bool hrtimer_active(const struct hrtimer *timer);
ktime_t __hrtimer_get_remaining(const struct hrtimer *timer, bool adjust);
u64 hrtimer_get_next_event(void);
u64 hrtimer_next_event_without(const struct hrtimer *exclude);

void hrtimer_interrupt(struct clock_event_device *dev);
void hrtimer_run_queues(void);
void clock_was_set(void);
void clock_was_set_delayed(void);
void hrtimers_resume(void);
int hrtimers_prepare_cpu(unsigned int cpu);
int hrtimers_dead_cpu(unsigned int cpu);
void hrtimers_init(void);

/* The sum, saturated at KTIME_MAX (KTIME_MIN) when it overflows. */
ktime_t ktime_add_safe(const ktime_t lhs, const ktime_t rhs);
/* Signed division by a positive divisor of any size. */
s64 __ktime_divns(const ktime_t kt, s64 div);

/* Sleeping on an hrtimer. */
void hrtimer_init_sleeper(struct hrtimer_sleeper *sl, struct task_struct *task);
/* The caller set its task state; 0 when the time elapsed, -EINTR when woken earlier. */
int schedule_hrtimeout_range_clock(ktime_t *expires, u64 delta, const enum hrtimer_mode mode,
				   int clock_id);
int schedule_hrtimeout_range(ktime_t *expires, u64 delta, const enum hrtimer_mode mode);
int schedule_hrtimeout(ktime_t *expires, const enum hrtimer_mode mode);
struct timespec64;
struct restart_block;
long hrtimer_nanosleep(const struct timespec64 *rqtp, const enum hrtimer_mode mode,
		       const clockid_t clockid);
int nanosleep_copyout(struct restart_block *restart, struct timespec64 *ts);
/* A sleep cut short with rem left: 0 once due, else the remainder copied out for the restart. */
int nanosleep_interrupted(ktime_t rem);
__END_DECLS

static inline void hrtimer_set_expires(struct hrtimer *timer, ktime_t time)
{
	timer->node.expires = time;
	timer->_softexpires = time;
}

static inline void hrtimer_set_expires_range_ns(struct hrtimer *timer, ktime_t time, u64 delta)
{
	timer->_softexpires = time;
	timer->node.expires = ktime_add_safe(time, (ktime_t)delta);
}

static inline void hrtimer_add_expires_ns(struct hrtimer *timer, u64 ns)
{
	timer->node.expires += (ktime_t)ns;
	timer->_softexpires += (ktime_t)ns;
}

static inline ktime_t hrtimer_get_expires(const struct hrtimer *timer) { return timer->node.expires; }
static inline ktime_t hrtimer_get_softexpires(const struct hrtimer *timer) { return timer->_softexpires; }
static inline s64 hrtimer_get_expires_ns(const struct hrtimer *timer) { return timer->node.expires; }

static inline ktime_t hrtimer_expires_remaining(const struct hrtimer *timer)
{
	return timer->node.expires - timer->base->get_time();
}

static inline ktime_t hrtimer_get_remaining(const struct hrtimer *timer)
{
	return __hrtimer_get_remaining(timer, false);
}

static inline bool hrtimer_is_queued(const struct hrtimer *timer)
{
	return READ_ONCE(timer->state) & HRTIMER_STATUS_QUEUED;
}

/* Whether the callback of timer is running right now. */
static inline bool hrtimer_callback_running(const struct hrtimer *timer)
{
	return timer->base->running == timer;
}

static inline void hrtimer_start(struct hrtimer *timer, ktime_t tim, const enum hrtimer_mode mode)
{
	hrtimer_start_range_ns(timer, tim, 0, mode);
}

/* Starts the timer at the expiries it holds. */
static inline void hrtimer_start_expires(struct hrtimer *timer, enum hrtimer_mode mode)
{
	ktime_t soft = timer->_softexpires, hard = timer->node.expires;

	hrtimer_start_range_ns(timer, soft, (u64)(hard - soft), mode);
}

static inline void hrtimer_restart(struct hrtimer *timer)
{
	hrtimer_start_expires(timer, HRTIMER_MODE_ABS);
}

/* Forwards past the timer's clock's current time. */
static inline u64 hrtimer_forward_now(struct hrtimer *timer, ktime_t interval)
{
	return hrtimer_forward(timer, timer->base->get_time(), interval);
}

/* Whether the CPU base of the timer runs in high-resolution mode. */
static inline int hrtimer_is_hres_active(const struct hrtimer *timer)
{
	return timer->base->cpu_base->hres_active;
}

static inline ktime_t hrtimer_cb_get_time(const struct hrtimer *timer)
{
	return timer->base->get_time();
}

#endif /* _NORVA_HRTIMER_H */
