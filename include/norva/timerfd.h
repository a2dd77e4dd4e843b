/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Timers behind descriptors ("[timerfd]"): reads return the number of
 * expirations since the last read. A timer armed against real time with an
 * absolute expiry may ask to be cancelled when the real-time clock is set;
 * timekeeping reports that through timerfd_clock_was_set.
 */
#ifndef _NORVA_TIMERFD_H
#define _NORVA_TIMERFD_H

#include <norva/compiler.h>
#include <norva/types.h>

#define TFD_TIMER_ABSTIME 0x1
#define TFD_TIMER_CANCEL_ON_SET 0x2
#define TFD_CLOEXEC 0x80000
#define TFD_NONBLOCK 0x800
#define TFD_SHARED_FCNTL_FLAGS (TFD_CLOEXEC | TFD_NONBLOCK)
#define TFD_CREATE_FLAGS TFD_SHARED_FCNTL_FLAGS
#define TFD_SETTIME_FLAGS (TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET)
/* Sets the expiration count: write, type 'T', number 0, a 64-bit argument. */
#define TFD_IOC_SET_TICKS 0x40085400U

struct itimerspec;

__BEGIN_DECLS
/*
 * The real-time clock was set: cancel-on-set timers become readable and
 * report -ECANCELED.
 */
void timerfd_clock_was_set(void);

long sys_timerfd_create(int clockid, int flags);
long sys_timerfd_settime(int ufd, int flags, const struct itimerspec __user *utmr,
			 struct itimerspec __user *otmr);
long sys_timerfd_gettime(int ufd, struct itimerspec __user *otmr);
__END_DECLS

#endif /* _NORVA_TIMERFD_H */
