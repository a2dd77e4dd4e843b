/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/* The process times of times(2), in clock ticks of 1/100 second: 16 bytes. */
#ifndef _UAPI_NORVA_TIMES_H
#define _UAPI_NORVA_TIMES_H

struct tms {
	long tms_utime;  /* the group's user time */
	long tms_stime;  /* the group's system time */
	long tms_cutime; /* the reaped children's user time */
	long tms_cstime; /* the reaped children's system time */
};
static_assert(sizeof(struct tms) == 16);

#endif /* _UAPI_NORVA_TIMES_H */
