/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The POSIX clocks: each clock ID names an operation table. The fixed IDs
 * index a table; negative IDs pack a CPU clock (kind, thread flag, PID) or
 * a file-descriptor clock.
 */
#ifndef _KERNEL_TIME_POSIX_TIMERS_H
#define _KERNEL_TIME_POSIX_TIMERS_H

#include <norva/alarmtimer.h>
#include <norva/compiler.h>
#include <norva/hrtimer.h>
#include <norva/list.h>
#include <norva/rcupdate.h>
#include <norva/signal.h>
#include <norva/spinlock.h>
#include <norva/time64.h>
#include <norva/types.h>

struct timex;
struct k_itimer;
struct pid;
struct signal_struct;
struct task_struct;

/* A clock's operations; a missing one is NULL. */
struct k_clock {
	int (*clock_getres)(const clockid_t which_clock, struct timespec64 *tp);
	int (*clock_set)(const clockid_t which_clock, const struct timespec64 *tp);
	int (*clock_get)(const clockid_t which_clock, struct timespec64 *tp);
	int (*clock_adj)(const clockid_t which_clock, struct timex *tx);
	int (*timer_create)(struct k_itimer *timer);
	int (*nsleep)(const clockid_t which_clock, int flags, const struct timespec64 *rqtp);
	/* 1: retry (the expiry is running). */
	int (*timer_set)(struct k_itimer *timr, int flags, struct itimerspec64 *new_setting,
			 struct itimerspec64 *old_setting);
	int (*timer_del)(struct k_itimer *timr);
	void (*timer_get)(struct k_itimer *timr, struct itimerspec64 *cur_setting);
	void (*timer_rearm)(struct k_itimer *timr);
	s64 (*timer_forward)(struct k_itimer *timr, ktime_t now);
	ktime_t (*timer_remaining)(struct k_itimer *timr, ktime_t now);
	/* Negative: the expiry callback is running. */
	int (*timer_try_to_cancel)(struct k_itimer *timr);
	void (*timer_arm)(struct k_itimer *timr, ktime_t expires, bool absolute, bool sigev_none);
};

/* A CPU timer: on one of its task's or process's sorted lists while armed. */
struct cpu_timer_list {
	struct list_head entry;
	u64 expires; /* absolute on the sampled clock; 0: disarmed */
	u64 incr;
	struct task_struct *task; /* counted reference, creation to deletion */
	int firing;               /* 1 on a firing list, -1 when a settime voided the firing */
};

/* One POSIX timer of a process. */
struct k_itimer {
	struct list_head list;    /* in signal->posix_timers */
	struct hlist_node t_hash;
	spinlock_t it_lock;       /* taken with interrupts saved */
	const struct k_clock *kclock;
	clockid_t it_clock;
	timer_t it_id;
	int it_active;
	s64 it_overrun;
	s64 it_overrun_last;
	int it_requeue_pending;   /* bit 0: a signal is queued and the timer waits to be re-armed */
	int it_sigev_notify;
	ktime_t it_interval;
	struct signal_struct *it_signal;
	union {
		struct pid *it_pid;
		struct task_struct *it_process;
	};
	struct sigqueue *sigq;
	union {
		struct {
			struct hrtimer timer;
		} real;
		struct cpu_timer_list cpu;
		struct {
			struct alarm alarmtimer;
		} alarm;
		struct callback_head rcu;
	} it;
};

/* Negative clock IDs: bits 0-1 the kind, bit 2 the thread flag, bits 3-31 ~PID or ~fd. */
#define CPUCLOCK_PROF 0
#define CPUCLOCK_VIRT 1
#define CPUCLOCK_SCHED 2
#define CPUCLOCK_MAX 3
#define CLOCKFD CPUCLOCK_MAX
#define CLOCKFD_MASK (CPUCLOCK_PERTHREAD_MASK | CPUCLOCK_CLOCK_MASK)
#define CPUCLOCK_CLOCK_MASK 3
#define CPUCLOCK_PERTHREAD_MASK 4

static inline int CPUCLOCK_PID(clockid_t clock) { return ~(clock >> 3); }
static inline bool CPUCLOCK_PERTHREAD(clockid_t clock) { return clock & CPUCLOCK_PERTHREAD_MASK; }
static inline int CPUCLOCK_WHICH(clockid_t clock) { return clock & CPUCLOCK_CLOCK_MASK; }
static inline clockid_t MAKE_PROCESS_CPUCLOCK(int pid, int clock) { return (clockid_t)((~pid) << 3) | clock; }
static inline clockid_t MAKE_THREAD_CPUCLOCK(int tid, int clock)
{
	return MAKE_PROCESS_CPUCLOCK(tid, clock) | CPUCLOCK_PERTHREAD_MASK;
}

__BEGIN_DECLS
extern const struct k_clock clock_posix_cpu;
extern const struct k_clock clock_posix_dynamic;
extern const struct k_clock clock_process;
extern const struct k_clock clock_thread;
extern const struct k_clock alarm_clock;

/* The operations of a clock ID, or NULL for an ID that names no clock. */
const struct k_clock *clockid_to_kclock(const clockid_t id);
/* Queues the timer's signal with the private value; true when its target ignores it. */
int posix_timer_event(struct k_itimer *timr, int si_private);
int common_timer_set(struct k_itimer *timr, int flags, struct itimerspec64 *new_setting,
		     struct itimerspec64 *old_setting);
void common_timer_get(struct k_itimer *timr, struct itimerspec64 *cur_setting);
int common_timer_del(struct k_itimer *timer);
/* The overrun as the 32-bit count user space sees, capped. */
int timer_overrun_to_int(struct k_itimer *timr, int baseval);
__END_DECLS

#endif /* _KERNEL_TIME_POSIX_TIMERS_H */
