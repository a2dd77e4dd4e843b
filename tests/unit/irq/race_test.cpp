// Races on an interrupt descriptor, with two host threads as two CPUs that
// start each round together: a hard-interrupt thread wake against a wake by
// dev_id under the descriptor lock (no one-shot bit may be lost), and the
// spurious-interrupt disable against disable_irq/enable_irq (no nesting
// level may be lost).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "irq_host.h"

extern "C" {
void rc_wake_hard(unsigned int irq, void *dev);
void rc_forget_wakes(unsigned int irq);
void rc_spurious_trip(unsigned int irq);
void irq_wake_thread(unsigned int irq, void *dev_id);
}

namespace {

struct Race : ::testing::Test {
	void SetUp() override
	{
		kt_reset();
		host_log_clear();
		kt_set_jiffies(1000);
	}
};

int dev_a, dev_b;

// Runs first() on a second thread and second() on this one, rounds times,
// each round started on both at once; check() runs after each round.
template <class A, class B, class C> void race(int rounds, A first, B second, C check)
{
	std::atomic<int> go{0}, done{0};
	std::thread other([&] {
		for (int r = 1; r <= rounds; r++) {
			while (go.load() != r)
				;
			first();
			done.store(r);
		}
	});
	for (int r = 1; r <= rounds; r++) {
		go.store(r);
		second();
		while (done.load() != r)
			;
		check(r);
	}
	other.join();
}

TEST_F(Race, OneshotBitOfAHardWakeSurvivesAWakeByDevId)
{
	int irq = kt_line(KT_LEVEL, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, true, IRQ_REQ_SHARED | IRQ_REQ_ONESHOT, &dev_a), 0);
	ASSERT_EQ(kt_request(irq, 1, true, IRQ_REQ_SHARED | IRQ_REQ_ONESHOT, &dev_b), 0);
	rc_wake_hard(irq, &dev_a);
	unsigned long mask_a = kt_oneshot(irq);
	rc_forget_wakes(irq);
	irq_wake_thread(irq, &dev_b);
	unsigned long both = mask_a | kt_oneshot(irq);
	ASSERT_NE(mask_a, both);

	int lost = 0;
	race(
		20000, [&] { rc_wake_hard(irq, &dev_a); }, [&] { irq_wake_thread(irq, &dev_b); },
		[&](int r) {
			if (kt_oneshot(irq) != both && !lost)
				lost = r;
			rc_forget_wakes(irq);
		});
	EXPECT_EQ(lost, 0) << "a one-shot bit was lost in round " << lost;
	EXPECT_TRUE(kt_free(irq, &dev_a));
	EXPECT_TRUE(kt_free(irq, &dev_b));
}

TEST_F(Race, SpuriousDisableKeepsTheDepthOfAConcurrentDisable)
{
	int irq = kt_line(KT_FASTEOI, 0, false, false);
	ASSERT_EQ(kt_request(irq, 0, false, 0, &dev_a), 0);

	unsigned int bad = 0;
	race(
		10000,
		[&] {
			kt_disable_nosync(irq);
			kt_enable(irq);
		},
		[&] {
			rc_spurious_trip(irq);
			kt_enable(irq);
		},
		[&](int) {
			if (!bad)
				bad = kt_depth(irq);
		});
	EXPECT_EQ(bad, 0u) << "nesting depth after balanced disables and enables";
	EXPECT_EQ(host_log().find("Unbalanced enable"), std::string::npos);
	EXPECT_TRUE(kt_free(irq, &dev_a));
}

} // namespace
