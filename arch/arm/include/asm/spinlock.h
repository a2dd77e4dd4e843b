/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ARMv7 ticket spin lock: a locker takes the next ticket with an exclusive
 * add of 1 << 16 and waits (wfe) until the owner half reaches its ticket;
 * unlocking advances the owner half and wakes the waiters (dsb; sev).
 * Reader-writer locks: the word counts readers, or is 0x80000000 while a
 * writer holds it.
 */
#ifndef _ASM_ARM_SPINLOCK_H
#define _ASM_ARM_SPINLOCK_H

#include <norva/types.h>
#include <asm/barrier.h>
#include <asm/spinlock_types.h>

static __always_inline void dsb_sev(void)
{
	dsb(ishst);
	sev();
}

/* Fetch the line for writing before the exclusive load. */
static __always_inline void prefetchw(const void *ptr)
{
	__asm__ __volatile__("pldw	%a0" : : "p"(ptr));
}

static __always_inline void arch_spin_lock(arch_spinlock_t *lock)
{
	u32 tmp;
	arch_spinlock_t lockval;

	prefetchw(&lock->slock);
	__asm__ __volatile__("1:	ldrex	%0, [%4]\n"
			     "	add	%1, %0, %5\n"
			     "	strex	%2, %1, [%4]\n"
			     "	teq	%2, #0\n"
			     "	bne	1b"
			     : "=&r"(lockval.slock), "=&r"(tmp), "=&r"(tmp), "+Qo"(lock->slock)
			     : "r"(&lock->slock), "I"(1 << TICKET_SHIFT)
			     : "cc");
	while (lockval.tickets.next != lockval.tickets.owner) {
		wfe();
		lockval.tickets.owner = READ_ONCE(lock->tickets.owner);
	}
	smp_mb();
}

/* Takes the lock only if it is free; returns 1 when taken. */
static __always_inline int arch_spin_trylock(arch_spinlock_t *lock)
{
	u32 slock, contended, res;

	prefetchw(&lock->slock);
	do {
		__asm__ __volatile__("	ldrex	%0, [%4]\n"
				     "	mov	%2, #0\n"
				     "	subs	%1, %0, %0, ror #16\n"
				     "	addeq	%0, %0, %5\n"
				     "	strexeq	%2, %0, [%4]"
				     : "=&r"(slock), "=&r"(contended), "=&r"(res), "+Qo"(lock->slock)
				     : "r"(&lock->slock), "I"(1 << TICKET_SHIFT)
				     : "cc");
	} while (res);
	if (!contended) {
		smp_mb();
		return 1;
	}
	return 0;
}

static __always_inline void arch_spin_unlock(arch_spinlock_t *lock)
{
	smp_mb();
	lock->tickets.owner++;
	dsb_sev();
}

static __always_inline int arch_spin_value_unlocked(arch_spinlock_t lock)
{
	return lock.tickets.owner == lock.tickets.next;
}

static __always_inline int arch_spin_is_locked(arch_spinlock_t *lock)
{
	arch_spinlock_t v;
	v.slock = READ_ONCE(lock->slock);
	return !arch_spin_value_unlocked(v);
}

static __always_inline int arch_spin_is_contended(arch_spinlock_t *lock)
{
	arch_spinlock_t v;
	v.slock = READ_ONCE(lock->slock);
	return (u16)(v.tickets.next - v.tickets.owner) > 1;
}

static __always_inline void arch_write_lock(arch_rwlock_t *rw)
{
	u32 tmp;

	prefetchw(&rw->lock);
	__asm__ __volatile__("1:	ldrex	%0, [%1]\n"
			     "	teq	%0, #0\n"
			     "	wfene\n"
			     "	strexeq	%0, %2, [%1]\n"
			     "	teq	%0, #0\n"
			     "	bne	1b"
			     : "=&r"(tmp)
			     : "r"(&rw->lock), "r"(0x80000000)
			     : "cc", "memory");
	smp_mb();
}

static __always_inline int arch_write_trylock(arch_rwlock_t *rw)
{
	u32 contended, res;

	prefetchw(&rw->lock);
	do {
		__asm__ __volatile__("	ldrex	%0, [%2]\n"
				     "	mov	%1, #0\n"
				     "	teq	%0, #0\n"
				     "	strexeq	%1, %3, [%2]"
				     : "=&r"(contended), "=&r"(res)
				     : "r"(&rw->lock), "r"(0x80000000)
				     : "cc", "memory");
	} while (res);
	if (!contended) {
		smp_mb();
		return 1;
	}
	return 0;
}

static __always_inline void arch_write_unlock(arch_rwlock_t *rw)
{
	smp_mb();
	__asm__ __volatile__("str	%1, [%0]\n" : : "r"(&rw->lock), "r"(0) : "cc", "memory");
	dsb_sev();
}

/* A negative sum means a writer holds the word: wait, store nothing. */
static __always_inline void arch_read_lock(arch_rwlock_t *rw)
{
	u32 tmp, tmp2;

	prefetchw(&rw->lock);
	__asm__ __volatile__("1:	ldrex	%0, [%2]\n"
			     "	adds	%0, %0, #1\n"
			     "	strexpl	%1, %0, [%2]\n"
			     "	wfemi\n"
			     "	rsbpls	%0, %1, #0\n"
			     "	bmi	1b"
			     : "=&r"(tmp), "=&r"(tmp2)
			     : "r"(&rw->lock)
			     : "cc", "memory");
	smp_mb();
}

/* The last reader out wakes waiting writers. */
static __always_inline void arch_read_unlock(arch_rwlock_t *rw)
{
	u32 tmp, tmp2;

	smp_mb();
	prefetchw(&rw->lock);
	__asm__ __volatile__("1:	ldrex	%0, [%2]\n"
			     "	sub	%0, %0, #1\n"
			     "	strex	%1, %0, [%2]\n"
			     "	teq	%1, #0\n"
			     "	bne	1b"
			     : "=&r"(tmp), "=&r"(tmp2)
			     : "r"(&rw->lock)
			     : "cc", "memory");
	if (tmp == 0)
		dsb_sev();
}

static __always_inline int arch_read_trylock(arch_rwlock_t *rw)
{
	u32 contended, res;

	prefetchw(&rw->lock);
	do {
		__asm__ __volatile__("	ldrex	%0, [%2]\n"
				     "	mov	%1, #0\n"
				     "	adds	%0, %0, #1\n"
				     "	strexpl	%1, %0, [%2]"
				     : "=&r"(contended), "=&r"(res)
				     : "r"(&rw->lock)
				     : "cc", "memory");
	} while (res);
	/* A sum with bit 31 set: a writer holds the lock. */
	if (contended < 0x80000000) {
		smp_mb();
		return 1;
	}
	return 0;
}

#endif
