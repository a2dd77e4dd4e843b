/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Per-CPU reference counts. While the object is live, gets and puts change
 * only the running CPU's counter; killing the reference switches it, after
 * an RCU-sched grace period, to the single atomic count, whose drop to 0
 * calls release. The shared count carries the bias PERCPU_COUNT_BIAS while
 * the per-CPU counters are in use, so it cannot reach 0 then.
 *
 *   percpu_ref_init(&obj->ref, obj_release, 0, GFP_KERNEL);
 *   percpu_ref_get(&obj->ref); ... percpu_ref_put(&obj->ref);
 *   percpu_ref_kill(&obj->ref);      // obj_release runs once the count is 0
 *
 * Mode changes serialise on percpu_ref_switch_lock and wait for a switch in
 * progress to end (they may sleep then).
 */
#ifndef _NORVA_PERCPU_REFCOUNT_H
#define _NORVA_PERCPU_REFCOUNT_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/limits.h>
#include <norva/percpu.h>
#include <norva/rcupdate.h>
#include <norva/types.h>

struct percpu_ref;
typedef void(percpu_ref_func_t)(struct percpu_ref *);

/* Flag bits in the low bits of percpu_count_ptr. */
enum {
	__PERCPU_REF_ATOMIC = 1UL << 0,      /* gets and puts use count */
	__PERCPU_REF_DEAD = 1UL << 1,        /* killed */
	__PERCPU_REF_ATOMIC_DEAD = __PERCPU_REF_ATOMIC | __PERCPU_REF_DEAD,
	__PERCPU_REF_FLAG_BITS = 2,
};

/* Initialisation flags. */
enum {
	PERCPU_REF_INIT_ATOMIC = 1 << 0, /* start (and stay) in atomic mode */
	PERCPU_REF_INIT_DEAD = 1 << 1,   /* start killed with a count of 0 */
};

/* The bias of count in per-CPU mode: the top bit of a long. */
#define PERCPU_COUNT_BIAS (1UL << (BITS_PER_LONG - 1))

struct percpu_ref {
	atomic_long_t count;
	unsigned long percpu_count_ptr; /* per-CPU counters | flag bits */
	percpu_ref_func_t *release;
	percpu_ref_func_t *confirm_switch; /* non-NULL while a switch is in progress */
	bool force_atomic : 1;
	struct rcu_head rcu;
};

__BEGIN_DECLS
/* 0 or -ENOMEM (then nothing is allocated). */
[[nodiscard]] int percpu_ref_init(struct percpu_ref *ref, percpu_ref_func_t *release,
				  unsigned int flags, gfp_t gfp);
/* Frees the per-CPU counters; the reference is left atomic and dead. */
void percpu_ref_exit(struct percpu_ref *ref);
void percpu_ref_switch_to_atomic(struct percpu_ref *ref, percpu_ref_func_t *confirm_switch);
void percpu_ref_switch_to_atomic_sync(struct percpu_ref *ref);
void percpu_ref_switch_to_percpu(struct percpu_ref *ref);
void percpu_ref_kill_and_confirm(struct percpu_ref *ref, percpu_ref_func_t *confirm_kill);
void percpu_ref_reinit(struct percpu_ref *ref);
__END_DECLS

/* Kills the reference: no new per-CPU gets; release runs when the count hits 0. */
static inline void percpu_ref_kill(struct percpu_ref *ref)
{
	percpu_ref_kill_and_confirm(ref, NULL);
}

/*
 * True in per-CPU mode, with the counters' address in *percpu_countp.
 * Callers are inside an RCU-sched read section.
 */
static inline bool __ref_is_percpu(struct percpu_ref *ref, unsigned long __percpu **percpu_countp)
{
	unsigned long percpu_ptr = READ_ONCE(ref->percpu_count_ptr);

	if (unlikely(percpu_ptr & __PERCPU_REF_ATOMIC_DEAD))
		return false;
	*percpu_countp = (unsigned long __percpu *)percpu_ptr;
	return true;
}

static inline void percpu_ref_get_many(struct percpu_ref *ref, unsigned long nr)
{
	unsigned long __percpu *percpu_count;

	rcu_read_lock_sched();
	if (__ref_is_percpu(ref, &percpu_count))
		this_cpu_add(*percpu_count, nr);
	else
		atomic_long_add((long)nr, &ref->count);
	rcu_read_unlock_sched();
}

static inline void percpu_ref_get(struct percpu_ref *ref) { percpu_ref_get_many(ref, 1); }

/* Takes a reference unless the count is already 0 (atomic mode). */
static inline bool percpu_ref_tryget(struct percpu_ref *ref)
{
	unsigned long __percpu *percpu_count;
	bool ret;

	rcu_read_lock_sched();
	if (__ref_is_percpu(ref, &percpu_count)) {
		this_cpu_inc(*percpu_count);
		ret = true;
	} else {
		ret = atomic_long_inc_not_zero(&ref->count);
	}
	rcu_read_unlock_sched();
	return ret;
}

/* Takes a reference unless the reference has been killed. */
static inline bool percpu_ref_tryget_live(struct percpu_ref *ref)
{
	unsigned long __percpu *percpu_count;
	bool ret = false;

	rcu_read_lock_sched();
	if (__ref_is_percpu(ref, &percpu_count)) {
		this_cpu_inc(*percpu_count);
		ret = true;
	} else if (!(ref->percpu_count_ptr & __PERCPU_REF_DEAD)) {
		ret = atomic_long_inc_not_zero(&ref->count);
	}
	rcu_read_unlock_sched();
	return ret;
}

static inline void percpu_ref_put_many(struct percpu_ref *ref, unsigned long nr)
{
	unsigned long __percpu *percpu_count;

	rcu_read_lock_sched();
	if (__ref_is_percpu(ref, &percpu_count))
		this_cpu_sub(*percpu_count, nr);
	else if (unlikely(atomic_long_sub_return((long)nr, &ref->count) == 0))
		ref->release(ref);
	rcu_read_unlock_sched();
}

static inline void percpu_ref_put(struct percpu_ref *ref) { percpu_ref_put_many(ref, 1); }

/* True when the reference is in atomic mode with a count of 0. */
static inline bool percpu_ref_is_zero(struct percpu_ref *ref)
{
	unsigned long __percpu *percpu_count;
	bool ret;

	rcu_read_lock_sched();
	if (__ref_is_percpu(ref, &percpu_count))
		ret = false;
	else
		ret = !atomic_long_read(&ref->count);
	rcu_read_unlock_sched();
	return ret;
}

static inline bool percpu_ref_is_dying(struct percpu_ref *ref)
{
	return ref->percpu_count_ptr & __PERCPU_REF_DEAD;
}

#endif /* _NORVA_PERCPU_REFCOUNT_H */
