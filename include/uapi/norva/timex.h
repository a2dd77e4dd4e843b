/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/*
 * The clock-adjustment interface: the request and answer record of
 * adjtimex and clock_adjtime, its mode bits, status bits and clock states.
 */
#ifndef _UAPI_NORVA_TIMEX_H
#define _UAPI_NORVA_TIMEX_H

#include <uapi/norva/time.h>

struct timex {
	unsigned int modes;	/* ADJ_* bits: what to change */
	long offset;		/* phase offset (us, or ns with STA_NANO) */
	long freq;		/* frequency offset, ppm scaled by 2^16 */
	long maxerror;		/* maximum error (us) */
	long esterror;		/* estimated error (us) */
	int status;		/* STA_* bits */
	long constant;		/* PLL time constant; the TAI offset with ADJ_TAI */
	long precision;		/* clock precision (us), read-only */
	long tolerance;		/* largest frequency error, ppm scaled by 2^16, read-only */
	struct timeval time;	/* current time (tv_usec holds ns with STA_NANO) */
	long tick;		/* us between clock ticks of the 100 Hz user clock */
	long ppsfreq;		/* the PPS fields are always 0 */
	long jitter;
	int shift;
	long stabil;
	long jitcnt;
	long calcnt;
	long errcnt;
	long stbcnt;
	int tai;		/* TAI offset (s), read-only */
	int reserved[11];
};

/* Mode bits of timex.modes. */
#define ADJ_OFFSET		0x0001
#define ADJ_FREQUENCY		0x0002
#define ADJ_MAXERROR		0x0004
#define ADJ_ESTERROR		0x0008
#define ADJ_STATUS		0x0010
#define ADJ_TIMECONST		0x0020
#define ADJ_TAI			0x0080
#define ADJ_SETOFFSET		0x0100
#define ADJ_MICRO		0x1000
#define ADJ_NANO		0x2000
#define ADJ_TICK		0x4000
#define ADJ_ADJTIME		0x8000
#define ADJ_OFFSET_SINGLESHOT	0x8001	/* old-style adjtime */
#define ADJ_OFFSET_SS_READ	0xa001	/* old-style adjtime, read only */

/* Status bits of timex.status. */
#define STA_PLL		0x0001	/* PLL updates enabled */
#define STA_PPSFREQ	0x0002	/* PPS frequency discipline */
#define STA_PPSTIME	0x0004	/* PPS time discipline */
#define STA_FLL		0x0008	/* FLL mode selected */
#define STA_INS		0x0010	/* insert a leap second */
#define STA_DEL		0x0020	/* delete a leap second */
#define STA_UNSYNC	0x0040	/* clock unsynchronised */
#define STA_FREQHOLD	0x0080	/* frequency hold */
#define STA_PPSSIGNAL	0x0100	/* PPS signal present */
#define STA_PPSJITTER	0x0200	/* PPS jitter exceeded */
#define STA_PPSWANDER	0x0400	/* PPS wander exceeded */
#define STA_PPSERROR	0x0800	/* PPS calibration error */
#define STA_CLOCKERR	0x1000	/* clock hardware fault */
#define STA_NANO	0x2000	/* nanosecond resolution */
#define STA_MODE	0x4000	/* FLL in use */
#define STA_CLK		0x8000	/* clock source B */

/* The bits a request cannot change. */
#define STA_RONLY	0xff00

/* Clock states: adjtimex's result. */
#define TIME_OK		0	/* no leap second pending */
#define TIME_INS	1	/* insert a leap second at the end of the day */
#define TIME_DEL	2	/* delete a leap second at the end of the day */
#define TIME_OOP	3	/* leap second in progress */
#define TIME_WAIT	4	/* leap second has occurred */
#define TIME_ERROR	5	/* clock not synchronised */

#ifdef __cplusplus
static_assert(sizeof(struct timex) == 128, "the adjtimex record is 128 bytes");
static_assert(__builtin_offsetof(struct timex, time) == 36);
static_assert(__builtin_offsetof(struct timex, tai) == 80);
#endif

#endif
