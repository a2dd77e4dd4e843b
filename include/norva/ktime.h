/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ktime_t: signed 64-bit nanoseconds. KTIME_MAX means "never"; arithmetic
 * that would pass it saturates there.
 */
#ifndef _NORVA_KTIME_H
#define _NORVA_KTIME_H

#include <norva/types.h>
#include <norva/limits.h>

typedef s64 ktime_t;

#define KTIME_MAX ((s64)~((u64)1 << 63))
#define KTIME_MIN (-KTIME_MAX - 1)
/* The largest whole second a ktime_t holds: 9,223,372,036. */
#define KTIME_SEC_MAX (KTIME_MAX / 1000000000LL)
#define KTIME_SEC_MIN (KTIME_MIN / 1000000000LL)

static inline ktime_t ns_to_ktime(u64 ns) { return (ktime_t)ns; }
static inline s64 ktime_to_ns(const ktime_t kt) { return kt; }

#endif
