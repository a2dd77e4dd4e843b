/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ARMv7 ticket spin lock: a locker takes the next ticket with an exclusive
 * add of 1 << 16 and waits (wfe) until the owner half reaches its ticket;
 * unlocking advances the owner half and wakes the waiters (dsb; sev).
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

static __always_inline void arch_spin_lock(arch_spinlock_t *lock)
{
	u32 tmp;
	arch_spinlock_t lockval;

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

#endif
