/* Host test double: the same ticket lock on the host's atomics. */
#ifndef _HOST_ASM_SPINLOCK_H
#define _HOST_ASM_SPINLOCK_H

#include <norva/types.h>
#include <asm/barrier.h>
#include <asm/spinlock_types.h>

static __always_inline void arch_spin_lock(arch_spinlock_t *lock)
{
	arch_spinlock_t v;
	v.slock = __atomic_fetch_add(&lock->slock, 1u << TICKET_SHIFT, __ATOMIC_ACQUIRE);
	while (v.tickets.next != __atomic_load_n(&lock->tickets.owner, __ATOMIC_ACQUIRE))
		__builtin_ia32_pause();
}

static __always_inline int arch_spin_trylock(arch_spinlock_t *lock)
{
	arch_spinlock_t v;
	v.slock = __atomic_load_n(&lock->slock, __ATOMIC_RELAXED);
	if (v.tickets.owner != v.tickets.next)
		return 0;
	u32 want = v.slock + (1u << TICKET_SHIFT);
	return __atomic_compare_exchange_n(&lock->slock, &v.slock, want, false, __ATOMIC_ACQUIRE,
					   __ATOMIC_RELAXED);
}

static __always_inline void arch_spin_unlock(arch_spinlock_t *lock)
{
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

#endif
