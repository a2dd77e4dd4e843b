/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Read-copy update: read-side markers, the publishing and reading of
 * RCU-protected pointers, callbacks run after a grace period, and the
 * waits for one. This kernel is not preemptible, so a read-side section is
 * any stretch of code that does not sleep, and the markers are compiler
 * barriers. Two flavours exist: sched (passing through the scheduler, idle
 * or user mode ends a reader; the unflavoured names act on it) and bh
 * (the end of softirq processing also does). The grace-period machinery
 * is tree RCU, <norva/rcutree.h>.
 *
 *   p = rcu_dereference(gp);           reader, inside rcu_read_lock()
 *   rcu_assign_pointer(gp, nw);        updater publishes
 *   call_rcu(&old->rcu, free_old);     or synchronize_rcu(); kfree(old);
 */
#ifndef _NORVA_RCUPDATE_H
#define _NORVA_RCUPDATE_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/barrier.h>

typedef void (*rcu_callback_t)(struct rcu_head *head);
typedef void (*call_rcu_func_t)(struct rcu_head *head, rcu_callback_t func);

/* The on-stack record of a wait for one grace period, <norva/rcupdate_wait.h>. */
struct rcu_synchronize;

__BEGIN_DECLS
/* Boot stage as RCU sees it: 0 before the scheduler, 1 while RCU starts, 2 running. */
extern int rcu_scheduler_active;

/* Queue func(head) to run once every CPU has passed a quiescent state.
 * Any context, interrupts enabled or not. */
void call_rcu(struct rcu_head *head, rcu_callback_t func);
void call_rcu_sched(struct rcu_head *head, rcu_callback_t func);
void call_rcu_bh(struct rcu_head *head, rcu_callback_t func);
/* As call_rcu, func holding the offset of head in a kmalloc'd object to free. */
void kfree_call_rcu(struct rcu_head *head, rcu_callback_t func);

/* Return once a full grace period has elapsed. May sleep. */
void synchronize_rcu(void);
void synchronize_sched(void);
void synchronize_rcu_bh(void);
void synchronize_rcu_expedited(void);
void synchronize_sched_expedited(void);
/* Return once every callback queued before the call has run. May sleep. */
void rcu_barrier(void);
void rcu_barrier_sched(void);
void rcu_barrier_bh(void);
/* Polling: a cookie now, and a wait that returns at once if its grace period passed. */
unsigned long get_state_synchronize_rcu(void);
void cond_synchronize_rcu(unsigned long oldstate);
unsigned long get_state_synchronize_sched(void);
void cond_synchronize_sched(unsigned long oldstate);

/* Wait for one grace period of each distinct posting function in crcu_array. */
void __wait_rcu_gp(bool checktiny, int n, call_rcu_func_t *crcu_array, struct rcu_synchronize *rs_array);
void wakeme_after_rcu(struct rcu_head *head);

bool rcu_gp_is_normal(void);
bool rcu_gp_is_expedited(void);
void rcu_expedite_gp(void);
void rcu_unexpedite_gp(void);
/* End of in-kernel boot: grace periods stop being expedited. */
void rcu_end_inkernel_boot(void);
/* Whether RCU is watching this CPU (it is not in an extended quiescent state). */
bool rcu_is_watching(void);
__END_DECLS

static __always_inline void rcu_read_lock(void) { barrier(); }
static __always_inline void rcu_read_unlock(void) { barrier(); }
static __always_inline void rcu_read_lock_sched(void) { barrier(); }
static __always_inline void rcu_read_unlock_sched(void) { barrier(); }

/* A single read of an RCU-protected pointer; the dependent loads that follow
 * are ordered after it on every supported processor. */
#define rcu_dereference_raw(p) READ_ONCE(p)
#define rcu_dereference(p) rcu_dereference_raw(p)
#define rcu_dereference_sched(p) rcu_dereference_raw(p)
#define rcu_dereference_bh(p) rcu_dereference_raw(p)
/* Under the updater's lock (c states why the read is safe). */
#define rcu_dereference_protected(p, c) (p)
#define rcu_access_pointer(p) READ_ONCE(p)

/* Publish v in p: everything written to *v before is seen by readers first. */
#define rcu_assign_pointer(p, v) smp_store_release(&(p), (v))
/* Store without ordering: NULL, or a value not yet reachable by readers. */
#define RCU_INIT_POINTER(p, v) WRITE_ONCE(p, v)

/* Free ptr (a kmalloc'd object) after a grace period, through its rcu_head member. */
#define kfree_rcu(ptr, rhf)                                                                        \
	kfree_call_rcu(&((ptr)->rhf),                                                              \
		       (rcu_callback_t)(unsigned long)__builtin_offsetof(__typeof__(*(ptr)), rhf))

#include <norva/rcutree.h>

#endif /* _NORVA_RCUPDATE_H */
