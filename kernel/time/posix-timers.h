/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The POSIX clocks: each clock ID names an operation table. The fixed IDs
 * index a table; negative IDs pack a CPU clock (kind, thread flag, PID) or
 * a file-descriptor clock.
 */
#ifndef _KERNEL_TIME_POSIX_TIMERS_H
#define _KERNEL_TIME_POSIX_TIMERS_H

#include <norva/compiler.h>
#include <norva/time64.h>
#include <norva/types.h>

struct timex;

/* A clock's operations; a missing one is NULL. Timers come with their own slots. */
struct k_clock {
	int (*clock_getres)(const clockid_t which_clock, struct timespec64 *tp);
	int (*clock_set)(const clockid_t which_clock, const struct timespec64 *tp);
	int (*clock_get)(const clockid_t which_clock, struct timespec64 *tp);
	int (*clock_adj)(const clockid_t which_clock, struct timex *tx);
	int (*nsleep)(const clockid_t which_clock, int flags, const struct timespec64 *rqtp);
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
extern const struct k_clock clock_process;
extern const struct k_clock clock_thread;
extern const struct k_clock alarm_clock;

/* The operations of a clock ID, or NULL for an ID that names no clock. */
const struct k_clock *clockid_to_kclock(const clockid_t id);
__END_DECLS

#endif /* _KERNEL_TIME_POSIX_TIMERS_H */
