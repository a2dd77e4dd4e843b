// SPDX-License-Identifier: GPL-2.0
/*
 * The RTC class until it is built: no RTC device exists, so none can be set.
 */
#include <norva/errno.h>
#include <norva/rtc.h>

extern "C" {

__weak int rtc_set_ntp_time(struct timespec64, unsigned long *)
{
	return -ENODEV;
}

} /* extern "C" */
