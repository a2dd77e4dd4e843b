/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The vDSO's data page as user mode reads it and the kernel writes it:
 * the timekeeper's values under a sequence count. Shared by the library
 * (compiled as C, freestanding) and the kernel.
 */
#ifndef __ARM_KERNEL_VDSO_DATAPAGE_H
#define __ARM_KERNEL_VDSO_DATAPAGE_H

#ifndef __KERNEL__
typedef unsigned short u16;
typedef unsigned int u32;
typedef unsigned long long u64;
#endif

struct vdso_data {
	u32 seq_count;		/* odd while an update is in progress */
	u16 tk_is_cntvct;	/* the clock is the counter user mode reads */
	u16 cs_shift;
	u32 xtime_coarse_sec;
	u32 xtime_coarse_nsec;
	u32 wtm_clock_sec;	/* wall to monotonic */
	u32 wtm_clock_nsec;
	u32 xtime_clock_sec;	/* the counter snapshot: valid while tk_is_cntvct */
	u32 cs_mult;
	u64 cs_cycle_last __attribute__((aligned(8)));
	u64 cs_mask __attribute__((aligned(8)));
	u64 xtime_clock_snsec __attribute__((aligned(8)));
	u32 tz_minuteswest;
	u32 tz_dsttime;
};

#endif
