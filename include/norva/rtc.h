/* SPDX-License-Identifier: GPL-2.0 */
/* The real-time clock class as the time code uses it. */
#ifndef _NORVA_RTC_H
#define _NORVA_RTC_H

#include <norva/compiler.h>
#include <norva/time64.h>

__BEGIN_DECLS
/*
 * Writes the second that begins at now into "rtc0" when now lies within
 * 20 ms of the nanosecond the RTC wants to be set at, stored in
 * *target_nsec: 0 or the RTC's error; -EPROTO when now is too far from it;
 * -ENODEV without an RTC that can be set.
 */
int rtc_set_ntp_time(struct timespec64 now, unsigned long *target_nsec);
__END_DECLS

#endif
