// SPDX-License-Identifier: GPL-2.0
/*
 * The out-of-line spin and reader-writer lock operations, all in the lock
 * text section so that in_lock_functions can tell a program counter inside
 * them. The bottom-half forms raise preempt_count by one bottom-half unit
 * before touching the lock and release the lock before re-enabling bottom
 * halves, so pending softirqs run only once the lock is free.
 *
 * Each operation here is where a lock word becomes held or free; the
 * analysis sees that only through the declarations' annotations, so the
 * bodies are not analysed.
 */
#include <norva/export.h>
#include <norva/interrupt.h>
#include <norva/preempt.h>
#include <norva/spinlock.h>

extern char __lock_text_start[], __lock_text_end[];

#define __lockfunc __attribute__((section(".spinlock.text"))) noinline
#define caller_ip() ((unsigned long)__builtin_return_address(0))

extern "C" {

__lockfunc void _raw_spin_lock(raw_spinlock_t *lock) __no_thread_safety_analysis
{
	arch_spin_lock(&lock->raw_lock);
}
EXPORT_SYMBOL(_raw_spin_lock);

__lockfunc void _raw_spin_lock_irq(raw_spinlock_t *lock) __no_thread_safety_analysis
{
	arch_local_irq_disable();
	arch_spin_lock(&lock->raw_lock);
}
EXPORT_SYMBOL(_raw_spin_lock_irq);

__lockfunc unsigned long _raw_spin_lock_irqsave(raw_spinlock_t *lock) __no_thread_safety_analysis
{
	unsigned long flags = arch_local_irq_save();

	arch_spin_lock(&lock->raw_lock);
	return flags;
}
EXPORT_SYMBOL(_raw_spin_lock_irqsave);

__lockfunc void _raw_spin_lock_bh(raw_spinlock_t *lock) __no_thread_safety_analysis
{
	__preempt_count_add(SOFTIRQ_LOCK_OFFSET);
	barrier();
	arch_spin_lock(&lock->raw_lock);
}
EXPORT_SYMBOL(_raw_spin_lock_bh);

__lockfunc int _raw_spin_trylock(raw_spinlock_t *lock) __no_thread_safety_analysis
{
	return arch_spin_trylock(&lock->raw_lock);
}
EXPORT_SYMBOL(_raw_spin_trylock);

__lockfunc int _raw_spin_trylock_bh(raw_spinlock_t *lock) __no_thread_safety_analysis
{
	__preempt_count_add(SOFTIRQ_LOCK_OFFSET);
	barrier();
	if (arch_spin_trylock(&lock->raw_lock))
		return 1;
	__local_bh_enable_ip(caller_ip(), SOFTIRQ_LOCK_OFFSET);
	return 0;
}
EXPORT_SYMBOL(_raw_spin_trylock_bh);

__lockfunc void _raw_spin_unlock_irqrestore(raw_spinlock_t *lock, unsigned long flags)
	__no_thread_safety_analysis
{
	arch_spin_unlock(&lock->raw_lock);
	arch_local_irq_restore(flags);
}
EXPORT_SYMBOL(_raw_spin_unlock_irqrestore);

__lockfunc void _raw_spin_unlock_bh(raw_spinlock_t *lock) __no_thread_safety_analysis
{
	arch_spin_unlock(&lock->raw_lock);
	__local_bh_enable_ip(caller_ip(), SOFTIRQ_LOCK_OFFSET);
}
EXPORT_SYMBOL(_raw_spin_unlock_bh);

__lockfunc void _raw_read_lock(rwlock_t *lock) __no_thread_safety_analysis
{
	arch_read_lock(&lock->raw_lock);
}
EXPORT_SYMBOL(_raw_read_lock);

__lockfunc void _raw_read_lock_irq(rwlock_t *lock) __no_thread_safety_analysis
{
	arch_local_irq_disable();
	arch_read_lock(&lock->raw_lock);
}
EXPORT_SYMBOL(_raw_read_lock_irq);

__lockfunc unsigned long _raw_read_lock_irqsave(rwlock_t *lock) __no_thread_safety_analysis
{
	unsigned long flags = arch_local_irq_save();

	arch_read_lock(&lock->raw_lock);
	return flags;
}
EXPORT_SYMBOL(_raw_read_lock_irqsave);

__lockfunc void _raw_read_lock_bh(rwlock_t *lock) __no_thread_safety_analysis
{
	__preempt_count_add(SOFTIRQ_LOCK_OFFSET);
	barrier();
	arch_read_lock(&lock->raw_lock);
}
EXPORT_SYMBOL(_raw_read_lock_bh);

__lockfunc int _raw_read_trylock(rwlock_t *lock) __no_thread_safety_analysis
{
	return arch_read_trylock(&lock->raw_lock);
}
EXPORT_SYMBOL(_raw_read_trylock);

__lockfunc void _raw_read_unlock_irqrestore(rwlock_t *lock, unsigned long flags) __no_thread_safety_analysis
{
	arch_read_unlock(&lock->raw_lock);
	arch_local_irq_restore(flags);
}
EXPORT_SYMBOL(_raw_read_unlock_irqrestore);

__lockfunc void _raw_read_unlock_bh(rwlock_t *lock) __no_thread_safety_analysis
{
	arch_read_unlock(&lock->raw_lock);
	__local_bh_enable_ip(caller_ip(), SOFTIRQ_LOCK_OFFSET);
}
EXPORT_SYMBOL(_raw_read_unlock_bh);

__lockfunc void _raw_write_lock(rwlock_t *lock) __no_thread_safety_analysis
{
	arch_write_lock(&lock->raw_lock);
}
EXPORT_SYMBOL(_raw_write_lock);

__lockfunc void _raw_write_lock_irq(rwlock_t *lock) __no_thread_safety_analysis
{
	arch_local_irq_disable();
	arch_write_lock(&lock->raw_lock);
}
EXPORT_SYMBOL(_raw_write_lock_irq);

__lockfunc unsigned long _raw_write_lock_irqsave(rwlock_t *lock) __no_thread_safety_analysis
{
	unsigned long flags = arch_local_irq_save();

	arch_write_lock(&lock->raw_lock);
	return flags;
}
EXPORT_SYMBOL(_raw_write_lock_irqsave);

__lockfunc void _raw_write_lock_bh(rwlock_t *lock) __no_thread_safety_analysis
{
	__preempt_count_add(SOFTIRQ_LOCK_OFFSET);
	barrier();
	arch_write_lock(&lock->raw_lock);
}
EXPORT_SYMBOL(_raw_write_lock_bh);

__lockfunc int _raw_write_trylock(rwlock_t *lock) __no_thread_safety_analysis
{
	return arch_write_trylock(&lock->raw_lock);
}
EXPORT_SYMBOL(_raw_write_trylock);

__lockfunc void _raw_write_unlock_irqrestore(rwlock_t *lock, unsigned long flags)
	__no_thread_safety_analysis
{
	arch_write_unlock(&lock->raw_lock);
	arch_local_irq_restore(flags);
}
EXPORT_SYMBOL(_raw_write_unlock_irqrestore);

__lockfunc void _raw_write_unlock_bh(rwlock_t *lock) __no_thread_safety_analysis
{
	arch_write_unlock(&lock->raw_lock);
	__local_bh_enable_ip(caller_ip(), SOFTIRQ_LOCK_OFFSET);
}
EXPORT_SYMBOL(_raw_write_unlock_bh);

int in_lock_functions(unsigned long addr)
{
	return addr >= (unsigned long)__lock_text_start && addr < (unsigned long)__lock_text_end;
}
EXPORT_SYMBOL(in_lock_functions);

} /* extern "C" */
