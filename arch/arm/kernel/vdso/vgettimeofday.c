// SPDX-License-Identifier: GPL-2.0
/*
 * The vDSO's time functions, run in user mode: clock_gettime and
 * gettimeofday answered from the kernel's data page and the generic
 * timer's virtual counter, with the real system calls as the fall-back.
 * Built freestanding as a position-independent shared object; it uses no
 * library code and no relocation.
 */
#include "vdso_time.h"

#define CLOCK_REALTIME 0
#define CLOCK_MONOTONIC 1
#define CLOCK_REALTIME_COARSE 5
#define CLOCK_MONOTONIC_COARSE 6

#define NR_gettimeofday 78
#define NR_clock_gettime 263

struct vdso_timespec {
	long tv_sec;
	long tv_nsec;
};

struct vdso_timeval {
	long tv_sec;
	long tv_usec;
};

struct vdso_timezone {
	int tz_minuteswest;
	int tz_dsttime;
};

/* The data page lies one page below the library's first byte. */
static inline const volatile struct vdso_data *get_datapage(void)
{
	const volatile struct vdso_data *ret;

	__asm__("adr	%0, 1f\n\t"
		"ldr	r1, [%0]\n\t"
		"add	%0, %0, r1\n\t"
		"b	2f\n\t"
		".align	2\n"
		"1:	.long	_vdso_data - 1b\n"
		"2:"
		: "=r"(ret)
		:
		: "r1");
	return ret;
}

static inline void dmb(void)
{
	__asm__ __volatile__("dmb ish" : : : "memory");
}

static inline u32 read_seq_begin(const volatile struct vdso_data *vd)
{
	u32 seq;

	for (;;) {
		seq = vd->seq_count;
		if (!(seq & 1))
			break;
		dmb();
		__asm__ __volatile__("nop; nop; nop; nop; nop; nop; nop; nop; nop; nop");
	}
	dmb();
	return seq;
}

static inline int read_seq_retry(const volatile struct vdso_data *vd, u32 start)
{
	dmb();
	return vd->seq_count != start;
}

static inline u64 read_cntvct(void)
{
	u64 cval;

	__asm__ __volatile__("isb\n\tmrrc p15, 1, %Q0, %R0, c14" : "=r"(cval));
	return cval;
}

static long clock_gettime_fallback(long clkid, struct vdso_timespec *ts)
{
	register long r0 __asm__("r0") = clkid;
	register struct vdso_timespec *r1 __asm__("r1") = ts;
	register long r7 __asm__("r7") = NR_clock_gettime;

	__asm__ __volatile__("svc #0" : "+r"(r0) : "r"(r1), "r"(r7) : "memory");
	return r0;
}

static long gettimeofday_fallback(struct vdso_timeval *tv, struct vdso_timezone *tz)
{
	register struct vdso_timeval *r0 __asm__("r0") = tv;
	register struct vdso_timezone *r1 __asm__("r1") = tz;
	register long r7 __asm__("r7") = NR_gettimeofday;
	register long ret __asm__("r0");

	__asm__ __volatile__("svc #0" : "=r"(ret) : "0"(r0), "r"(r1), "r"(r7) : "memory");
	return ret;
}

/* Realtime or monotonic from the counter; 0, or -1 when the counter is not the clock. */
static int do_counter(const volatile struct vdso_data *vd, int monotonic, u32 *sec_out,
		      u64 *ns_out)
{
	u32 seq, sec;
	u64 ns, cycles, last, mask, snsec;
	u32 mult, shift, wsec, wnsec;

	do {
		seq = read_seq_begin(vd);
		if (!vd->tk_is_cntvct)
			return -1;
		sec = vd->xtime_clock_sec;
		last = vd->cs_cycle_last;
		mask = vd->cs_mask;
		snsec = vd->xtime_clock_snsec;
		mult = vd->cs_mult;
		shift = vd->cs_shift;
		wsec = vd->wtm_clock_sec;
		wnsec = vd->wtm_clock_nsec;
		cycles = read_cntvct();
	} while (read_seq_retry(vd, seq));

	ns = vdso_counter_ns(cycles, last, mask, mult, snsec, shift);
	if (monotonic) {
		sec += wsec;
		ns += wnsec;
	}
	vdso_normalise(&sec, &ns);
	*sec_out = sec;
	*ns_out = ns;
	return 0;
}

static void do_coarse(const volatile struct vdso_data *vd, int monotonic, u32 *sec_out,
		      u64 *ns_out)
{
	u32 seq, sec;
	u64 ns;

	do {
		seq = read_seq_begin(vd);
		sec = vd->xtime_coarse_sec;
		ns = vd->xtime_coarse_nsec;
		if (monotonic) {
			sec += vd->wtm_clock_sec;
			ns += vd->wtm_clock_nsec;
		}
	} while (read_seq_retry(vd, seq));
	vdso_normalise(&sec, &ns);
	*sec_out = sec;
	*ns_out = ns;
}

long __vdso_clock_gettime(long clkid, struct vdso_timespec *ts)
{
	const volatile struct vdso_data *vd = get_datapage();
	u32 sec;
	u64 ns;

	switch (clkid) {
	case CLOCK_REALTIME:
	case CLOCK_MONOTONIC:
		if (do_counter(vd, clkid == CLOCK_MONOTONIC, &sec, &ns))
			return clock_gettime_fallback(clkid, ts);
		break;
	case CLOCK_REALTIME_COARSE:
	case CLOCK_MONOTONIC_COARSE:
		do_coarse(vd, clkid == CLOCK_MONOTONIC_COARSE, &sec, &ns);
		break;
	default:
		return clock_gettime_fallback(clkid, ts);
	}
	ts->tv_sec = (long)sec;
	ts->tv_nsec = (long)ns;
	return 0;
}

long __vdso_gettimeofday(struct vdso_timeval *tv, struct vdso_timezone *tz)
{
	const volatile struct vdso_data *vd = get_datapage();
	u32 sec;
	u64 ns;

	if (tv) {
		if (do_counter(vd, 0, &sec, &ns))
			return gettimeofday_fallback(tv, tz);
		tv->tv_sec = (long)sec;
		tv->tv_usec = (long)((u32)ns / 1000);
	}
	if (tz) {
		tz->tz_minuteswest = (int)vd->tz_minuteswest;
		tz->tz_dsttime = (int)vd->tz_dsttime;
	}
	return 0;
}
