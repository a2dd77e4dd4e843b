/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Dynamic queue limits: how many bytes a transmit queue may hold in flight,
 * learnt from completions: grown when the hardware starved, shrunk when the
 * queue kept slack for a whole hold period. One enqueuing side (dql_queued,
 * dql_avail) and one completing side (dql_completed) per queue; their fields
 * sit on separate cache lines. Counters are compared modulo 2^32.
 */
#ifndef _NORVA_DYNAMIC_QUEUE_LIMITS_H
#define _NORVA_DYNAMIC_QUEUE_LIMITS_H

#include <norva/compiler.h>
#include <norva/types.h>

#define DQL_MAX_OBJECT (0xFFFFFFFFu / 16)
#define DQL_MAX_LIMIT ((0xFFFFFFFFu / 2) - DQL_MAX_OBJECT)

struct dql {
	/* written when enqueuing */
	unsigned int num_queued;  /* bytes ever queued */
	unsigned int adj_limit;   /* limit + num_completed */
	unsigned int last_obj_cnt;

	/* written when completing */
	unsigned int limit __aligned(64);
	unsigned int num_completed;
	unsigned int prev_ovlimit;   /* over the limit at the previous completion */
	unsigned int prev_num_queued;
	unsigned int prev_last_obj_cnt;
	unsigned int lowest_slack;   /* in the current hold period */
	unsigned long slack_start_time;

	unsigned int max_limit;
	unsigned int min_limit;
	unsigned int slack_hold_time; /* jiffies */
};

static_assert(DQL_MAX_LIMIT == 0x70000000u);

/* The enqueuing side: count bytes were queued. */
static inline void dql_queued(struct dql *dql, unsigned int count)
{
	dql->last_obj_cnt = count;
	/* the limit check below must not see the count before last_obj_cnt */
	__asm__ __volatile__("" ::: "memory");
	dql->num_queued += count;
}

/* Room left below the limit; negative: stop the queue. */
static inline int dql_avail(const struct dql *dql)
{
	return (int)(READ_ONCE(dql->adj_limit) - READ_ONCE(dql->num_queued));
}

__BEGIN_DECLS
void dql_completed(struct dql *dql, unsigned int count);
void dql_reset(struct dql *dql);
int dql_init(struct dql *dql, unsigned int hold_time);
__END_DECLS

#endif /* _NORVA_DYNAMIC_QUEUE_LIMITS_H */
