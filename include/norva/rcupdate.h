/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Read-copy update, the least of it: read-side markers, the publishing and
 * reading of RCU-protected pointers, and callbacks run after a grace period.
 * This kernel is not preemptible, so a read-side section is a compiler
 * barrier; the grace-period machinery itself belongs to the RCU subsystem.
 */
#ifndef _NORVA_RCUPDATE_H
#define _NORVA_RCUPDATE_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/barrier.h>

typedef void (*rcu_callback_t)(struct rcu_head *head);

__BEGIN_DECLS
/*
 * Whether RCU needs this CPU's tick; *nextevt: when it next needs the CPU
 * (ns, monotonic). Bound weakly until the grace-period machinery is built.
 */
int rcu_needs_cpu(u64 basem, u64 *nextevt) __weak;
/* Queue func(head) to run once every CPU has passed a quiescent state. */
void call_rcu(struct rcu_head *head, rcu_callback_t func);
/* As call_rcu, the grace period ending when every CPU has left any section
 * with preemption disabled (the same thing in a non-preemptible kernel). */
void call_rcu_sched(struct rcu_head *head, rcu_callback_t func);
/* Returns once every CPU has left any section with preemption disabled. May sleep. */
void synchronize_sched(void);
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
/* Under the updater's lock (c states why the read is safe). */
#define rcu_dereference_protected(p, c) (p)
#define rcu_access_pointer(p) READ_ONCE(p)

/* Publish v in p: everything written to *v before is seen by readers first. */
#define rcu_assign_pointer(p, v) smp_store_release(&(p), (v))
/* Store without ordering: NULL, or a value not yet reachable by readers. */
#define RCU_INIT_POINTER(p, v) WRITE_ONCE(p, v)

#endif /* _NORVA_RCUPDATE_H */
