/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Reader-writer spin locks. Readers are admitted while no writer holds the
 * lock, also while writers wait, so readers may starve a writer. The lock
 * operations are out of line (kernel/locking/spinlock.cpp); the unlocks,
 * apart from the restoring and bottom-half ones, are expanded in place.
 * Include through <norva/spinlock.h>. As for spin locks, the analysis
 * follows the annotations and does not analyse the unlock bodies.
 */
#ifndef _NORVA_RWLOCK_H
#define _NORVA_RWLOCK_H

#include <norva/rwlock_types.h>

__BEGIN_DECLS
void _raw_read_lock(rwlock_t *lock) __acquire_shared_cap(lock);
void _raw_read_lock_irq(rwlock_t *lock) __acquire_shared_cap(lock);
unsigned long _raw_read_lock_irqsave(rwlock_t *lock) __acquire_shared_cap(lock);
void _raw_read_lock_bh(rwlock_t *lock) __acquire_shared_cap(lock);
int _raw_read_trylock(rwlock_t *lock) __try_acquire_shared_cap(1, lock);
void _raw_read_unlock_irqrestore(rwlock_t *lock, unsigned long flags) __release_shared_cap(lock);
void _raw_read_unlock_bh(rwlock_t *lock) __release_shared_cap(lock);
void _raw_write_lock(rwlock_t *lock) __acquire_cap(lock);
void _raw_write_lock_irq(rwlock_t *lock) __acquire_cap(lock);
unsigned long _raw_write_lock_irqsave(rwlock_t *lock) __acquire_cap(lock);
void _raw_write_lock_bh(rwlock_t *lock) __acquire_cap(lock);
int _raw_write_trylock(rwlock_t *lock) __try_acquire_cap(1, lock);
void _raw_write_unlock_irqrestore(rwlock_t *lock, unsigned long flags) __release_cap(lock);
void _raw_write_unlock_bh(rwlock_t *lock) __release_cap(lock);
__END_DECLS

static __always_inline void rwlock_init(rwlock_t *lock)
{
	arch_rwlock_t unlocked = __ARCH_RW_LOCK_UNLOCKED;
	lock->raw_lock = unlocked;
}

#define read_lock(lock) _raw_read_lock(lock)
#define read_lock_irq(lock) _raw_read_lock_irq(lock)
#define read_lock_bh(lock) _raw_read_lock_bh(lock)
#define read_lock_irqsave(lock, flags)                  \
	do {                                                \
		(flags) = _raw_read_lock_irqsave(lock);         \
	} while (0)
#define read_trylock(lock) _raw_read_trylock(lock)
#define read_unlock_irqrestore(lock, flags) _raw_read_unlock_irqrestore((lock), (flags))
#define read_unlock_bh(lock) _raw_read_unlock_bh(lock)

#define write_lock(lock) _raw_write_lock(lock)
#define write_lock_irq(lock) _raw_write_lock_irq(lock)
#define write_lock_bh(lock) _raw_write_lock_bh(lock)
#define write_lock_irqsave(lock, flags)                 \
	do {                                                \
		(flags) = _raw_write_lock_irqsave(lock);        \
	} while (0)
#define write_trylock(lock) _raw_write_trylock(lock)
#define write_unlock_irqrestore(lock, flags) _raw_write_unlock_irqrestore((lock), (flags))
#define write_unlock_bh(lock) _raw_write_unlock_bh(lock)

static __always_inline void read_unlock(rwlock_t *lock) __release_shared_cap(lock)
	__no_thread_safety_analysis
{
	arch_read_unlock(&lock->raw_lock);
}

static __always_inline void read_unlock_irq(rwlock_t *lock) __release_shared_cap(lock)
	__no_thread_safety_analysis
{
	arch_read_unlock(&lock->raw_lock);
	arch_local_irq_enable();
}

static __always_inline void write_unlock(rwlock_t *lock) __release_cap(lock)
	__no_thread_safety_analysis
{
	arch_write_unlock(&lock->raw_lock);
}

static __always_inline void write_unlock_irq(rwlock_t *lock) __release_cap(lock)
	__no_thread_safety_analysis
{
	arch_write_unlock(&lock->raw_lock);
	arch_local_irq_enable();
}

#endif
