// SPDX-License-Identifier: GPL-2.0
/*
 * Reader-writer semaphores (see <norva/rwsem.h> for the count encoding).
 *
 * The fast paths change count with one atomic addition; a result that
 * shows contention sends the caller to a slow path under wait_lock. A
 * release that leaves no active locker while waiters exist grants the lock
 * to the head of the queue: every reader up to the first writer at once
 * (their units are counted before any of them is let go), or a writer,
 * which is woken and must still take the lock itself. Writers spin on a
 * running writer owner before queueing.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/irqflags.h>
#include <norva/preempt.h>
#include <norva/rcupdate.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/wake_q.h>
#include <norva/spinlock.h>

#define __sched __attribute__((section(".sched.text"))) noinline

/* What a wake-up may grant: the head writer or readers, readers only, or
 * readers joining a read hold the caller already has. */
enum rwsem_wake_type {
	RWSEM_WAKE_ANY,
	RWSEM_WAKE_READERS,
	RWSEM_WAKE_READ_OWNED,
};

/* Removes the waiting bias, or the reverse of a writer's RWC_WRITE plus a reader. */
#define RWC_UNBIAS (-RWC_WAITING)

static inline void rwsem_set_owner(struct rw_semaphore *sem)
{
	WRITE_ONCE(sem->owner, current);
}

/* Readers write the marker only when it is not already there. */
static inline void rwsem_set_reader_owned(struct rw_semaphore *sem)
{
	if (READ_ONCE(sem->owner) != RWSEM_READER_OWNED)
		WRITE_ONCE(sem->owner, RWSEM_READER_OWNED);
}

static inline bool rwsem_owner_is_writer(struct task_struct *owner)
{
	return owner && !((unsigned long)owner & 1);
}

/*
 * Grants the lock to the head of the queue (not empty): the readers there
 * all together, raising count for them before any is let go, or, for
 * RWSEM_WAKE_ANY, wakes the head writer to try for itself.
 */
static void __rwsem_mark_wake(struct rw_semaphore *sem, enum rwsem_wake_type wake_type,
			      struct wake_q_head *wake_q) __requires(sem->wait_lock)
{
	struct rwsem_waiter *waiter, *tmp;
	long grant = 0, woken = 0, adjustment;
	LIST_HEAD(wlist);

	waiter = list_first_entry(&sem->wait_list, struct rwsem_waiter, list);
	if (waiter->type == RWSEM_WAITING_FOR_WRITE) {
		if (wake_type == RWSEM_WAKE_ANY)
			wake_q_add(wake_q, waiter->task);
		return;
	}

	/* A read grant first, so that no writer slips in while readers wake. */
	if (wake_type != RWSEM_WAKE_READ_OWNED) {
		grant = RWC_ACTIVE;
		for (;;) {
			if (atomic_fetch_add(RWC_ACTIVE, &sem->count) >= RWC_WAITING)
				break;
			/* A writer holds the lock: it will wake the queue itself. */
			if (atomic_add_return(-RWC_ACTIVE, &sem->count) < RWC_WAITING)
				return;
		}
		rwsem_set_reader_owned(sem);
	}

	list_for_each_entry_safe(waiter, tmp, &sem->wait_list, list) {
		if (waiter->type == RWSEM_WAITING_FOR_WRITE)
			break;
		woken++;
		list_move_tail(&waiter->list, &wlist);
	}
	adjustment = woken * RWC_ACTIVE - grant;
	if (list_empty(&sem->wait_list))
		adjustment -= RWC_WAITING;
	if (adjustment)
		atomic_add((int)adjustment, &sem->count);

	list_for_each_entry_safe(waiter, tmp, &wlist, list) {
		struct task_struct *tsk = waiter->task;

		get_task_struct(tsk);
		list_del(&waiter->list);
		/* From here the sleeper may return and its stack entry vanish. */
		smp_store_release(&waiter->task, (struct task_struct *)NULL);
		wake_q_add(wake_q, tsk);
		put_task_struct(tsk);
	}
}

/* ---- Readers ---- */

static __sched struct rw_semaphore *__rwsem_down_read_failed_common(struct rw_semaphore *sem,
								     long state)
{
	long count, adjustment = -RWC_ACTIVE;
	struct rwsem_waiter waiter;
	DEFINE_WAKE_Q(wake_q);

	waiter.task = current;
	waiter.type = RWSEM_WAITING_FOR_READ;

	raw_spin_lock_irq(&sem->wait_lock);
	if (list_empty(&sem->wait_list))
		adjustment += RWC_WAITING;
	list_add_tail(&waiter.list, &sem->wait_list);
	count = atomic_add_return((int)adjustment, &sem->count);

	/*
	 * No active locker at all, or only readers and this waiter made the
	 * queue: nobody else will release, so grant now (maybe to us).
	 */
	if (count == RWC_WAITING || (count > RWC_WAITING && adjustment != -RWC_ACTIVE))
		__rwsem_mark_wake(sem, RWSEM_WAKE_ANY, &wake_q);
	raw_spin_unlock_irq(&sem->wait_lock);
	wake_up_q(&wake_q);

	for (;;) {
		set_current_state(state);
		if (!smp_load_acquire(&waiter.task))
			break;
		if (signal_pending_state(state, current)) {
			raw_spin_lock_irq(&sem->wait_lock);
			if (waiter.task)
				goto out_nolock;
			/* The grant won the race: keep it. */
			raw_spin_unlock_irq(&sem->wait_lock);
			break;
		}
		schedule();
	}
	__set_current_state(ST_RUN);
	return sem;

out_nolock:
	list_del(&waiter.list);
	if (list_empty(&sem->wait_list))
		atomic_add(RWC_UNBIAS, &sem->count);
	raw_spin_unlock_irq(&sem->wait_lock);
	__set_current_state(ST_RUN);
	return (struct rw_semaphore *)ERR_PTR(-EINTR);
}

/* ---- Writers: optimistic spinning ---- */

/* Whether the owner is a writer that runs (or no owner is recorded). */
static bool rwsem_can_spin_on_owner(struct rw_semaphore *sem)
{
	struct task_struct *owner;
	bool ret = true;

	if (need_resched())
		return false;
	rcu_read_lock();
	owner = READ_ONCE(sem->owner);
	if (owner)
		ret = rwsem_owner_is_writer(owner) && READ_ONCE(owner->on_cpu);
	rcu_read_unlock();
	return ret;
}

/* Takes the lock without queueing when no locker is active. */
static bool rwsem_try_write_lock_unqueued(struct rw_semaphore *sem)
{
	int count = atomic_read(&sem->count);

	while (count == 0 || count == (int)RWC_WAITING) {
		int old = atomic_cmpxchg_acquire(&sem->count, count, count + (int)RWC_WRITE);

		if (old == count) {
			rwsem_set_owner(sem);
			return true;
		}
		count = old;
	}
	return false;
}

/* Spins while the writer owner runs; true when it changed to none or a writer. */
static bool rwsem_spin_on_owner(struct rw_semaphore *sem)
{
	struct task_struct *owner = READ_ONCE(sem->owner);

	if ((unsigned long)owner & 1)
		return false;
	rcu_read_lock();
	while (owner && READ_ONCE(sem->owner) == owner) {
		if (!READ_ONCE(owner->on_cpu) || need_resched()) {
			rcu_read_unlock();
			return false;
		}
		cpu_relax();
	}
	rcu_read_unlock();
	return !((unsigned long)READ_ONCE(sem->owner) & 1);
}

static bool rwsem_optimistic_spin(struct rw_semaphore *sem)
{
	bool taken = false;

	preempt_disable();
	if (!rwsem_can_spin_on_owner(sem))
		goto done;
	if (!osq_lock(&sem->osq))
		goto done;
	while (rwsem_spin_on_owner(sem)) {
		if (rwsem_try_write_lock_unqueued(sem)) {
			taken = true;
			break;
		}
		/* The new holder may not have recorded itself yet: let it run. */
		if (!READ_ONCE(sem->owner) && (need_resched() || current->prio < MAX_RT_PRIO))
			break;
		cpu_relax();
	}
	osq_unlock(&sem->osq);
done:
	preempt_enable();
	return taken;
}

/* ---- Writers: queueing ---- */

/* A queued writer takes the lock once no locker is active. */
static bool rwsem_try_write_lock(long count, struct rw_semaphore *sem) __requires(sem->wait_lock)
{
	int locked;

	if (count != RWC_WAITING)
		return false;
	/* The bias stays for those still queued behind. */
	locked = (int)(list_is_singular(&sem->wait_list) ? RWC_WRITE : RWC_WRITE + RWC_WAITING);
	if (atomic_cmpxchg_acquire(&sem->count, (int)RWC_WAITING, locked) != (int)RWC_WAITING)
		return false;
	rwsem_set_owner(sem);
	return true;
}

static __sched struct rw_semaphore *__rwsem_down_write_failed_common(struct rw_semaphore *sem,
								      long state)
{
	struct rwsem_waiter waiter;
	bool waiting = true;
	long count;
	DEFINE_WAKE_Q(wake_q);

	/* Undo the fast path's addition. */
	count = atomic_add_return(-(int)RWC_WRITE, &sem->count);
	if (rwsem_optimistic_spin(sem))
		return sem;

	waiter.task = current;
	waiter.type = RWSEM_WAITING_FOR_WRITE;
	raw_spin_lock_irq(&sem->wait_lock);
	if (list_empty(&sem->wait_list))
		waiting = false;
	list_add_tail(&waiter.list, &sem->wait_list);

	if (waiting) {
		count = atomic_read(&sem->count);
		/* Readers hold the lock: the readers queued at the head may join them. */
		if (count > RWC_WAITING) {
			__rwsem_mark_wake(sem, RWSEM_WAKE_READERS, &wake_q);
			wake_up_q(&wake_q);
			wake_q_init(&wake_q);
		}
	} else {
		count = atomic_add_return((int)RWC_WAITING, &sem->count);
	}

	set_current_state(state);
	for (;;) {
		if (rwsem_try_write_lock(count, sem))
			break;
		raw_spin_unlock_irq(&sem->wait_lock);
		do {
			if (signal_pending_state(state, current))
				goto out_nolock;
			schedule();
			set_current_state(state);
		} while ((count = atomic_read(&sem->count)) & RWC_ACTIVE_MASK);
		raw_spin_lock_irq(&sem->wait_lock);
	}
	__set_current_state(ST_RUN);
	list_del(&waiter.list);
	raw_spin_unlock_irq(&sem->wait_lock);
	return sem;

out_nolock:
	__set_current_state(ST_RUN);
	raw_spin_lock_irq(&sem->wait_lock);
	list_del(&waiter.list);
	if (list_empty(&sem->wait_list))
		atomic_add(RWC_UNBIAS, &sem->count);
	else
		/* Those behind a departing writer may be admissible now. */
		__rwsem_mark_wake(sem, RWSEM_WAKE_ANY, &wake_q);
	raw_spin_unlock_irq(&sem->wait_lock);
	wake_up_q(&wake_q);
	return (struct rw_semaphore *)ERR_PTR(-EINTR);
}

extern "C" {

void __init_rwsem(struct rw_semaphore *sem, const char *name, struct lock_class_key *key)
{
	atomic_long_set(&sem->count, 0);
	INIT_LIST_HEAD(&sem->wait_list);
	raw_spin_lock_init(&sem->wait_lock);
	osq_lock_init(&sem->osq);
	sem->owner = NULL;
}
EXPORT_SYMBOL(__init_rwsem);

__sched struct rw_semaphore *rwsem_down_read_failed(struct rw_semaphore *sem)
{
	return __rwsem_down_read_failed_common(sem, ST_DEEP);
}
EXPORT_SYMBOL(rwsem_down_read_failed);

__sched struct rw_semaphore *rwsem_down_read_failed_killable(struct rw_semaphore *sem)
{
	return __rwsem_down_read_failed_common(sem, ST_KILLABLE_SLEEP);
}
EXPORT_SYMBOL(rwsem_down_read_failed_killable);

__sched struct rw_semaphore *rwsem_down_write_failed(struct rw_semaphore *sem)
{
	return __rwsem_down_write_failed_common(sem, ST_DEEP);
}
EXPORT_SYMBOL(rwsem_down_write_failed);

__sched struct rw_semaphore *rwsem_down_write_failed_killable(struct rw_semaphore *sem)
{
	return __rwsem_down_write_failed_common(sem, ST_KILLABLE_SLEEP);
}
EXPORT_SYMBOL(rwsem_down_write_failed_killable);

/*
 * After a release with waiters. With spinners queued, only try for
 * wait_lock: a spinner takes the lock, or the holder of wait_lock grants.
 */
struct rw_semaphore *rwsem_wake(struct rw_semaphore *sem) __no_thread_safety_analysis /* conditional lock */
{
	unsigned long flags;
	DEFINE_WAKE_Q(wake_q);

	smp_rmb();
	if (osq_is_locked(&sem->osq)) {
		smp_rmb();
		local_irq_save(flags);
		if (!raw_spin_trylock(&sem->wait_lock)) {
			local_irq_restore(flags);
			return sem;
		}
	} else {
		raw_spin_lock_irqsave(&sem->wait_lock, flags);
	}
	if (!list_empty(&sem->wait_list))
		__rwsem_mark_wake(sem, RWSEM_WAKE_ANY, &wake_q);
	raw_spin_unlock_irqrestore(&sem->wait_lock, flags);
	wake_up_q(&wake_q);
	return sem;
}
EXPORT_SYMBOL(rwsem_wake);

struct rw_semaphore *rwsem_downgrade_wake(struct rw_semaphore *sem)
{
	DEFINE_WAKE_Q(wake_q);

	{
		nv::guard<raw_spinlock_t, nv::irqsave> g(&sem->wait_lock);
		if (!list_empty(&sem->wait_list))
			__rwsem_mark_wake(sem, RWSEM_WAKE_READ_OWNED, &wake_q);
	}
	wake_up_q(&wake_q);
	return sem;
}
EXPORT_SYMBOL(rwsem_downgrade_wake);

__sched void down_read(struct rw_semaphore *sem) __no_thread_safety_analysis /* taken here */
{
	_cond_resched();
	if (unlikely(atomic_add_return_acquire(RWC_ACTIVE, &sem->count) <= 0))
		rwsem_down_read_failed(sem);
	rwsem_set_reader_owned(sem);
}
EXPORT_SYMBOL(down_read);

__sched int down_read_killable(struct rw_semaphore *sem) __no_thread_safety_analysis /* taken on 0 */
{
	_cond_resched();
	if (unlikely(atomic_add_return_acquire(RWC_ACTIVE, &sem->count) <= 0))
		if (IS_ERR(rwsem_down_read_failed_killable(sem)))
			return -EINTR;
	rwsem_set_reader_owned(sem);
	return 0;
}
EXPORT_SYMBOL(down_read_killable);

int down_read_trylock(struct rw_semaphore *sem) __no_thread_safety_analysis /* taken on 1 */
{
	int count = atomic_read(&sem->count);

	while (count >= 0) {
		int old = atomic_cmpxchg_acquire(&sem->count, count, count + RWC_ACTIVE);

		if (old == count) {
			rwsem_set_reader_owned(sem);
			return 1;
		}
		count = old;
	}
	return 0;
}
EXPORT_SYMBOL(down_read_trylock);

void up_read(struct rw_semaphore *sem) __no_thread_safety_analysis /* released here */
{
	int count = atomic_sub_return_release(RWC_ACTIVE, &sem->count);

	/* The last active locker left and waiters are queued. */
	if (unlikely(count < -1 && !(count & RWC_ACTIVE_MASK)))
		rwsem_wake(sem);
}
EXPORT_SYMBOL(up_read);

__sched void down_write(struct rw_semaphore *sem) __no_thread_safety_analysis /* taken here */
{
	_cond_resched();
	if (unlikely(atomic_add_return_acquire((int)RWC_WRITE, &sem->count) != (int)RWC_WRITE))
		rwsem_down_write_failed(sem);
	rwsem_set_owner(sem);
}
EXPORT_SYMBOL(down_write);

__sched int down_write_killable(struct rw_semaphore *sem) __no_thread_safety_analysis /* taken on 0 */
{
	_cond_resched();
	if (unlikely(atomic_add_return_acquire((int)RWC_WRITE, &sem->count) != (int)RWC_WRITE))
		if (IS_ERR(rwsem_down_write_failed_killable(sem)))
			return -EINTR;
	rwsem_set_owner(sem);
	return 0;
}
EXPORT_SYMBOL(down_write_killable);

int down_write_trylock(struct rw_semaphore *sem) __no_thread_safety_analysis /* taken on 1 */
{
	if (atomic_cmpxchg_acquire(&sem->count, 0, (int)RWC_WRITE) != 0)
		return 0;
	rwsem_set_owner(sem);
	return 1;
}
EXPORT_SYMBOL(down_write_trylock);

void up_write(struct rw_semaphore *sem) __no_thread_safety_analysis /* released here */
{
	/* Cleared first: a spinner must not see a departed writer as running. */
	WRITE_ONCE(sem->owner, (struct task_struct *)NULL);
	if (unlikely(atomic_sub_return_release((int)RWC_WRITE, &sem->count) < 0))
		rwsem_wake(sem);
}
EXPORT_SYMBOL(up_write);

void downgrade_write(struct rw_semaphore *sem) __no_thread_safety_analysis /* the hold changes kind */
{
	rwsem_set_reader_owned(sem);
	if (unlikely(atomic_add_return_release(-(int)RWC_WRITE + RWC_ACTIVE, &sem->count) < 0))
		rwsem_downgrade_wake(sem);
}
EXPORT_SYMBOL(downgrade_write);

} /* extern "C" */
