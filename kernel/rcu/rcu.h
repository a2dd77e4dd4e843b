/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the RCU files share among themselves: the grace-period sequence
 * numbers, the stall timeout and the boot stage.
 *
 * A sequence number is 32 bits: the low two bits are a state (0: no grace
 * period in progress, 1: one is; sleepable RCU also uses 2), the upper 30
 * a counter. They wrap, and are only ever compared in wrap-safe order.
 */
#ifndef _KERNEL_RCU_RCU_H
#define _KERNEL_RCU_RCU_H

#include <norva/bug.h>
#include <norva/compiler.h>
#include <norva/rcu_segcblist.h>
#include <norva/rcupdate.h>
#include <asm/barrier.h>

#define RCU_SEQ_CTR_SHIFT 2
#define RCU_SEQ_STATE_MASK ((1UL << RCU_SEQ_CTR_SHIFT) - 1)

static inline unsigned long rcu_seq_ctr(unsigned long s) { return s >> RCU_SEQ_CTR_SHIFT; }
static inline int rcu_seq_state(unsigned long s) { return (int)(s & RCU_SEQ_STATE_MASK); }

/* Replace the state bits of *sp. */
static inline void rcu_seq_set_state(unsigned long *sp, int newstate)
{
	int oldstate = rcu_seq_state(*sp);

	WARN_ON_ONCE((unsigned long)newstate & ~RCU_SEQ_STATE_MASK);
	WRITE_ONCE(*sp, *sp + (unsigned long)(newstate - oldstate));
}

static inline void rcu_seq_start(unsigned long *sp)
{
	WRITE_ONCE(*sp, *sp + 1);
	smp_mb(); /* the update-side accesses that follow belong to the new grace period */
	WARN_ON_ONCE(rcu_seq_state(*sp) != 1);
}

/* The value *sp takes when the grace period in progress at s ends. */
static inline unsigned long rcu_seq_endval(unsigned long s)
{
	return (s | RCU_SEQ_STATE_MASK) + 1;
}

static inline void rcu_seq_end(unsigned long *sp)
{
	smp_mb(); /* the grace period's accesses come before its end */
	WARN_ON_ONCE(!rcu_seq_state(*sp));
	WRITE_ONCE(*sp, rcu_seq_endval(*sp));
}

/* The first idle value that a full grace period started after now reaches. */
static inline unsigned long rcu_seq_snap(unsigned long *sp)
{
	unsigned long s = (READ_ONCE(*sp) + 2 * RCU_SEQ_STATE_MASK + 1) & ~RCU_SEQ_STATE_MASK;

	smp_mb(); /* the snapshot comes before the caller's later accesses */
	return s;
}

static inline unsigned long rcu_seq_current(unsigned long *sp) { return READ_ONCE(*sp); }

/* The grace period that s waits for has at least begun. */
static inline bool rcu_seq_started(unsigned long *sp, unsigned long s)
{
	return ULONG_CMP_LT((s - 1) & ~RCU_SEQ_STATE_MASK, READ_ONCE(*sp));
}

static inline bool rcu_seq_done(unsigned long *sp, unsigned long s)
{
	return ULONG_CMP_GE(READ_ONCE(*sp), s);
}

/* A grace period ended between the numbers old and new. */
static inline bool rcu_seq_completed_gp(unsigned long old, unsigned long nw)
{
	return ULONG_CMP_LT(old, nw & ~RCU_SEQ_STATE_MASK);
}

/* A grace period started between the numbers old and new. */
static inline bool rcu_seq_new_gp(unsigned long old, unsigned long nw)
{
	return ULONG_CMP_LT((old + RCU_SEQ_STATE_MASK) & ~RCU_SEQ_STATE_MASK, nw);
}

/* Where every flavour's number starts: counter -300, so it wraps early. */
#define RCU_GP_SEQ_INIT ((unsigned long)(0UL - 300UL) << RCU_SEQ_CTR_SHIFT)

/* Boot stages of rcu_scheduler_active. */
#define RCU_SCHEDULER_INACTIVE 0
#define RCU_SCHEDULER_INIT 1
#define RCU_SCHEDULER_RUNNING 2

/* A callback func below this value is the offset of the head in a kfree'd object. */
#define RCU_KFREE_OFFSET_LIMIT 4096
static inline bool __is_kfree_rcu_offset(unsigned long offset) { return offset < RCU_KFREE_OFFSET_LIMIT; }

struct workqueue_struct;

__BEGIN_DECLS
/* Runs expedited grace periods and sleepable RCU's work; NULL before rcu_init. */
extern struct workqueue_struct *rcu_gp_wq;
extern int rcu_expedited;
extern int rcu_normal;
extern int rcu_cpu_stall_suppress;
extern int rcu_cpu_stall_timeout;
/* Boot-line announcement of the settings that differ from their defaults. */
void rcupdate_announce_bootup_oddness(void);
void rcu_test_sync_prims(void);
void rcu_early_boot_tests(void);
/* The stall timeout in jiffies, normalising rcu_cpu_stall_timeout to 3..300 s. */
int rcu_jiffies_till_stall_check(void);
/* Clamp rules of the two scan-delay parameters. */
unsigned long rcu_first_fqs_clamp(unsigned long j);
unsigned long rcu_next_fqs_clamp(unsigned long j);
/* Invoke one callback: free it when func holds an offset, else call func. */
bool __rcu_reclaim(struct rcu_head *head);
__END_DECLS

#endif /* _KERNEL_RCU_RCU_H */
