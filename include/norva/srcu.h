/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Sleepable read-copy update: private RCU domains whose readers may sleep.
 * Readers count themselves per CPU in one of two banks chosen by the
 * domain's index; a grace period flips the index and waits until the lock
 * and unlock sums of the retired bank agree. The grace-period work and the
 * callbacks run from the "rcu_gp" workqueue.
 *
 *   idx = srcu_read_lock(&ss);  ...may sleep...  srcu_read_unlock(&ss, idx);
 *   unlink(obj); synchronize_srcu(&ss); free(obj);   or call_srcu(&ss, &obj->rh, fn);
 *
 * A run-time domain is set up with init_srcu_struct and torn down with
 * cleanup_srcu_struct; DEFINE_SRCU / DEFINE_STATIC_SRCU define one that is
 * set up on its first update-side use.
 */
#ifndef _NORVA_SRCU_H
#define _NORVA_SRCU_H

#include <norva/compiler.h>
#include <norva/completion.h>
#include <norva/mutex.h>
#include <norva/percpu.h>
#include <norva/rcu_segcblist.h>
#include <norva/rcupdate.h>
#include <norva/spinlock.h>
#include <norva/types.h>
#include <norva/workqueue.h>

struct srcu_struct;

/* One per CPU per domain; the reader counts alone on the first cache line. */
struct srcu_data {
	unsigned long srcu_lock_count[2];
	unsigned long srcu_unlock_count[2];
	spinlock_t lock __aligned(64); /* guards the fields below, interrupts off */
	struct rcu_segcblist srcu_cblist;
	unsigned long srcu_gp_seq_needed;
	unsigned long srcu_gp_seq_needed_exp;
	bool srcu_cblist_invoking;
	struct delayed_work work;
	struct rcu_head srcu_barrier_head;
	struct srcu_node *mynode;
	unsigned long grpmask;
	int cpu;
	struct srcu_struct *sp;
} __aligned(64);

struct srcu_node {
	spinlock_t lock; /* guards this node's fields, interrupts off */
	unsigned long srcu_have_cbs[4];
	unsigned long srcu_data_have_cbs[4];
	unsigned long srcu_gp_seq_needed_exp;
	struct srcu_node *srcu_parent;
	int grplo;
	int grphi;
};

struct srcu_struct {
	struct srcu_node node[1];
	struct srcu_node *level[2];
	struct mutex srcu_cb_mutex; /* from a grace period's end until its callbacks are scheduled */
	spinlock_t lock; /* guards the sequence fields, interrupts off */
	struct mutex srcu_gp_mutex; /* serialises the grace-period state machine */
	unsigned int srcu_idx;
	unsigned long srcu_gp_seq;
	unsigned long srcu_gp_seq_needed;
	unsigned long srcu_gp_seq_needed_exp;
	unsigned long srcu_last_gp_end;
	struct srcu_data __percpu *sda;
	unsigned long srcu_barrier_seq;
	struct mutex srcu_barrier_mutex;
	struct completion srcu_barrier_completion;
	atomic_t srcu_barrier_cpu_cnt;
	struct delayed_work work;
};

/* A read of an SRCU-protected pointer inside a read-side section of ssp. */
#define srcu_dereference(p, ssp) rcu_dereference_raw(p)

__BEGIN_DECLS
void process_srcu(struct work_struct *work);
__END_DECLS

/* A statically defined domain, set up on first update-side use. */
#define __SRCU_STRUCT_INIT(name, pcpu_name)                                         \
	{                                                                           \
		.lock = __SPIN_LOCK_UNLOCKED(name.lock), .srcu_gp_seq_needed = ~0UL, \
		.sda = &pcpu_name,                                                  \
		.work = __DELAYED_WORK_INITIALIZER(name.work, process_srcu, 0),     \
	}
#define __DEFINE_SRCU(name, is_static)                        \
	static DEFINE_PER_CPU(struct srcu_data, name##_srcu_data); \
	is_static struct srcu_struct name = __SRCU_STRUCT_INIT(name, name##_srcu_data)
#define DEFINE_SRCU(name) __DEFINE_SRCU(name, /* not static */)
#define DEFINE_STATIC_SRCU(name) __DEFINE_SRCU(name, static)

__BEGIN_DECLS
/* 0, or -ENOMEM when the per-CPU data cannot be allocated. */
[[nodiscard]] int init_srcu_struct(struct srcu_struct *sp);
/* Tear a run-time domain down; a busy one warns and is left allocated. */
void _cleanup_srcu_struct(struct srcu_struct *sp, bool quiesced);
int __srcu_read_lock(struct srcu_struct *sp);
void __srcu_read_unlock(struct srcu_struct *sp, int idx);
void call_srcu(struct srcu_struct *sp, struct rcu_head *rhp, rcu_callback_t func);
void synchronize_srcu(struct srcu_struct *sp);
void synchronize_srcu_expedited(struct srcu_struct *sp);
void srcu_barrier(struct srcu_struct *sp);
unsigned long srcu_batches_completed(struct srcu_struct *sp);
/* CPU hotplug: whether per-CPU callback work may be queued on cpu. */
void srcu_online_cpu(unsigned int cpu);
void srcu_offline_cpu(unsigned int cpu);
void srcu_torture_stats_print(struct srcu_struct *sp, const char *tt, const char *tf);
void srcutorture_get_gp_data(int test_type, struct srcu_struct *sp, int *flags, unsigned long *gp_seq);
__END_DECLS

static inline void cleanup_srcu_struct(struct srcu_struct *sp) { _cleanup_srcu_struct(sp, false); }
static inline void cleanup_srcu_struct_quiesced(struct srcu_struct *sp) { _cleanup_srcu_struct(sp, true); }

/* Enter a read-side section; pass the result to the matching unlock. */
static inline int srcu_read_lock(struct srcu_struct *sp) { return __srcu_read_lock(sp); }
static inline void srcu_read_unlock(struct srcu_struct *sp, int idx) { __srcu_read_unlock(sp, idx); }

#endif /* _NORVA_SRCU_H */
