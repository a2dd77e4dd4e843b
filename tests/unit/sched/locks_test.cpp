// Spin-lock entry points as the host sees them: the bottom-half forms'
// preemption count, interrupt-state nesting and reader-writer trylocks.
#include <gtest/gtest.h>

#include "sched_host.h"

namespace {

constexpr unsigned long PSR_I_BIT = 0x80;

TEST(SpinLock, TrylockBhRestoresPreemptCountWhenBusy)
{
	fx_boot(1);
	raw_spinlock_t lock = {0};
	_raw_spin_lock(&lock);
	int before = fx_preempt_count();
	int bh = fx_bh_enables;
	EXPECT_EQ(_raw_spin_trylock_bh(&lock), 0);
	EXPECT_EQ(fx_preempt_count(), before);
	EXPECT_EQ(fx_bh_enables, bh + 1);
	EXPECT_EQ(lock.slock, 0x00010000u); // the failed try took no ticket

	raw_spinlock_t free_lock = {0};
	EXPECT_EQ(_raw_spin_trylock_bh(&free_lock), 1);
	EXPECT_EQ(fx_preempt_count(), before + 0x200); // bottom halves off while held
	_raw_spin_unlock_bh(&free_lock);
	EXPECT_EQ(fx_preempt_count(), before);
	EXPECT_EQ(free_lock.slock, 0x00010001u);
	_raw_spin_unlock_irqrestore(&lock, fx_cpsr());
}

TEST(SpinLockDeathTest, ReTakingAHeldLockIsCaught)
{
	// On the processor this would wait for itself forever.
	EXPECT_DEATH(
		{
			raw_spinlock_t l = {0};
			_raw_spin_lock(&l);
			_raw_spin_lock(&l);
		},
		"taken again by the CPU holding it");
}

TEST(SpinLock, IrqsaveNestsAndRestoresTheOuterState)
{
	fx_boot(1);
	raw_spinlock_t a = {0}, b = {0};
	ASSERT_EQ(fx_cpsr() & PSR_I_BIT, 0u);
	unsigned long fa = _raw_spin_lock_irqsave(&a);
	unsigned long fb = _raw_spin_lock_irqsave(&b); // interrupts already masked
	_raw_spin_unlock_irqrestore(&b, fb);
	EXPECT_NE(fx_cpsr() & PSR_I_BIT, 0u); // still masked: the outer lock is held
	_raw_spin_unlock_irqrestore(&a, fa);
	EXPECT_EQ(fx_cpsr() & PSR_I_BIT, 0u);
}

TEST(RwLock, TrylocksFollowTheWord)
{
	struct Row {
		unsigned word;
		int read_ok, write_ok;
		unsigned after_read;
	} rows[] = {
		{0, 1, 1, 1},
		{2, 1, 0, 3},                   // readers hold: another reader, no writer
		{0x80000000u, 0, 0, 0x80000000u}, // a writer holds
	};
	for (const Row &r : rows) {
		rwlock_t l = {r.word};
		EXPECT_EQ(_raw_read_trylock(&l), r.read_ok) << r.word;
		EXPECT_EQ(l.lock, r.after_read);
		rwlock_t w = {r.word};
		EXPECT_EQ(_raw_write_trylock(&w), r.write_ok) << r.word;
		EXPECT_EQ(w.lock, r.write_ok ? 0x80000000u : r.word);
	}
}

} // namespace
