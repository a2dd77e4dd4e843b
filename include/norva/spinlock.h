/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Spin locks: busy-waiting mutual exclusion between CPUs. Nothing may sleep
 * while one is held. The _irq forms also mask local interrupts (and the
 * unlock unmasks them); the _irqsave forms store the previous interrupt
 * state in flags and the restore puts it back; the _bh forms keep softirqs
 * off the CPU while the lock is held. Taking a lock the CPU already holds
 * waits forever: the ticket word has no owner record.
 *
 * The plain, _irq and _irqsave operations are expanded in place; the
 * out-of-line _raw_* set (kernel/locking/spinlock.cpp, in the lock text
 * section that in_lock_functions recognises) serves modules and the
 * bottom-half forms.
 *
 * The analysis sees a lock taken or released through each operation's
 * annotation; the bodies, which work on the lock word, are not analysed.
 */
#ifndef _NORVA_SPINLOCK_H
#define _NORVA_SPINLOCK_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/bug.h>
#include <norva/irqflags.h>
#include <norva/spinlock_types.h>
#include <asm/barrier.h>
#include <asm/spinlock.h>

static __always_inline void raw_spin_lock_init(raw_spinlock_t *lock)
{
	arch_spinlock_t unlocked = __ARCH_SPIN_LOCK_UNLOCKED;
	lock->raw_lock = unlocked;
}

static __always_inline void raw_spin_lock(raw_spinlock_t *lock) __acquire_cap(lock)
	__no_thread_safety_analysis
{
	arch_spin_lock(&lock->raw_lock);
}

/* Returns 1 with the lock held, or 0 at once when it is taken. */
static __always_inline int raw_spin_trylock(raw_spinlock_t *lock) __try_acquire_cap(1, lock)
	__no_thread_safety_analysis
{
	return arch_spin_trylock(&lock->raw_lock);
}

static __always_inline void raw_spin_unlock(raw_spinlock_t *lock) __release_cap(lock)
	__no_thread_safety_analysis
{
	arch_spin_unlock(&lock->raw_lock);
}

static __always_inline void raw_spin_lock_irq(raw_spinlock_t *lock) __acquire_cap(lock)
	__no_thread_safety_analysis
{
	arch_local_irq_disable();
	arch_spin_lock(&lock->raw_lock);
}

static __always_inline void raw_spin_unlock_irq(raw_spinlock_t *lock) __release_cap(lock)
	__no_thread_safety_analysis
{
	arch_spin_unlock(&lock->raw_lock);
	arch_local_irq_enable();
}

static __always_inline unsigned long __raw_spin_lock_irqsave(raw_spinlock_t *lock)
	__acquire_cap(lock) __no_thread_safety_analysis
{
	unsigned long flags = arch_local_irq_save();
	arch_spin_lock(&lock->raw_lock);
	return flags;
}

static __always_inline void raw_spin_unlock_irqrestore(raw_spinlock_t *lock, unsigned long flags)
	__release_cap(lock) __no_thread_safety_analysis
{
	arch_spin_unlock(&lock->raw_lock);
	arch_local_irq_restore(flags);
}

#define raw_spin_lock_irqsave(lock, flags)                 \
	do {                                                   \
		(flags) = __raw_spin_lock_irqsave(lock);           \
	} while (0)

static __always_inline int raw_spin_is_locked(raw_spinlock_t *lock)
{
	return arch_spin_is_locked(&lock->raw_lock);
}

/* spinlock_t: the same operations on the wrapped raw lock. */

static __always_inline void spin_lock_init(spinlock_t *lock) { raw_spin_lock_init(&lock->rlock); }

static __always_inline void spin_lock(spinlock_t *lock) __acquire_cap(lock)
	__no_thread_safety_analysis
{
	raw_spin_lock(&lock->rlock);
}

static __always_inline int spin_trylock(spinlock_t *lock) __try_acquire_cap(1, lock)
	__no_thread_safety_analysis
{
	return raw_spin_trylock(&lock->rlock);
}

static __always_inline void spin_unlock(spinlock_t *lock) __release_cap(lock)
	__no_thread_safety_analysis
{
	raw_spin_unlock(&lock->rlock);
}

static __always_inline void spin_lock_irq(spinlock_t *lock) __acquire_cap(lock)
	__no_thread_safety_analysis
{
	raw_spin_lock_irq(&lock->rlock);
}

static __always_inline void spin_unlock_irq(spinlock_t *lock) __release_cap(lock)
	__no_thread_safety_analysis
{
	raw_spin_unlock_irq(&lock->rlock);
}

static __always_inline unsigned long __spin_lock_irqsave(spinlock_t *lock) __acquire_cap(lock)
	__no_thread_safety_analysis
{
	return __raw_spin_lock_irqsave(&lock->rlock);
}

static __always_inline void spin_unlock_irqrestore(spinlock_t *lock, unsigned long flags)
	__release_cap(lock) __no_thread_safety_analysis
{
	raw_spin_unlock_irqrestore(&lock->rlock, flags);
}

#define spin_lock_irqsave(lock, flags)                     \
	do {                                                   \
		(flags) = __spin_lock_irqsave(lock);               \
	} while (0)

static __always_inline int spin_is_locked(spinlock_t *lock) { return raw_spin_is_locked(&lock->rlock); }

static __always_inline int spin_is_contended(spinlock_t *lock)
{
	return arch_spin_is_contended(&lock->rlock.raw_lock);
}

#define assert_spin_locked(lock) BUG_ON(!spin_is_locked(lock))

__BEGIN_DECLS
void _raw_spin_lock(raw_spinlock_t *lock) __acquire_cap(lock);
void _raw_spin_lock_irq(raw_spinlock_t *lock) __acquire_cap(lock);
unsigned long _raw_spin_lock_irqsave(raw_spinlock_t *lock) __acquire_cap(lock);
void _raw_spin_lock_bh(raw_spinlock_t *lock) __acquire_cap(lock);
int _raw_spin_trylock(raw_spinlock_t *lock) __try_acquire_cap(1, lock);
int _raw_spin_trylock_bh(raw_spinlock_t *lock) __try_acquire_cap(1, lock);
void _raw_spin_unlock_irqrestore(raw_spinlock_t *lock, unsigned long flags) __release_cap(lock);
void _raw_spin_unlock_bh(raw_spinlock_t *lock) __release_cap(lock);
/* 1 when addr lies in the out-of-line lock functions. */
int in_lock_functions(unsigned long addr);
__END_DECLS

#define raw_spin_lock_bh(lock) _raw_spin_lock_bh(lock)
#define raw_spin_unlock_bh(lock) _raw_spin_unlock_bh(lock)
#define raw_spin_trylock_bh(lock) _raw_spin_trylock_bh(lock)

static __always_inline void spin_lock_bh(spinlock_t *lock) __acquire_cap(lock)
	__no_thread_safety_analysis
{
	_raw_spin_lock_bh(&lock->rlock);
}

static __always_inline void spin_unlock_bh(spinlock_t *lock) __release_cap(lock)
	__no_thread_safety_analysis
{
	_raw_spin_unlock_bh(&lock->rlock);
}

static __always_inline int spin_trylock_bh(spinlock_t *lock) __try_acquire_cap(1, lock)
	__no_thread_safety_analysis
{
	return _raw_spin_trylock_bh(&lock->rlock);
}

/* Returns the lock (for spin_lock_irqsave on a spinlock_t's raw lock). */
static __always_inline raw_spinlock_t *spinlock_check(spinlock_t *lock)
{
	return &lock->rlock;
}

#include <norva/rwlock.h>

__BEGIN_DECLS
/*
 * Decrements the counter; returns 1 with lock held when it dropped to 0, or
 * 0 without the lock. The lock is taken only when the count may reach 0.
 */
int _atomic_dec_and_lock(atomic_t *atomic, spinlock_t *lock) __try_acquire_cap(1, lock);
int _atomic_dec_and_lock_irqsave(atomic_t *atomic, spinlock_t *lock, unsigned long *flags)
	__try_acquire_cap(1, lock);
__END_DECLS

#define atomic_dec_and_lock(atomic, lock) _atomic_dec_and_lock((atomic), (lock))
#define atomic_dec_and_lock_irqsave(atomic, lock, flags) \
	_atomic_dec_and_lock_irqsave((atomic), (lock), &(flags))

#endif /* _NORVA_SPINLOCK_H */
