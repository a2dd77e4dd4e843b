// SPDX-License-Identifier: GPL-2.0
/*
 * Priority-inheritance futexes. User space takes and releases an
 * uncontended lock in the word alone (owner's thread ID, plus the waiters
 * bit once the kernel has waiters); a contended lock gets a PI state whose
 * rt_mutex the waiters block on, so the owner is boosted. The state is
 * owned by the owner task (linked in its pi_state_list) and lives while
 * queued entries reference it; its memory is recycled through a per-task
 * spare, so nothing is allocated under locks.
 *
 * Lock order: bucket lock, the rt_mutex's wait_lock, a task's pi_lock.
 */
#include "futex.h"
#include <norva/errno.h>
#include <norva/hrtimer.h>
#include <norva/mutex.h>
#include <norva/pid.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/wake_q.h>
#include <norva/slab.h>

extern "C" {

int refill_pi_state_cache(void)
{
	struct futex_pi_state *pi_state;

	if (likely(current->pi_state_cache))
		return 0;
	pi_state = (struct futex_pi_state *)kzalloc(sizeof(*pi_state), GFP_KERNEL);
	if (!pi_state)
		return -ENOMEM;
	INIT_LIST_HEAD(&pi_state->list);
	pi_state->owner = NULL;
	atomic_set(&pi_state->refcount, 1);
	pi_state->key = FUTEX_KEY_INIT;
	current->pi_state_cache = pi_state;
	return 0;
}

static struct futex_pi_state *alloc_pi_state(void)
{
	struct futex_pi_state *pi_state = current->pi_state_cache;

	WARN_ON(!pi_state);
	current->pi_state_cache = NULL;
	return pi_state;
}

void get_pi_state(struct futex_pi_state *pi_state)
{
	int old = atomic_read(&pi_state->refcount);

	do {
		if (WARN_ON_ONCE(!old))
			return;
	} while (!atomic_try_cmpxchg(&pi_state->refcount, &old, old + 1));
}

/* With wait_lock held: moves the state from its owner's list to new_owner's. */
void pi_state_update_owner(struct futex_pi_state *pi_state, struct task_struct *new_owner)
{
	struct task_struct *old_owner = pi_state->owner;

	if (old_owner) {
		nv::guard<raw_spinlock_t> g(&old_owner->pi_lock);

		WARN_ON(list_empty(&pi_state->list));
		list_del_init(&pi_state->list);
	}
	if (new_owner) {
		nv::guard<raw_spinlock_t> g(&new_owner->pi_lock);

		WARN_ON(!list_empty(&pi_state->list));
		list_add(&pi_state->list, &new_owner->pi_state_list);
		pi_state->owner = new_owner;
	}
}

void put_pi_state(struct futex_pi_state *pi_state)
{
	if (!pi_state)
		return;
	if (!atomic_dec_and_test(&pi_state->refcount))
		return;
	/* The last reference: the kernel lock is released on the owner's behalf. */
	if (pi_state->owner) {
		struct task_struct *owner = pi_state->owner;
		nv::guard<raw_spinlock_t, nv::irqsave> g(&pi_state->pi_mutex.wait_lock);

		pi_state_update_owner(pi_state, NULL);
		rt_mutex_proxy_unlock(&pi_state->pi_mutex, owner);
	}
	if (current->pi_state_cache) {
		kfree(pi_state);
	} else {
		pi_state->owner = NULL;
		atomic_set(&pi_state->refcount, 1);
		current->pi_state_cache = pi_state;
	}
}

/* The futex has kernel state: the word must agree with its owner. */
static int attach_to_pi_state(u32 __user *uaddr, u32 uval, struct futex_pi_state *pi_state,
			      struct futex_pi_state **ps)
{
	pid_t pid = (pid_t)(uval & FUTEX_WORD_TID_MASK);
	u32 uval2;

	if (unlikely(!pi_state))
		return -EINVAL;
	WARN_ON(!atomic_read(&pi_state->refcount));
	nv::guard<raw_spinlock_t, nv::irq> g(&pi_state->pi_mutex.wait_lock);

	if (get_futex_value_locked(&uval2, uaddr))
		return -EFAULT;
	if (uval != uval2)
		return -EAGAIN;
	if (uval & FUTEX_WORD_OWNER_DIED) {
		/* No owner: valid only with no thread ID in the word. */
		if (!pi_state->owner) {
			if (pid)
				return -EINVAL;
			goto out_attach;
		}
		/* Ownership in transit. */
		if (!pid)
			goto out_attach;
	} else if (!pi_state->owner) {
		return -EINVAL;
	}
	if (pid != task_pid_vnr(pi_state->owner))
		return -EINVAL;
out_attach:
	get_pi_state(pi_state);
	*ps = pi_state;
	return 0;
}

/* The owner is gone or going: -EBUSY while it exits, else -EFAULT, -EAGAIN or -ESRCH. */
static int handle_exit_race(u32 __user *uaddr, u32 uval, struct task_struct *tsk)
{
	u32 uval2;

	if (tsk && READ_ONCE(tsk->futex_state) != FUTEX_STATE_DEAD)
		return -EBUSY;
	if (get_futex_value_locked(&uval2, uaddr))
		return -EFAULT;
	if (uval2 != uval)
		return -EAGAIN;
	return -ESRCH;
}

/* The first waiter of an owned futex: a new state owned by the task in the word. */
static int attach_to_pi_owner(u32 __user *uaddr, u32 uval, union futex_key *key,
			      struct futex_pi_state **ps, struct task_struct **exiting)
{
	pid_t pid = (pid_t)(uval & FUTEX_WORD_TID_MASK);
	struct futex_pi_state *pi_state;
	struct task_struct *p;

	if (!pid)
		return -EAGAIN;
	p = find_get_task_by_vpid(pid);
	if (!p)
		return handle_exit_race(uaddr, uval, NULL);
	if (unlikely(p->flags & PF_KTHREAD)) {
		put_task_struct(p);
		return -EPERM;
	}
	raw_spin_lock_irq(&p->pi_lock);
	if (unlikely(p->futex_state != FUTEX_STATE_OK)) {
		int ret = handle_exit_race(uaddr, uval, p);

		raw_spin_unlock_irq(&p->pi_lock);
		if (ret == -EBUSY)
			*exiting = p;
		else
			put_task_struct(p);
		return ret;
	}
	pi_state = alloc_pi_state();
	rt_mutex_init_proxy_locked(&pi_state->pi_mutex, p);
	pi_state->key = *key;
	WARN_ON(!list_empty(&pi_state->list));
	list_add(&pi_state->list, &p->pi_state_list);
	pi_state->owner = p;
	raw_spin_unlock_irq(&p->pi_lock);
	put_task_struct(p);
	*ps = pi_state;
	return 0;
}

int lookup_pi_state(u32 __user *uaddr, u32 uval, struct futex_hash_bucket *hb,
		    union futex_key *key, struct futex_pi_state **ps, struct task_struct **exiting)
{
	struct futex_q *top_waiter = futex_top_waiter(hb, key);

	if (top_waiter)
		return attach_to_pi_state(uaddr, uval, top_waiter->pi_state, ps);
	return attach_to_pi_owner(uaddr, uval, key, ps, exiting);
}

static int lock_pi_update_atomic(u32 __user *uaddr, u32 uval, u32 newval)
{
	u32 curval;
	int err = cmpxchg_futex_value_locked(&curval, uaddr, uval, newval);

	if (unlikely(err))
		return err;
	return curval != uval ? -EAGAIN : 0;
}

/*
 * Tries to take the word for task (bucket locked): 1 taken, 0 must wait
 * (*ps set), or an error; -EBUSY hands a reference to the exiting owner.
 */
int futex_lock_pi_atomic(u32 __user *uaddr, struct futex_hash_bucket *hb, union futex_key *key,
			 struct futex_pi_state **ps, struct task_struct *task,
			 struct task_struct **exiting, int set_waiters)
{
	u32 uval, newval, vpid = (u32)task_pid_vnr(task);
	struct futex_q *top_waiter;
	int ret;

	if (get_futex_value_locked(&uval, uaddr))
		return -EFAULT;
	if ((uval & FUTEX_WORD_TID_MASK) == vpid)
		return -EDEADLK;
	top_waiter = futex_top_waiter(hb, key);
	if (top_waiter)
		return attach_to_pi_state(uaddr, uval, top_waiter->pi_state, ps);
	if (!(uval & FUTEX_WORD_TID_MASK)) {
		/* Free: taken, keeping an owner-died bit for user space to see. */
		newval = (uval & FUTEX_WORD_OWNER_DIED) | vpid;
		if (set_waiters)
			newval |= FUTEX_WORD_WAITERS;
		ret = lock_pi_update_atomic(uaddr, uval, newval);
		return ret < 0 ? ret : 1;
	}
	newval = uval | FUTEX_WORD_WAITERS;
	ret = lock_pi_update_atomic(uaddr, uval, newval);
	if (ret)
		return ret;
	return attach_to_pi_owner(uaddr, newval, key, ps, exiting);
}

/* An exiting owner: wait for its futex clean-up, then the caller starts over. */
void wait_for_owner_exiting(int ret, struct task_struct *exiting)
{
	if (ret != -EBUSY) {
		WARN_ON_ONCE(exiting);
		return;
	}
	if (WARN_ON_ONCE(!exiting))
		return;
	mutex_lock(&exiting->futex_exit_mutex);
	mutex_unlock(&exiting->futex_exit_mutex);
	put_task_struct(exiting);
}

/*
 * Makes the word and the state name the right owner after blocking (bucket
 * lock held, wait_lock taken here): argowner current takes it over; NULL
 * hands it to the rt_mutex's owner (the lock was stolen from current).
 */
int fixup_pi_state_owner(u32 __user *uaddr, struct futex_q *q,
				struct task_struct *argowner)
	__no_thread_safety_analysis /* both locks dropped around a fault */
{
	struct futex_pi_state *pi_state = q->pi_state;
	struct task_struct *oldowner, *newowner;
	u32 uval, curval, newval, newtid;
	int err = 0, ret;

	oldowner = pi_state->owner;
	raw_spin_lock_irq(&pi_state->pi_mutex.wait_lock);
retry:
	if (!argowner) {
		if (oldowner != current) {
			ret = 0;
			goto out_unlock;
		}
		if (__rt_mutex_futex_trylock(&pi_state->pi_mutex)) {
			ret = 1;
			goto out_unlock;
		}
		newowner = rt_mutex_owner(&pi_state->pi_mutex);
		/* A waiter is about to take it. */
		if (unlikely(!newowner)) {
			err = -EAGAIN;
			goto handle_err;
		}
	} else {
		WARN_ON_ONCE(argowner != current);
		if (oldowner == current) {
			ret = 1;
			goto out_unlock;
		}
		newowner = argowner;
	}
	newtid = (u32)task_pid_vnr(newowner) | FUTEX_WORD_WAITERS;
	if (!pi_state->owner)
		newtid |= FUTEX_WORD_OWNER_DIED;
	err = get_futex_value_locked(&uval, uaddr);
	if (err)
		goto handle_err;
	for (;;) {
		newval = (uval & FUTEX_WORD_OWNER_DIED) | newtid;
		err = cmpxchg_futex_value_locked(&curval, uaddr, uval, newval);
		if (err)
			goto handle_err;
		if (curval == uval)
			break;
		uval = curval;
	}
	pi_state_update_owner(pi_state, newowner);
	ret = argowner == current;
	goto out_unlock;

handle_err:
	raw_spin_unlock_irq(&pi_state->pi_mutex.wait_lock);
	spin_unlock(q->lock_ptr);
	switch (err) {
	case -EFAULT:
		err = fault_in_user_writeable(uaddr);
		break;
	case -EAGAIN:
		_cond_resched();
		err = 0;
		break;
	default:
		WARN_ON_ONCE(1);
		break;
	}
	spin_lock(q->lock_ptr);
	raw_spin_lock_irq(&pi_state->pi_mutex.wait_lock);
	/* Somebody else fixed it meanwhile. */
	if (pi_state->owner != oldowner) {
		ret = argowner == current;
		goto out_unlock;
	}
	if (!err)
		goto retry;
	/* The word stays as it is; the kernel state follows the rt_mutex. */
	pi_state_update_owner(pi_state, rt_mutex_owner(&pi_state->pi_mutex));
	ret = err;
out_unlock:
	raw_spin_unlock_irq(&pi_state->pi_mutex.wait_lock);
	return ret;
}

int fixup_owner(u32 __user *uaddr, struct futex_q *q, int locked)
{
	if (locked) {
		/* Taken, perhaps stolen on our behalf: the state must name us. */
		if (q->pi_state->owner != current)
			return fixup_pi_state_owner(uaddr, q, current);
		return 1;
	}
	/* Not taken, though the state names us: somebody stole it. */
	if (q->pi_state->owner == current)
		return fixup_pi_state_owner(uaddr, q, NULL);
	if (WARN_ON_ONCE(rt_mutex_owner(&q->pi_state->pi_mutex) == current))
		return fixup_pi_state_owner(uaddr, q, current);
	return 0;
}

/* Unqueues a PI entry and drops its state; releases the bucket lock. */
void unqueue_me_pi(struct futex_q *q) __no_thread_safety_analysis /* the lock is named through q */
{
	__unqueue_futex(q);
	BUG_ON(!q->pi_state);
	put_pi_state(q->pi_state);
	q->pi_state = NULL;
	spin_unlock(q->lock_ptr);
}

int futex_lock_pi(u32 __user *uaddr, unsigned int flags, s64 *time, int trylock)
	__no_thread_safety_analysis /* the bucket lock changes hands with wait_lock */
{
	struct hrtimer_sleeper timeout, *to;
	struct task_struct *exiting = NULL;
	struct rt_mutex_waiter rt_waiter;
	struct futex_hash_bucket *hb;
	struct futex_q q;
	int res, ret;

	if (refill_pi_state_cache())
		return -ENOMEM;
	futex_q_init(&q);
	to = futex_setup_timer(time, &timeout, FUTEX_FL_CLOCKRT, 0);
retry:
	ret = get_futex_key(uaddr, flags & FUTEX_FL_SHARED, &q.key, 1);
	if (unlikely(ret))
		goto out;
retry_private:
	hb = queue_lock(&q);
	ret = futex_lock_pi_atomic(uaddr, hb, &q.key, &q.pi_state, current, &exiting, 0);
	if (unlikely(ret)) {
		switch (ret) {
		case 1:
			ret = 0;
			goto out_unlock_put_key;
		case -EFAULT:
			goto uaddr_faulted;
		case -EBUSY:
		case -EAGAIN:
			queue_unlock(hb);
			put_futex_key(&q.key);
			wait_for_owner_exiting(ret, exiting);
			exiting = NULL;
			_cond_resched();
			goto retry;
		default:
			goto out_unlock_put_key;
		}
	}
	WARN_ON(!q.pi_state);
	__queue_me(&q, hb);

	if (trylock) {
		ret = rt_mutex_futex_trylock(&q.pi_state->pi_mutex) ? 0 : -EWOULDBLOCK;
		goto no_block;
	}
	rt_mutex_init_waiter(&rt_waiter);
	/*
	 * wait_lock before the bucket lock is dropped, so that an unlock
	 * (which takes wait_lock before dropping the bucket lock too) sees
	 * both the queued entry and its rt_mutex waiter.
	 */
	raw_spin_lock_irq(&q.pi_state->pi_mutex.wait_lock);
	spin_unlock(q.lock_ptr);
	ret = __rt_mutex_start_proxy_lock(&q.pi_state->pi_mutex, &rt_waiter, current);
	raw_spin_unlock_irq(&q.pi_state->pi_mutex.wait_lock);
	if (ret) {
		if (ret == 1)
			ret = 0;
		goto cleanup;
	}
	if (unlikely(to))
		hrtimer_start_expires(&to->timer, HRTIMER_MODE_ABS);
	ret = rt_mutex_wait_proxy_lock(&q.pi_state->pi_mutex, to, &rt_waiter);
cleanup:
	spin_lock(q.lock_ptr);
	/* Taken during the clean-up after all: success. */
	if (ret && !rt_mutex_cleanup_proxy_lock(&q.pi_state->pi_mutex, &rt_waiter))
		ret = 0;
no_block:
	res = fixup_owner(uaddr, &q, !ret);
	if (res)
		ret = res < 0 ? res : 0;
	unqueue_me_pi(&q);
	goto out_put_key;

out_unlock_put_key:
	queue_unlock(hb);
out_put_key:
	put_futex_key(&q.key);
out:
	if (to)
		hrtimer_cancel(&to->timer);
	return ret != -EINTR ? ret : -ERESTARTNOINTR;

uaddr_faulted:
	queue_unlock(hb);
	ret = fault_in_user_writeable(uaddr);
	if (ret)
		goto out_put_key;
	if (!(flags & FUTEX_FL_SHARED))
		goto retry_private;
	put_futex_key(&q.key);
	goto retry;
}

/*
 * Hands the lock to the top waiter of the rt_mutex: the word names it
 * with the waiters bit. Called with wait_lock held, releases it.
 */
static int wake_futex_pi(u32 __user *uaddr, u32 uval, struct futex_pi_state *pi_state)
	__no_thread_safety_analysis /* wait_lock taken by the caller */
{
	struct task_struct *new_owner;
	bool postunlock = false;
	DEFINE_WAKE_Q(wake_q);
	u32 curval, newval;
	int ret = 0;

	new_owner = rt_mutex_next_owner(&pi_state->pi_mutex);
	if (WARN_ON_ONCE(!new_owner)) {
		ret = -EAGAIN;
		goto out_unlock;
	}
	newval = FUTEX_WORD_WAITERS | (u32)task_pid_vnr(new_owner);
	if (cmpxchg_futex_value_locked(&curval, uaddr, uval, newval))
		ret = -EFAULT;
	else if (curval != uval)
		/* A waiter set the waiters bit meanwhile: try again. */
		ret = (curval & FUTEX_WORD_TID_MASK) == (uval & FUTEX_WORD_TID_MASK) ? -EAGAIN
										: -EINVAL;
	if (!ret) {
		pi_state_update_owner(pi_state, new_owner);
		postunlock = __rt_mutex_futex_unlock(&pi_state->pi_mutex, &wake_q);
	}
out_unlock:
	raw_spin_unlock_irq(&pi_state->pi_mutex.wait_lock);
	if (postunlock)
		rt_mutex_postunlock(&wake_q);
	return ret;
}

int futex_unlock_pi(u32 __user *uaddr, unsigned int flags)
	__no_thread_safety_analysis /* the bucket lock changes hands with wait_lock */
{
	union futex_key key = FUTEX_KEY_INIT;
	u32 curval, uval, vpid = (u32)task_pid_vnr(current);
	struct futex_hash_bucket *hb;
	struct futex_q *top_waiter;
	int ret;

retry:
	if (get_futex_value(&uval, uaddr))
		return -EFAULT;
	if ((uval & FUTEX_WORD_TID_MASK) != vpid)
		return -EPERM;
	ret = get_futex_key(uaddr, flags & FUTEX_FL_SHARED, &key, 1);
	if (ret)
		return ret;
	hb = hash_futex(&key);
	spin_lock(&hb->lock);
	top_waiter = futex_top_waiter(hb, &key);
	if (top_waiter) {
		struct futex_pi_state *pi_state = top_waiter->pi_state;

		ret = -EINVAL;
		if (!pi_state || pi_state->owner != current)
			goto out_unlock;
		get_pi_state(pi_state);
		raw_spin_lock_irq(&pi_state->pi_mutex.wait_lock);
		spin_unlock(&hb->lock);
		ret = wake_futex_pi(uaddr, uval, pi_state);
		put_pi_state(pi_state);
		if (!ret)
			goto out_putkey;
		if (ret == -EFAULT)
			goto pi_faulted;
		if (ret == -EAGAIN)
			goto pi_retry;
		goto out_putkey;
	}
	/* No waiter: the word becomes 0, waiters and owner-died bits included. */
	ret = cmpxchg_futex_value_locked(&curval, uaddr, uval, 0);
	if (ret) {
		spin_unlock(&hb->lock);
		switch (ret) {
		case -EFAULT:
			goto pi_faulted;
		case -EAGAIN:
			goto pi_retry;
		default:
			WARN_ON_ONCE(1);
			goto out_putkey;
		}
	}
	ret = curval == uval ? 0 : -EAGAIN;
out_unlock:
	spin_unlock(&hb->lock);
out_putkey:
	put_futex_key(&key);
	return ret;

pi_retry:
	put_futex_key(&key);
	_cond_resched();
	goto retry;

pi_faulted:
	put_futex_key(&key);
	ret = fault_in_user_writeable(uaddr);
	if (!ret)
		goto retry;
	return ret;
}

} /* extern "C" */
