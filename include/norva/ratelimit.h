/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Rate limiting of messages: at most burst messages per interval jiffies;
 * the refused ones are counted and summarised when the next interval
 * starts.
 */
#ifndef _NORVA_RATELIMIT_H
#define _NORVA_RATELIMIT_H

#include <norva/bits.h>
#include <norva/compiler.h>
#include <norva/spinlock_types.h>
#include <norva/types.h>

/* Suppressed messages are reported by the owner when it releases the state. */
#define RATELIMIT_MSG_ON_RELEASE BIT(0)

struct ratelimit_state {
	raw_spinlock_t lock;
	int interval;		/* jiffies; 0 lets everything through */
	int burst;		/* messages per interval */
	int printed;
	int missed;
	unsigned long begin;	/* start of the interval, 0 before first use */
	unsigned long flags;
};

#define RATELIMIT_STATE_INIT(name, interval_init, burst_init)          \
	{                                                              \
		.lock = __RAW_SPIN_LOCK_UNLOCKED(name.lock),           \
		.interval = interval_init, .burst = burst_init,        \
		.printed = 0, .missed = 0, .begin = 0, .flags = 0,     \
	}

#define DEFINE_RATELIMIT_STATE(name, interval_init, burst_init) \
	struct ratelimit_state name = RATELIMIT_STATE_INIT(name, interval_init, burst_init)

__BEGIN_DECLS
/* 1 when the caller may print, 0 when it must stay silent. */
int ___ratelimit(struct ratelimit_state *rs, const char *func);
__END_DECLS

#define __ratelimit(state) ___ratelimit(state, __func__)

#endif
