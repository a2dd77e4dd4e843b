// SPDX-License-Identifier: GPL-2.0
/*
 * Waiting on a futex word, waking its sleepers, and wake-op: atomically
 * modify a second word and wake its sleepers when the old value passes a
 * comparison. Faults are never taken under a bucket lock: the lock is
 * dropped, the fault resolved by an ordinary access, and the operation
 * starts over.
 */
#include "futex.h"
#include <norva/errno.h>
#include <norva/hrtimer.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/restart_block.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/wake_q.h>
#include <norva/uaccess.h>
#include <asm/futex.h>

extern "C" {

static long futex_wait_restart(struct restart_block *restart);

/*
 * Gets the key, locks the bucket (waiter count first) and reads the word:
 * 0 with the bucket locked when it holds val, -EWOULDBLOCK when not.
 */
int futex_wait_setup(u32 __user *uaddr, u32 val, unsigned int flags, struct futex_q *q,
		     struct futex_hash_bucket **hb) __no_thread_safety_analysis /* returns locked */
{
	u32 uval;
	int ret;

retry:
	ret = get_futex_key(uaddr, flags & FUTEX_FL_SHARED, &q->key, 0);
	if (ret)
		return ret;
retry_private:
	*hb = queue_lock(q);
	ret = get_futex_value_locked(&uval, uaddr);
	if (ret) {
		queue_unlock(*hb);
		ret = get_futex_value(&uval, uaddr);
		if (ret)
			goto out;
		if (!(flags & FUTEX_FL_SHARED))
			goto retry_private;
		put_futex_key(&q->key);
		goto retry;
	}
	if (uval != val) {
		queue_unlock(*hb);
		ret = -EWOULDBLOCK;
	}
out:
	if (ret)
		put_futex_key(&q->key);
	return ret;
}

/* Queues q, drops the bucket lock and sleeps unless woken (or timed out) first. */
void futex_wait_queue_me(struct futex_hash_bucket *hb, struct futex_q *q,
			 struct hrtimer_sleeper *timeout) __no_thread_safety_analysis /* locked by the setup */
{
	set_current_state(ST_SLEEP);
	queue_me(q, hb);
	if (timeout)
		hrtimer_start_expires(&timeout->timer, HRTIMER_MODE_ABS);
	if (likely(!plist_node_empty(&q->list)) && (!timeout || READ_ONCE(timeout->task)))
		schedule();
	__set_current_state(ST_RUN);
}

int futex_wait(u32 __user *uaddr, unsigned int flags, u32 val, s64 *abs_time, u32 bitset)
{
	struct hrtimer_sleeper timeout, *to;
	struct restart_block *restart;
	struct futex_hash_bucket *hb;
	struct futex_q q;
	int ret;

	if (!bitset)
		return -EINVAL;
	futex_q_init(&q);
	q.bitset = bitset;
	to = futex_setup_timer(abs_time, &timeout, (int)flags, current->timer_slack_ns);
retry:
	ret = futex_wait_setup(uaddr, val, flags, &q, &hb);
	if (ret)
		goto out;
	futex_wait_queue_me(hb, &q, to);

	ret = 0;
	if (!unqueue_me(&q))
		goto out;
	ret = -ETIMEDOUT;
	if (to && !to->task)
		goto out;
	/* A spurious wake-up: wait again, to the same expiry. */
	if (!signal_pending(current))
		goto retry;

	ret = -ERESTARTSYS;
	if (!abs_time)
		goto out;
	restart = &current->restart_block;
	restart->fn = futex_wait_restart;
	restart->futex.uaddr = uaddr;
	restart->futex.val = val;
	restart->futex.time = (u64)*abs_time;
	restart->futex.bitset = bitset;
	restart->futex.flags = flags | FUTEX_FL_HAS_TIMEOUT;
	ret = -ERESTART_RESTARTBLOCK;
out:
	if (to)
		hrtimer_cancel(&to->timer);
	return ret;
}

static long futex_wait_restart(struct restart_block *restart)
{
	u32 __user *uaddr = restart->futex.uaddr;
	s64 t, *tp = NULL;

	if (restart->futex.flags & FUTEX_FL_HAS_TIMEOUT) {
		t = (s64)restart->futex.time;
		tp = &t;
	}
	restart->fn = do_no_restart_syscall;
	return futex_wait(uaddr, restart->futex.flags, restart->futex.val, tp, restart->futex.bitset);
}

/* Marks the matching sleepers of hb, up to nr_wake (at least one); PI sleepers: -EINVAL. */
static int wake_matching(struct futex_hash_bucket *hb, union futex_key *key, int nr_wake,
			 u32 bitset, struct wake_q_head *wake_q, int *woken) __requires(hb->lock)
{
	struct futex_q *q, *next;

	plist_for_each_entry_safe(q, next, &hb->chain, list) {
		if (!match_futex(&q->key, key))
			continue;
		if (q->pi_state || q->rt_waiter)
			return -EINVAL;
		if (!(q->bitset & bitset))
			continue;
		mark_wake_futex(wake_q, q);
		if (++*woken >= nr_wake)
			break;
	}
	return 0;
}

int futex_wake(u32 __user *uaddr, unsigned int flags, int nr_wake, u32 bitset)
{
	union futex_key key = FUTEX_KEY_INIT;
	struct futex_hash_bucket *hb;
	DEFINE_WAKE_Q(wake_q);
	int ret, woken = 0;

	if (!bitset)
		return -EINVAL;
	ret = get_futex_key(uaddr, flags & FUTEX_FL_SHARED, &key, 0);
	if (ret)
		return ret;
	hb = hash_futex(&key);
	/* Nobody queued or about to queue: no lock needed (see the ordering in core.cpp). */
	if (!hb_waiters_pending(hb))
		goto out_put_key;
	{
		nv::guard<spinlock_t> g(&hb->lock);
		ret = wake_matching(hb, &key, nr_wake, bitset, &wake_q, &woken);
	}
	wake_up_q(&wake_q);
out_put_key:
	put_futex_key(&key);
	return ret ? ret : woken;
}

/*
 * Decodes and applies the wake-op operation to *uaddr: 1 when the old
 * value passes the comparison, 0 when not, or an error.
 */
int futex_atomic_op_inuser(u32 encoded_op, u32 __user *uaddr)
{
	unsigned int op = (encoded_op & 0x70000000) >> 28;
	unsigned int cmp = (encoded_op & 0x0f000000) >> 24;
	int oparg = (int)(encoded_op << 8) >> 20;
	int cmparg = (int)(encoded_op << 20) >> 20;
	int oldval, ret;

	if (encoded_op & (1U << 31)) {
		static DEFINE_RATELIMIT_STATE(rs, 5 * HZ, 10);

		if (oparg < 0 || oparg > 31) {
			if (__ratelimit(&rs))
				pr_info("futex_wake_op: %s tries to shift op by %d; fix this program\n",
					current->comm, oparg);
			oparg &= 31;
		}
		oparg = 1 << oparg;
	}
	if (!access_ok(uaddr, sizeof(u32)))
		return -EFAULT;
	pagefault_disable();
	ret = arch_futex_atomic_op_inuser((int)op, oparg, &oldval, uaddr);
	pagefault_enable();
	if (ret)
		return ret;
	switch (cmp) {
	case 0:
		return oldval == cmparg;
	case 1:
		return oldval != cmparg;
	case 2:
		return oldval < cmparg;
	case 3:
		return oldval <= cmparg;
	case 4:
		return oldval > cmparg;
	case 5:
		return oldval >= cmparg;
	default:
		return -ENOSYS;
	}
}

int futex_wake_op(u32 __user *uaddr1, unsigned int flags, u32 __user *uaddr2, int nr_wake,
		  int nr_wake2, u32 op)
{
	union futex_key key1 = FUTEX_KEY_INIT, key2 = FUTEX_KEY_INIT;
	struct futex_hash_bucket *hb1, *hb2;
	DEFINE_WAKE_Q(wake_q);
	int ret, op_ret, woken = 0;

retry:
	ret = get_futex_key(uaddr1, flags & FUTEX_FL_SHARED, &key1, 0);
	if (ret)
		return ret;
	ret = get_futex_key(uaddr2, flags & FUTEX_FL_SHARED, &key2, 1);
	if (ret)
		goto out_put_key1;
	hb1 = hash_futex(&key1);
	hb2 = hash_futex(&key2);
retry_private:
	double_lock_hb(hb1, hb2);
	op_ret = futex_atomic_op_inuser(op, uaddr2);
	if (op_ret < 0) {
		double_unlock_hb(hb1, hb2);
		if (op_ret == -EFAULT) {
			ret = fault_in_user_writeable(uaddr2);
			if (ret)
				goto out_put_keys;
		} else if (op_ret != -EAGAIN) {
			ret = op_ret;
			goto out_put_keys;
		}
		if (!(flags & FUTEX_FL_SHARED)) {
			_cond_resched();
			goto retry_private;
		}
		put_futex_key(&key2);
		put_futex_key(&key1);
		_cond_resched();
		goto retry;
	}
	ret = wake_matching(hb1, &key1, nr_wake, FUTEX_BITSET_ANY, &wake_q, &woken);
	if (!ret && op_ret) {
		int woken2 = 0;

		ret = wake_matching(hb2, &key2, nr_wake2, FUTEX_BITSET_ANY, &wake_q, &woken2);
		woken += woken2;
	}
	double_unlock_hb(hb1, hb2);
	wake_up_q(&wake_q);
out_put_keys:
	put_futex_key(&key2);
out_put_key1:
	put_futex_key(&key1);
	return ret ? ret : woken;
}

} /* extern "C" */
