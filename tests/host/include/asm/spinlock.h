/* Host test double: the same ticket lock on the host's atomics. */
#ifndef _HOST_ASM_SPINLOCK_H
#define _HOST_ASM_SPINLOCK_H

#include <norva/types.h>
#include <asm/barrier.h>
#include <asm/spinlock_types.h>

/*
 * A CPU must never take a spin lock it already holds: the ticket word has
 * no owner and would wait for itself forever. The tests check it: each
 * host thread (a CPU) keeps the locks it holds and aborts on re-entry.
 */
inline thread_local const void *host_held_locks[64];
inline thread_local int host_nr_held;

void host_spin_reentered(const void *lock); /* aborts with a message */

static __always_inline void host_note_locked(const void *lock)
{
	if (host_nr_held < 64)
		host_held_locks[host_nr_held++] = lock;
}

static __always_inline void host_note_unlocked(const void *lock)
{
	for (int i = host_nr_held - 1; i >= 0; i--)
		if (host_held_locks[i] == lock) {
			host_held_locks[i] = host_held_locks[--host_nr_held];
			return;
		}
}

/* A recorded lock whose word is free was left behind (say, on a reused stack). */
static __always_inline void host_check_not_held(const arch_spinlock_t *lock)
{
	for (int i = 0; i < host_nr_held; i++)
		if (host_held_locks[i] == lock) {
			arch_spinlock_t v;
			v.slock = __atomic_load_n(&lock->slock, __ATOMIC_RELAXED);
			if (v.tickets.owner != v.tickets.next)
				host_spin_reentered(lock);
			host_held_locks[i] = host_held_locks[--host_nr_held];
			return;
		}
}

static __always_inline void arch_spin_lock(arch_spinlock_t *lock)
{
	arch_spinlock_t v;

	host_check_not_held(lock);
	v.slock = __atomic_fetch_add(&lock->slock, 1u << TICKET_SHIFT, __ATOMIC_ACQUIRE);
	while (v.tickets.next != __atomic_load_n(&lock->tickets.owner, __ATOMIC_ACQUIRE))
		__builtin_ia32_pause();
	host_note_locked(lock);
}

static __always_inline int arch_spin_trylock(arch_spinlock_t *lock)
{
	arch_spinlock_t v;
	v.slock = __atomic_load_n(&lock->slock, __ATOMIC_RELAXED);
	if (v.tickets.owner != v.tickets.next)
		return 0;
	u32 want = v.slock + (1u << TICKET_SHIFT);
	if (!__atomic_compare_exchange_n(&lock->slock, &v.slock, want, false, __ATOMIC_ACQUIRE,
					 __ATOMIC_RELAXED))
		return 0;
	host_note_locked(lock);
	return 1;
}

static __always_inline void arch_spin_unlock(arch_spinlock_t *lock)
{
	host_note_unlocked(lock);
	__atomic_fetch_add(&lock->tickets.owner, 1, __ATOMIC_RELEASE);
}

static __always_inline int arch_spin_value_unlocked(arch_spinlock_t lock)
{
	return lock.tickets.owner == lock.tickets.next;
}

static __always_inline int arch_spin_is_locked(arch_spinlock_t *lock)
{
	arch_spinlock_t v;
	v.slock = __atomic_load_n(&lock->slock, __ATOMIC_RELAXED);
	return !arch_spin_value_unlocked(v);
}

static __always_inline int arch_spin_is_contended(arch_spinlock_t *lock)
{
	arch_spinlock_t v;
	v.slock = __atomic_load_n(&lock->slock, __ATOMIC_RELAXED);
	return (u16)(v.tickets.next - v.tickets.owner) > 1;
}

/* Reader-writer lock word: reader count, or 0x80000000 for a writer. */
static __always_inline int arch_read_trylock(arch_rwlock_t *rw)
{
	u32 v = __atomic_load_n(&rw->lock, __ATOMIC_RELAXED);
	do {
		if ((v + 1) & 0x80000000u)
			return 0;
	} while (!__atomic_compare_exchange_n(&rw->lock, &v, v + 1, false, __ATOMIC_ACQUIRE,
					      __ATOMIC_RELAXED));
	return 1;
}

static __always_inline void arch_read_lock(arch_rwlock_t *rw)
{
	while (!arch_read_trylock(rw))
		__builtin_ia32_pause();
}

static __always_inline void arch_read_unlock(arch_rwlock_t *rw)
{
	__atomic_fetch_sub(&rw->lock, 1, __ATOMIC_RELEASE);
}

static __always_inline int arch_write_trylock(arch_rwlock_t *rw)
{
	u32 v = 0;
	return __atomic_compare_exchange_n(&rw->lock, &v, 0x80000000u, false, __ATOMIC_ACQUIRE,
					   __ATOMIC_RELAXED);
}

static __always_inline void arch_write_lock(arch_rwlock_t *rw)
{
	while (!arch_write_trylock(rw))
		__builtin_ia32_pause();
}

static __always_inline void arch_write_unlock(arch_rwlock_t *rw)
{
	__atomic_store_n(&rw->lock, 0, __ATOMIC_RELEASE);
}

#endif
