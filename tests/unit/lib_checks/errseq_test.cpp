// Error sequences and once-only calls.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host.h"

typedef uint32_t errseq_t;
extern "C" {
errseq_t errseq_set(errseq_t *eseq, int err);
errseq_t errseq_sample(errseq_t *eseq);
int errseq_check(errseq_t *eseq, errseq_t since);
int errseq_check_and_advance(errseq_t *eseq, errseq_t *since);
bool fx_do_once(int add);
int fx_once_runs(void);
}

TEST(Errseq, InvalidErrorsWarnAndChangeNothing)
{
	for (int bad : {0, 5, -4096, INT32_MIN, INT32_MAX}) {
		errseq_t e = 0x2005;
		host_warnings_clear();
		host_log_clear();
		errseq_set(&e, bad);
		EXPECT_EQ(e, 0x2005u) << bad;
		EXPECT_EQ(host_warnings(), 1) << bad;
		EXPECT_NE(host_log().find("err = " + std::to_string(bad) + "\n"), std::string::npos);
	}
	errseq_t e = 0;
	EXPECT_EQ(errseq_set(&e, -4095), 4095u); // the largest error fits
}

TEST(Errseq, ObserverSeesEachErrorOnce)
{
	errseq_t e = 0;
	EXPECT_EQ(errseq_set(&e, -5), 5u);
	EXPECT_EQ(errseq_sample(&e), 0u); // unseen: a new observer still gets it

	errseq_t a = 0, b = 0;
	EXPECT_EQ(errseq_check(&e, a), -5);
	EXPECT_EQ(errseq_check_and_advance(&e, &a), -5);
	EXPECT_EQ(e, 0x1005u); // seen
	EXPECT_EQ(a, 0x1005u);
	EXPECT_EQ(errseq_check_and_advance(&e, &a), 0);
	EXPECT_EQ(errseq_check(&e, a), 0);
	// The second observer, also from 0, gets it as well.
	EXPECT_EQ(errseq_check_and_advance(&e, &b), -5);
	EXPECT_EQ(errseq_check_and_advance(&e, &b), 0);

	// An observer that starts now does not see the old error.
	errseq_t c = errseq_sample(&e);
	EXPECT_EQ(c, 0x1005u);
	EXPECT_EQ(errseq_check_and_advance(&e, &c), 0);
}

TEST(Errseq, CounterStepsOnlyAfterSeen)
{
	errseq_t e = 0;
	errseq_set(&e, -5);
	EXPECT_EQ(errseq_set(&e, -5), 5u); // unseen: unchanged, no step
	errseq_set(&e, -28);
	EXPECT_EQ(e, 28u); // replaced, still no step

	errseq_t a = 0, b = 0;
	EXPECT_EQ(errseq_check_and_advance(&e, &a), -28);
	EXPECT_EQ(errseq_check_and_advance(&e, &b), -28);
	EXPECT_EQ(errseq_set(&e, -5), 0x2005u); // seen: counter step, seen cleared
	EXPECT_EQ(errseq_check_and_advance(&e, &a), -5);
	EXPECT_EQ(errseq_check_and_advance(&e, &b), -5);
	EXPECT_EQ(errseq_set(&e, -5), 0x4005u); // the same error again is reported again
	EXPECT_EQ(errseq_check_and_advance(&e, &a), -5);

	// The counter wraps modulo 2^19 without touching the low bits.
	errseq_t w = 0xffffe000u | 0x1000 | 5;
	EXPECT_EQ(errseq_set(&w, -7), 7u);
}

TEST(Errseq, CheckOfFlagOnlyChangeIsZero)
{
	errseq_t e = 0x1000; // seen flag only, no error number
	EXPECT_EQ(errseq_check(&e, 0), 0);
	errseq_t since = 0;
	EXPECT_EQ(errseq_check_and_advance(&e, &since), 0);
	EXPECT_EQ(since, 0x1000u);
}

TEST(Errseq, ConcurrentSettersAllCount)
{
	errseq_t e = 0;
	std::atomic<int> go{0};
	std::vector<std::thread> ts;
	for (int t = 0; t < 4; t++)
		ts.emplace_back([&, t] {
			while (!go)
				;
			for (int i = 0; i < 2000; i++) {
				errseq_t since = 0x1000;
				errseq_set(&e, -(1 + t));
				errseq_check_and_advance(&e, &since);
			}
		});
	go = 1;
	for (auto &t : ts)
		t.join();
	EXPECT_GE(e & 0xfff, 1u);
	EXPECT_LE(e & 0xfff, 4u);
}

TEST(DoOnce, RacingCallersRunItOnce)
{
	std::atomic<int> go{0};
	std::atomic<int> winners{0};
	std::vector<std::thread> ts;
	for (int t = 0; t < 8; t++)
		ts.emplace_back([&] {
			while (!go)
				;
			for (int i = 0; i < 100; i++)
				if (fx_do_once(1))
					winners++;
		});
	go = 1;
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(fx_once_runs(), 1);
	EXPECT_EQ(winners.load(), 1);
	EXPECT_FALSE(fx_do_once(1));
	EXPECT_EQ(fx_once_runs(), 1);
}
