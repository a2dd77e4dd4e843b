// SPDX-License-Identifier: GPL-2.0
/*
 * A thread's futex clean-up at exit and exec: the locks on its robust list
 * that it still holds get the owner-died bit and one waiter each is woken,
 * and the PI states it owns are released to their top waiters. The
 * clean-up holds futex_exit_mutex throughout, and lockers that find the
 * owner exiting wait for it there.
 */
#include "futex.h"
#include <norva/errno.h>
#include <norva/mutex.h>
#include <norva/pid.h>
#include <norva/slab.h>
#include <norva/sched.h>
#include <norva/uaccess.h>
#include <asm/processor.h>

extern "C" {

void futex_init_task(struct task_struct *tsk)
{
	tsk->robust_list = NULL;
	INIT_LIST_HEAD(&tsk->pi_state_list);
	tsk->pi_state_cache = NULL;
	tsk->futex_state = FUTEX_STATE_OK;
	mutex_init(&tsk->futex_exit_mutex);
}

/* An entry pointer of the list: bit 0 is the PI flag. */
static int fetch_robust_entry(u32 *entry, const u32 __user *head, unsigned int *pi)
{
	u32 uentry;

	if (copy_from_user(&uentry, head, sizeof(uentry)))
		return -EFAULT;
	*entry = uentry & ~1U;
	*pi = uentry & 1;
	return 0;
}

/*
 * The futex at uaddr of a dying thread: a lock it still owns gets the
 * owner-died bit (keeping the waiters bit) and one waiter is woken; a
 * pending operation on a free word wakes a waiter the thread may have
 * owed a wake-up. 0, or -1 (and an error) when the walk must stop.
 */
static int handle_futex_death(u32 __user *uaddr, struct task_struct *curr, unsigned int pi,
			      bool pending_op)
{
	u32 uval, nval, mval;
	int err;

	if ((unsigned long)uaddr % sizeof(u32))
		return -1;
retry:
	if (get_futex_value(&uval, uaddr))
		return -1;
	if (pending_op && !pi && !uval) {
		futex_wake(uaddr, FUTEX_FL_SHARED, 1, FUTEX_BITSET_ANY);
		return 0;
	}
	if ((uval & FUTEX_WORD_TID_MASK) != (u32)task_pid_vnr(curr))
		return 0;
	mval = (uval & FUTEX_WORD_WAITERS) | FUTEX_WORD_OWNER_DIED;
	err = cmpxchg_futex_value_locked(&nval, uaddr, uval, mval);
	if (err) {
		switch (err) {
		case -EFAULT:
			if (fault_in_user_writeable(uaddr))
				return -1;
			goto retry;
		case -EAGAIN:
			_cond_resched();
			goto retry;
		default:
			WARN_ON_ONCE(1);
			return err;
		}
	}
	if (nval != uval)
		goto retry;
	/* PI waiters get the lock through the PI state's release. */
	if (!pi && (uval & FUTEX_WORD_WAITERS))
		futex_wake(uaddr, FUTEX_FL_SHARED, 1, FUTEX_BITSET_ANY);
	return 0;
}

/*
 * Walks the user's list with faults allowed: any unreadable entry ends the
 * walk; at most ROBUST_WALK_LIMIT entries. The pending entry is handled
 * once, last, as a pending operation.
 */
static void exit_robust_list(struct task_struct *curr)
{
	struct robust_list_head __user *head = curr->robust_list;
	u32 head_list = (u32)(unsigned long)&head->list;
	unsigned int limit = ROBUST_WALK_LIMIT, pi, pip, next_pi;
	u32 entry, next_entry, pending;
	s32 futex_offset;
	int rc;

	if (fetch_robust_entry(&entry, &head->list.next, &pi))
		return;
	if (copy_from_user(&futex_offset, &head->futex_offset, sizeof(futex_offset)))
		return;
	if (fetch_robust_entry(&pending, &head->list_op_pending, &pip))
		return;
	while (entry != head_list) {
		rc = fetch_robust_entry(&next_entry, (const u32 __user *)(unsigned long)entry, &next_pi);
		if (entry != pending &&
		    handle_futex_death((u32 __user *)(unsigned long)(entry + (u32)futex_offset), curr,
				       pi, false))
			return;
		if (rc)
			return;
		entry = next_entry;
		pi = next_pi;
		if (!--limit)
			break;
		_cond_resched();
	}
	if (pending)
		handle_futex_death((u32 __user *)(unsigned long)(pending + (u32)futex_offset), curr,
				   pip, true);
}

/*
 * Releases the PI states curr owns: each rt_mutex goes to its top waiter,
 * which fixes the user word when it runs. Order: bucket lock, wait_lock,
 * pi_lock, with pi_lock dropped first and taken again last.
 */
static void exit_pi_state_list(struct task_struct *curr) __no_thread_safety_analysis /* lock hand-over as described */
{
	struct list_head *next, *head = &curr->pi_state_list;
	struct futex_pi_state *pi_state;
	struct futex_hash_bucket *hb;
	union futex_key key;

	raw_spin_lock_irq(&curr->pi_lock);
	while (!list_empty(head)) {
		next = head->next;
		pi_state = list_entry(next, struct futex_pi_state, list);
		key = pi_state->key;
		hb = hash_futex(&key);
		/* A put_pi_state in progress: let it finish. */
		if (!atomic_inc_not_zero(&pi_state->refcount)) {
			raw_spin_unlock_irq(&curr->pi_lock);
			cpu_relax();
			raw_spin_lock_irq(&curr->pi_lock);
			continue;
		}
		raw_spin_unlock_irq(&curr->pi_lock);
		spin_lock(&hb->lock);
		raw_spin_lock_irq(&pi_state->pi_mutex.wait_lock);
		raw_spin_lock(&curr->pi_lock);
		if (head->next != next) {
			raw_spin_unlock(&pi_state->pi_mutex.wait_lock);
			spin_unlock(&hb->lock);
			put_pi_state(pi_state);
			continue;
		}
		WARN_ON(pi_state->owner != curr);
		WARN_ON(list_empty(&pi_state->list));
		list_del_init(&pi_state->list);
		pi_state->owner = NULL;
		raw_spin_unlock(&curr->pi_lock);
		raw_spin_unlock_irq(&pi_state->pi_mutex.wait_lock);
		spin_unlock(&hb->lock);
		rt_mutex_futex_unlock(&pi_state->pi_mutex);
		put_pi_state(pi_state);
		raw_spin_lock_irq(&curr->pi_lock);
	}
	raw_spin_unlock_irq(&curr->pi_lock);
}

static void futex_release(struct task_struct *tsk, unsigned int final_state)
{
	mutex_lock(&tsk->futex_exit_mutex);
	/* From now on PI lockers that find tsk as owner wait on the mutex. */
	{
		nv::guard<raw_spinlock_t, nv::irq> g(&tsk->pi_lock);
		tsk->futex_state = FUTEX_STATE_EXITING;
	}
	if (unlikely(tsk->robust_list)) {
		exit_robust_list(tsk);
		tsk->robust_list = NULL;
	}
	if (unlikely(!list_empty(&tsk->pi_state_list)))
		exit_pi_state_list(tsk);
	WRITE_ONCE(tsk->futex_state, final_state);
	mutex_unlock(&tsk->futex_exit_mutex);
}

void futex_exit_release(struct task_struct *tsk)
{
	futex_release(tsk, FUTEX_STATE_DEAD);
	/* No futex operation follows: the spare state goes. */
	kfree(tsk->pi_state_cache);
	tsk->pi_state_cache = NULL;
}

void futex_exec_release(struct task_struct *tsk)
{
	futex_release(tsk, FUTEX_STATE_OK);
}

void futex_exit_recursive(struct task_struct *tsk) __no_thread_safety_analysis /* the mutex taken by the interrupted clean-up */
{
	if (tsk->futex_state == FUTEX_STATE_EXITING)
		mutex_unlock(&tsk->futex_exit_mutex);
	tsk->futex_state = FUTEX_STATE_DEAD;
}

} /* extern "C" */
