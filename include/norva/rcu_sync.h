/* SPDX-License-Identifier: GPL-2.0 */
/*
 * A gate between a fast and a slow read path for data a writer changes
 * rarely. While the gate is open (GP_IDLE) readers inside an RCU read-side
 * section of the gate's flavour take their fast path. A writer closes it
 * with rcu_sync_enter, which returns only after a full grace period, so no
 * reader can still be on the fast path; rcu_sync_exit of the last writer
 * reopens it one grace period later, from a callback. A writer arriving
 * before that callback has run finds the gate closed and does not wait.
 *
 *   rcu_sync_init(&g, RCU_SCHED_SYNC);
 *   reader: rcu_read_lock_sched(); if (rcu_sync_is_idle(&g)) fast(); else slow();
 *   writer: rcu_sync_enter(&g); ... rcu_sync_exit(&g);
 */
#ifndef _NORVA_RCU_SYNC_H
#define _NORVA_RCU_SYNC_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/wait.h>

enum rcu_sync_type { RCU_SYNC, RCU_SCHED_SYNC, RCU_BH_SYNC };

/* gp_state */
#define GP_IDLE 0	/* readers may use the fast path */
#define GP_PENDING 1	/* a writer waits for the closing grace period */
#define GP_PASSED 2	/* closed: readers use the slow path */

/* cb_state */
#define CB_IDLE 0	/* no reopening callback queued */
#define CB_PENDING 1	/* the reopening callback is queued */
#define CB_REPLAY 2	/* queued, and a later exit wants one more grace period */

struct rcu_sync {
	int gp_state;			/* under gp_wait.lock but for the GP_PASSED store after the grace period */
	int gp_count;			/* writers between enter and exit; under gp_wait.lock */
	struct wait_queue_head gp_wait;	/* writers waiting for GP_PASSED; its lock guards the gate */
	int cb_state;			/* under gp_wait.lock */
	struct callback_head cb_head;	/* the reopening callback */
	enum rcu_sync_type gp_type;
};

/* A static open gate named name of the given flavour. */
#define __RCU_SYNC_INITIALIZER(name, type)                                    \
	{ .gp_state = GP_IDLE, .gp_count = 0,                                     \
	  .gp_wait = __WAIT_QUEUE_HEAD_INITIALIZER(name.gp_wait), .cb_state = CB_IDLE, \
	  .cb_head = { NULL, NULL }, .gp_type = type }

__BEGIN_DECLS
/* An open gate of the given flavour. */
void rcu_sync_init(struct rcu_sync *rsp, enum rcu_sync_type type);
/* Closes the gate with no grace period, before any reader or other CPU runs. */
void rcu_sync_enter_start(struct rcu_sync *rsp);
/* Closes the gate; returns once every reader is on the slow path. May sleep. */
void rcu_sync_enter(struct rcu_sync *rsp);
/* Leaves; the last writer's exit reopens the gate after a grace period. */
void rcu_sync_exit(struct rcu_sync *rsp);
/* Waits until no reopening callback is outstanding, so rsp may be freed. May sleep. */
void rcu_sync_dtor(struct rcu_sync *rsp);
/* The reopening callback (posted by rcu_sync_exit); exposed for tests. */
void rcu_sync_func(struct callback_head *rhp);
__END_DECLS

/* Whether readers may take the fast path; read inside a read-side section. */
static inline bool rcu_sync_is_idle(struct rcu_sync *rsp)
{
	return READ_ONCE(rsp->gp_state) == GP_IDLE;
}

#endif /* _NORVA_RCU_SYNC_H */
