/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The vDSO's time arithmetic: nanoseconds from a counter reading and a
 * snapshot of the clock source, and seconds/nanoseconds normalisation.
 * Plain C, shared by the library and its host tests.
 */
#ifndef __ARM_KERNEL_VDSO_TIME_H
#define __ARM_KERNEL_VDSO_TIME_H

#include "vdso_datapage.h"

#define VDSO_NSEC_PER_SEC 1000000000U

/* ((cycles - last) & mask) * mult + snsec, shifted down: the nanoseconds within the second. */
static inline u64 vdso_counter_ns(u64 cycles, u64 last, u64 mask, u32 mult, u64 snsec,
				  u32 shift)
{
	return ((((cycles - last) & mask) * mult) + snsec) >> shift;
}

/* Moves whole seconds out of *ns into *sec (by subtraction: no division in the library). */
static inline void vdso_normalise(u32 *sec, u64 *ns)
{
	while (*ns > VDSO_NSEC_PER_SEC - 1) {
		*ns -= VDSO_NSEC_PER_SEC;
		*sec += 1;
	}
}

#endif
