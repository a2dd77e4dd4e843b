// SPDX-License-Identifier: GPL-2.0
/*
 * Requeue: wake some sleepers of one futex and move others, still asleep,
 * to a second futex. The PI form moves condition-variable waiters onto a
 * PI futex: the first is handed the lock if it is free, the others are
 * queued on its rt_mutex on their own behalf. The target bucket's waiter
 * count stays raised for the whole operation, so a concurrent waker of the
 * second futex takes its lock.
 */
#include "futex.h"
#include <norva/errno.h>
#include <norva/hrtimer.h>
#include <norva/pid.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/wake_q.h>

extern "C" {

/* Moves q from hb1 to hb2 and to key2 (both buckets locked). */
void requeue_futex(struct futex_q *q, struct futex_hash_bucket *hb1,
		   struct futex_hash_bucket *hb2, union futex_key *key2)
	__no_thread_safety_analysis /* both buckets locked by the caller */
{
	if (likely(hb1 != hb2)) {
		plist_del(&q->list, &hb1->chain);
		hb_waiters_dec(hb1);
		hb_waiters_inc(hb2);
		plist_add(&q->list, &hb2->chain);
		q->lock_ptr = &hb2->lock;
	}
	get_futex_key_refs(key2);
	q->key = *key2;
}

/* Hands a requeue-PI waiter the lock it was taken for, and wakes it. */
static void requeue_pi_wake_futex(struct futex_q *q, union futex_key *key,
				  struct futex_hash_bucket *hb)
{
	get_futex_key_refs(key);
	q->key = *key;
	__unqueue_futex(q);
	WARN_ON(!q->rt_waiter);
	q->rt_waiter = NULL;
	q->lock_ptr = &hb->lock;
	wake_up_state(q->task, ST_NORMAL);
}

/*
 * Tries to take the PI futex for the top waiter of key1 (both buckets
 * locked): its thread ID when it got it, 0 when it must wait, or an error.
 */
static int futex_proxy_trylock_atomic(u32 __user *pifutex, struct futex_hash_bucket *hb1,
				      struct futex_hash_bucket *hb2, union futex_key *key1,
				      union futex_key *key2, struct futex_pi_state **ps,
				      struct task_struct **exiting, int set_waiters)
	__no_thread_safety_analysis /* both buckets locked by the caller */
{
	struct futex_q *top_waiter;
	u32 curval;
	int ret, vpid;

	if (get_futex_value_locked(&curval, pifutex))
		return -EFAULT;
	top_waiter = futex_top_waiter(hb1, key1);
	if (!top_waiter)
		return 0;
	if (!match_futex(top_waiter->requeue_pi_key, key2))
		return -EINVAL;
	vpid = task_pid_vnr(top_waiter->task);
	ret = futex_lock_pi_atomic(pifutex, hb2, key2, ps, top_waiter->task, exiting, set_waiters);
	if (ret == 1) {
		requeue_pi_wake_futex(top_waiter, key2, hb2);
		return vpid;
	}
	return ret;
}

int futex_requeue(u32 __user *uaddr1, unsigned int flags, u32 __user *uaddr2, int nr_wake,
		  int nr_requeue, u32 *cmpval, int requeue_pi)
	__no_thread_safety_analysis /* both buckets, dropped and retaken around faults */
{
	union futex_key key1 = FUTEX_KEY_INIT, key2 = FUTEX_KEY_INIT;
	struct futex_pi_state *pi_state = NULL;
	struct futex_hash_bucket *hb1, *hb2;
	struct futex_q *q, *next;
	int drop_count = 0, task_count = 0, ret;
	DEFINE_WAKE_Q(wake_q);

	if (nr_wake < 0 || nr_requeue < 0)
		return -EINVAL;
	if (requeue_pi) {
		if (uaddr1 == uaddr2)
			return -EINVAL;
		if (refill_pi_state_cache())
			return -ENOMEM;
		/* Only the top waiter can be handed the lock. */
		if (nr_wake != 1)
			return -EINVAL;
	}
retry:
	ret = get_futex_key(uaddr1, flags & FUTEX_FL_SHARED, &key1, 0);
	if (unlikely(ret))
		goto out;
	ret = get_futex_key(uaddr2, flags & FUTEX_FL_SHARED, &key2, requeue_pi ? 1 : 0);
	if (unlikely(ret))
		goto out_put_key1;
	/* Two mappings of one futex. */
	if (requeue_pi && match_futex(&key1, &key2)) {
		ret = -EINVAL;
		goto out_put_keys;
	}
	hb1 = hash_futex(&key1);
	hb2 = hash_futex(&key2);
retry_private:
	hb_waiters_inc(hb2);
	double_lock_hb(hb1, hb2);
	if (likely(cmpval)) {
		u32 curval;

		ret = get_futex_value_locked(&curval, uaddr1);
		if (unlikely(ret)) {
			double_unlock_hb(hb1, hb2);
			hb_waiters_dec(hb2);
			ret = get_futex_value(&curval, uaddr1);
			if (ret)
				goto out_put_keys;
			if (!(flags & FUTEX_FL_SHARED))
				goto retry_private;
			put_futex_key(&key2);
			put_futex_key(&key1);
			goto retry;
		}
		if (curval != *cmpval) {
			ret = -EAGAIN;
			goto out_unlock;
		}
	}

	if (requeue_pi && task_count - nr_wake < nr_requeue) {
		struct task_struct *exiting = NULL;

		ret = futex_proxy_trylock_atomic(uaddr2, hb1, hb2, &key1, &key2, &pi_state, &exiting,
						 nr_requeue);
		/* The top waiter got the lock: the state follows its thread ID. */
		if (ret > 0) {
			WARN_ON(pi_state);
			drop_count++;
			task_count++;
			ret = lookup_pi_state(uaddr2, (u32)ret, hb2, &key2, &pi_state, &exiting);
		}
		switch (ret) {
		case 0:
			break;
		case -EFAULT:
			double_unlock_hb(hb1, hb2);
			hb_waiters_dec(hb2);
			put_futex_key(&key2);
			put_futex_key(&key1);
			ret = fault_in_user_writeable(uaddr2);
			if (!ret)
				goto retry;
			goto out;
		case -EBUSY:
		case -EAGAIN:
			double_unlock_hb(hb1, hb2);
			hb_waiters_dec(hb2);
			put_futex_key(&key2);
			put_futex_key(&key1);
			wait_for_owner_exiting(ret, exiting);
			_cond_resched();
			goto retry;
		default:
			goto out_unlock;
		}
	}

	plist_for_each_entry_safe(q, next, &hb1->chain, list) {
		if (task_count - nr_wake >= nr_requeue)
			break;
		if (!match_futex(&q->key, &key1))
			continue;
		/* Plain and PI waiters do not mix. */
		if ((requeue_pi && !q->rt_waiter) || (!requeue_pi && q->rt_waiter) || q->pi_state) {
			ret = -EINVAL;
			break;
		}
		if (++task_count <= nr_wake && !requeue_pi) {
			mark_wake_futex(&wake_q, q);
			continue;
		}
		if (requeue_pi && !match_futex(q->requeue_pi_key, &key2)) {
			ret = -EINVAL;
			break;
		}
		if (requeue_pi) {
			get_pi_state(pi_state);
			q->pi_state = pi_state;
			ret = rt_mutex_start_proxy_lock(&pi_state->pi_mutex, q->rt_waiter, q->task);
			if (ret == 1) {
				/* Free meanwhile: it got the lock. */
				requeue_pi_wake_futex(q, &key2, hb2);
				drop_count++;
				continue;
			} else if (ret) {
				/* A deadlock: stop, and leave the rest to user space. */
				q->pi_state = NULL;
				put_pi_state(pi_state);
				break;
			}
		}
		requeue_futex(q, hb1, hb2, &key2);
		drop_count++;
	}
out_unlock:
	put_pi_state(pi_state);
	double_unlock_hb(hb1, hb2);
	wake_up_q(&wake_q);
	hb_waiters_dec(hb2);
	/* The references the requeued waiters held on key 1. */
	while (--drop_count >= 0)
		drop_futex_key_refs(&key1);
out_put_keys:
	put_futex_key(&key2);
out_put_key1:
	put_futex_key(&key1);
out:
	return ret ? ret : task_count;
}

/* Woken before any requeue (bucket locked): the entry leaves the chain. */
static int handle_early_requeue_pi_wakeup(struct futex_hash_bucket *hb, struct futex_q *q,
					  union futex_key *key2, struct hrtimer_sleeper *timeout)
	__requires(hb->lock)
{
	int ret = 0;

	if (!match_futex(&q->key, key2)) {
		WARN_ON(q->lock_ptr && &hb->lock != q->lock_ptr);
		plist_del(&q->list, &hb->chain);
		hb_waiters_dec(hb);
		ret = -EWOULDBLOCK;
		if (timeout && !timeout->task)
			ret = -ETIMEDOUT;
		else if (signal_pending(current))
			ret = -ERESTARTNOINTR;
	}
	return ret;
}

int futex_wait_requeue_pi(u32 __user *uaddr, unsigned int flags, u32 val, s64 *abs_time,
			  u32 bitset, u32 __user *uaddr2)
	__no_thread_safety_analysis /* the bucket lock is named through the entry */
{
	union futex_key key2 = FUTEX_KEY_INIT;
	struct hrtimer_sleeper timeout, *to;
	struct rt_mutex_waiter rt_waiter;
	struct futex_hash_bucket *hb;
	struct futex_q q;
	int res, ret;

	if (uaddr == uaddr2)
		return -EINVAL;
	if (!bitset)
		return -EINVAL;
	to = futex_setup_timer(abs_time, &timeout, (int)flags, current->timer_slack_ns);
	rt_mutex_init_waiter(&rt_waiter);
	ret = get_futex_key(uaddr2, flags & FUTEX_FL_SHARED, &key2, 1);
	if (unlikely(ret))
		goto out;
	futex_q_init(&q);
	q.bitset = bitset;
	q.rt_waiter = &rt_waiter;
	q.requeue_pi_key = &key2;
	ret = futex_wait_setup(uaddr, val, flags, &q, &hb);
	if (ret)
		goto out_key2;
	if (match_futex(&q.key, &key2)) {
		queue_unlock(hb);
		ret = -EINVAL;
		goto out_put_keys;
	}
	futex_wait_queue_me(hb, &q, to);

	spin_lock(&hb->lock);
	ret = handle_early_requeue_pi_wakeup(hb, &q, &key2, to);
	spin_unlock(&hb->lock);
	if (ret)
		goto out_put_keys;

	if (!q.rt_waiter) {
		/* Handed the lock by the requeue. */
		if (q.pi_state) {
			spin_lock(q.lock_ptr);
			if (q.pi_state->owner != current)
				ret = fixup_pi_state_owner(uaddr2, &q, current);
			put_pi_state(q.pi_state);
			q.pi_state = NULL;
			spin_unlock(q.lock_ptr);
			if (ret > 0)
				ret = 0;
		}
	} else {
		struct rt_mutex *pi_mutex;

		/* Requeued as a waiter of the PI futex: block on its rt_mutex. */
		WARN_ON(!q.pi_state);
		pi_mutex = &q.pi_state->pi_mutex;
		ret = rt_mutex_wait_proxy_lock(pi_mutex, to, &rt_waiter);
		spin_lock(q.lock_ptr);
		if (ret && !rt_mutex_cleanup_proxy_lock(pi_mutex, &rt_waiter))
			ret = 0;
		res = fixup_owner(uaddr2, &q, !ret);
		if (res)
			ret = res < 0 ? res : 0;
		unqueue_me_pi(&q);
	}
	/* The caller re-evaluates its condition. */
	if (ret == -EINTR)
		ret = -EWOULDBLOCK;
out_put_keys:
	put_futex_key(&q.key);
out_key2:
	put_futex_key(&key2);
out:
	if (to)
		hrtimer_cancel(&to->timer);
	return ret;
}

} /* extern "C" */
