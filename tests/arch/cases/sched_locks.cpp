// SPDX-License-Identifier: GPL-2.0
// kernel: kernel/locking/spinlock.cpp
/*
 * The spin and reader-writer lock words on the processor: ticket
 * arithmetic with its 16-bit wrap, trylock results, reader counts and the
 * writer bit, interrupt masking of the saving forms, the bottom-half count.
 */
#include "harness.h"
#include <norva/preempt.h>
#include <norva/spinlock.h>

asm(".globl __lock_text_start\n.set __lock_text_start, 0x1000\n"
    ".globl __lock_text_end\n.set __lock_text_end, 0x2000\n");

static int bh_enables;
extern "C" void __local_bh_enable_ip(unsigned long ip, unsigned int cnt)
{
	bh_enables++;
	current_thread_info()->preempt_count -= (int)cnt;
}

/* The thread_info the lock code reads: at the base of this 8 KiB stack block. */
static void reset_thread_info(void)
{
	current_thread_info()->preempt_count = 0;
}

ARCH_TEST(ticket_wraps_in_each_half)
{
	raw_spinlock_t lock;
	lock.raw_lock.slock = 0xffffffff; /* free: owner = next = 0xffff */
	_raw_spin_lock(&lock);
	CHECK_EQ(lock.raw_lock.slock, 0x0000ffff); /* next carried out, owner untouched */
	CHECK(raw_spin_is_locked(&lock));
	raw_spin_unlock(&lock);
	CHECK_EQ(lock.raw_lock.slock, 0x00000000); /* owner wrapped, no carry into next */
	CHECK(!raw_spin_is_locked(&lock));
}

ARCH_TEST(trylock_takes_only_a_free_lock)
{
	raw_spinlock_t lock;
	lock.raw_lock.slock = 0x00050005;
	CHECK_EQ(_raw_spin_trylock(&lock), 1);
	CHECK_EQ(lock.raw_lock.slock, 0x00060005); /* next only */
	CHECK_EQ(_raw_spin_trylock(&lock), 0);
	CHECK_EQ(lock.raw_lock.slock, 0x00060005); /* unchanged */
	raw_spin_unlock(&lock);
	CHECK_EQ(lock.raw_lock.slock, 0x00060006);
	lock.raw_lock.slock = 0xffffffff;
	CHECK_EQ(_raw_spin_trylock(&lock), 1);
	CHECK_EQ(lock.raw_lock.slock, 0x0000ffff);
}

ARCH_TEST(trylock_bh_undoes_its_count_when_busy)
{
	reset_thread_info();
	raw_spinlock_t lock;
	lock.raw_lock.slock = 0x00010000; /* held */
	CHECK_EQ(_raw_spin_trylock_bh(&lock), 0);
	CHECK_EQ(preempt_count(), 0);
	CHECK_EQ(bh_enables, 1);
	lock.raw_lock.slock = 0;
	CHECK_EQ(_raw_spin_trylock_bh(&lock), 1);
	CHECK_EQ(preempt_count(), 0x200);
	_raw_spin_unlock_bh(&lock);
	CHECK_EQ(preempt_count(), 0);
	CHECK_EQ(lock.raw_lock.slock, 0x00010001);
}

ARCH_TEST(irqsave_keeps_an_outer_mask)
{
	raw_spinlock_t a, b;
	a.raw_lock.slock = b.raw_lock.slock = 0;
	arch_local_irq_disable();
	unsigned long fa = _raw_spin_lock_irqsave(&a);
	CHECK(irqs_disabled_flags(fa));
	unsigned long fb = _raw_spin_lock_irqsave(&b);
	_raw_spin_unlock_irqrestore(&b, fb);
	_raw_spin_unlock_irqrestore(&a, fa);
	CHECK(irqs_disabled()); /* masked on entry, masked on exit */
}

ARCH_TEST(rwlock_words)
{
	rwlock_t rw;
	rw.raw_lock.lock = 0;
	_raw_read_lock(&rw);
	_raw_read_lock(&rw);
	CHECK_EQ(rw.raw_lock.lock, 2);
	CHECK_EQ(_raw_write_trylock(&rw), 0);
	CHECK_EQ(_raw_read_trylock(&rw), 1);
	CHECK_EQ(rw.raw_lock.lock, 3);
	read_unlock(&rw);
	read_unlock(&rw);
	read_unlock(&rw);
	CHECK_EQ(rw.raw_lock.lock, 0);
	_raw_write_lock(&rw);
	CHECK_EQ(rw.raw_lock.lock, 0x80000000);
	CHECK_EQ(_raw_read_trylock(&rw), 0);
	CHECK_EQ(_raw_write_trylock(&rw), 0);
	CHECK_EQ(rw.raw_lock.lock, 0x80000000);
	write_unlock(&rw);
	CHECK_EQ(rw.raw_lock.lock, 0);
	CHECK_EQ(_raw_write_trylock(&rw), 1);
	unsigned long flags = arch_local_irq_save();
	_raw_write_unlock_irqrestore(&rw, flags);
	CHECK_EQ(rw.raw_lock.lock, 0);
}

ARCH_TEST(lock_text_bounds)
{
	CHECK_EQ(in_lock_functions(0x1000), 1);
	CHECK_EQ(in_lock_functions(0x1fff), 1);
	CHECK_EQ(in_lock_functions(0x2000), 0);
	CHECK_EQ(in_lock_functions(0xfff), 0);
}
