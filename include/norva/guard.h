/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Scoped lock guards: the lock is taken when the guard is made and released
 * when it goes out of scope, on every return path, in reverse order of
 * acquisition. The locking form is part of the guard's type:
 *
 *   nv::guard<spinlock_t> g(&lock);                  spin_lock / spin_unlock
 *   nv::guard<spinlock_t, nv::irq> g(&lock);         ..._irq
 *   nv::guard<spinlock_t, nv::irqsave> g(&lock);     ..._irqsave / _irqrestore
 *   nv::guard<spinlock_t, nv::bh> g(&lock);          ..._bh
 *   nv::guard<raw_spinlock_t, ...>                   the raw_spin_* forms
 *   nv::guard<rwlock_t, ...>                         write_lock and its forms
 *   nv::read_guard<rwlock_t, ...>                    read_lock and its forms
 *   nv::guard<struct mutex> g(&m);                   mutex_lock / mutex_unlock
 *
 * Each guard is a scoped capability for clang's thread-safety analysis, so
 * data __guarded_by the lock may be touched exactly while the guard lives.
 * A guard cannot be copied or moved; unlock() ends the critical section
 * early (the destructor then does nothing). Lock by hand only where the
 * critical section spans blocks.
 */
#ifndef _NORVA_GUARD_H
#define _NORVA_GUARD_H

#include <norva/compiler.h>
#include <norva/mutex.h>
#include <norva/spinlock.h>

namespace nv {

/* Locking forms. */
struct plain {};   /* the lock alone */
struct irq {};     /* local interrupts masked, unmasked at the end */
struct irqsave {}; /* local interrupts masked, the previous state restored */
struct bh {};      /* softirqs kept off the CPU */

/*
 * lock_ops<Lock, Form>: how one form takes and drops one lock type; state
 * is what the release needs (the saved interrupt flags).
 */
template <class Lock, class Form> struct lock_ops;

#define __NV_LOCK_OPS(type, form, lockfn, unlockfn)                                     \
	template <> struct lock_ops<type, form> {                                        \
		static __always_inline void lock(type *l, unsigned long &) __acquire_cap(l) { lockfn(l); } \
		static __always_inline void unlock(type *l, unsigned long) __release_cap(l) { unlockfn(l); } \
	}
#define __NV_LOCK_OPS_SAVE(type, lockfn, unlockfn)                                       \
	template <> struct lock_ops<type, irqsave> {                                     \
		static __always_inline void lock(type *l, unsigned long &f) __acquire_cap(l) { lockfn(l, f); } \
		static __always_inline void unlock(type *l, unsigned long f) __release_cap(l) { unlockfn(l, f); } \
	}

__NV_LOCK_OPS(spinlock_t, plain, spin_lock, spin_unlock);
__NV_LOCK_OPS(spinlock_t, irq, spin_lock_irq, spin_unlock_irq);
__NV_LOCK_OPS(spinlock_t, bh, spin_lock_bh, spin_unlock_bh);
__NV_LOCK_OPS_SAVE(spinlock_t, spin_lock_irqsave, spin_unlock_irqrestore);
__NV_LOCK_OPS(raw_spinlock_t, plain, raw_spin_lock, raw_spin_unlock);
__NV_LOCK_OPS(raw_spinlock_t, irq, raw_spin_lock_irq, raw_spin_unlock_irq);
__NV_LOCK_OPS(raw_spinlock_t, bh, raw_spin_lock_bh, raw_spin_unlock_bh);
__NV_LOCK_OPS_SAVE(raw_spinlock_t, raw_spin_lock_irqsave, raw_spin_unlock_irqrestore);
__NV_LOCK_OPS(rwlock_t, plain, write_lock, write_unlock);
__NV_LOCK_OPS(rwlock_t, irq, write_lock_irq, write_unlock_irq);
__NV_LOCK_OPS(rwlock_t, bh, write_lock_bh, write_unlock_bh);
__NV_LOCK_OPS_SAVE(rwlock_t, write_lock_irqsave, write_unlock_irqrestore);
__NV_LOCK_OPS(struct mutex, plain, mutex_lock, mutex_unlock);

/* The read side of a reader-writer lock. */
template <class Lock, class Form> struct read_ops;
template <> struct read_ops<rwlock_t, plain> {
	static __always_inline void lock(rwlock_t *l, unsigned long &) __acquire_shared_cap(l) { read_lock(l); }
	static __always_inline void unlock(rwlock_t *l, unsigned long) __release_shared_cap(l) { read_unlock(l); }
};
template <> struct read_ops<rwlock_t, irq> {
	static __always_inline void lock(rwlock_t *l, unsigned long &) __acquire_shared_cap(l) { read_lock_irq(l); }
	static __always_inline void unlock(rwlock_t *l, unsigned long) __release_shared_cap(l) { read_unlock_irq(l); }
};
template <> struct read_ops<rwlock_t, bh> {
	static __always_inline void lock(rwlock_t *l, unsigned long &) __acquire_shared_cap(l) { read_lock_bh(l); }
	static __always_inline void unlock(rwlock_t *l, unsigned long) __release_shared_cap(l) { read_unlock_bh(l); }
};
template <> struct read_ops<rwlock_t, irqsave> {
	static __always_inline void lock(rwlock_t *l, unsigned long &f) __acquire_shared_cap(l) { read_lock_irqsave(l, f); }
	static __always_inline void unlock(rwlock_t *l, unsigned long f) __release_shared_cap(l) { read_unlock_irqrestore(l, f); }
};

#undef __NV_LOCK_OPS
#undef __NV_LOCK_OPS_SAVE

/*
 * The guard bodies take and drop the lock through lock_ops, which the
 * analysis does not follow into; the constructor and destructor
 * annotations are what callers are checked against.
 */
template <class Lock, class Form = plain> class __scoped_capability guard {
public:
	explicit __always_inline guard(Lock *l) __acquire_cap(l) __no_thread_safety_analysis
		: lock_(l)
	{
		lock_ops<Lock, Form>::lock(l, flags_);
	}
	__always_inline ~guard() __release_cap() __no_thread_safety_analysis
	{
		if (lock_)
			lock_ops<Lock, Form>::unlock(lock_, flags_);
	}
	/* Ends the critical section before the end of the scope. */
	__always_inline void unlock() __release_cap() __no_thread_safety_analysis
	{
		lock_ops<Lock, Form>::unlock(lock_, flags_);
		lock_ = nullptr;
	}
	guard(const guard &) = delete;
	guard &operator=(const guard &) = delete;

private:
	Lock *lock_;
	unsigned long flags_ = 0;
};

template <class Lock, class Form = plain> class __scoped_capability read_guard {
public:
	explicit __always_inline read_guard(Lock *l) __acquire_shared_cap(l) __no_thread_safety_analysis
		: lock_(l)
	{
		read_ops<Lock, Form>::lock(l, flags_);
	}
	__always_inline ~read_guard() __release_generic_cap() __no_thread_safety_analysis
	{
		if (lock_)
			read_ops<Lock, Form>::unlock(lock_, flags_);
	}
	__always_inline void unlock() __release_generic_cap() __no_thread_safety_analysis
	{
		read_ops<Lock, Form>::unlock(lock_, flags_);
		lock_ = nullptr;
	}
	read_guard(const read_guard &) = delete;
	read_guard &operator=(const read_guard &) = delete;

private:
	Lock *lock_;
	unsigned long flags_ = 0;
};

} // namespace nv

#endif /* _NORVA_GUARD_H */
