// The global load average: convergence for a constant load, catch-up over
// missed periods against period-by-period decay, the idle buckets and the
// per-CPU folds, and the text form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "pelt_host.h"
#include "sched_host.h"

namespace {

constexpr unsigned long kFreq = 1251; // jiffies per period
constexpr unsigned long kDelay = 10;  // ticks the global update waits
constexpr unsigned long kExp[3] = {1884, 2014, 2037};

class LoadAvg : public ::testing::Test {
protected:
	void SetUp() override
	{
		fx_boot(1);
		px_loadavg_reset(5000);
		px_set_active(0, 0, 0);
	}

	// Runs the global update at the moment the current period's fold is due.
	void next_period()
	{
		jiffies = calc_load_update + kDelay;
		calc_global_load(0);
	}
};

TEST_F(LoadAvg, ConstantLoadConvergesWithoutOvershoot)
{
	for (long tasks : {1L, 2L}) {
		SCOPED_TRACE(tasks);
		px_loadavg_reset(5000);
		px_set_load_tasks(tasks);
		const unsigned long target = (unsigned long)tasks * 2048;
		unsigned long prev[3] = {0, 0, 0};
		for (int period = 1; period <= 720; period++) { // one hour
			next_period();
			for (int i = 0; i < 3; i++) {
				ASSERT_LE(avenrun[i], target) << period;
				ASSERT_GE(avenrun[i], prev[i]) << period;
				prev[i] = avenrun[i];
			}
			if (period == 12) {
				// One minute: 1 - e^-1 of the way, each period rounding up by < 1.
				double want = target * (1 - std::pow(kExp[0] / 2048.0, 12));
				EXPECT_NEAR((double)avenrun[0], want, 12.0);
			}
		}
		EXPECT_EQ(avenrun[0], target);
		EXPECT_EQ(avenrun[1], target);
		EXPECT_GE((double)avenrun[2], 0.97 * target);
	}
}

TEST_F(LoadAvg, CatchUpOverMissedPeriodsMatchesDecayPeriodByPeriod)
{
	struct Start {
		unsigned long loads[3];
		long tasks;
	} starts[] = {
		{{3 * 2048, 5000, 3500}, 0}, // falling to idle
		{{100, 200, 300}, 4},        // rising
		{{2048, 2048, 2048}, 1},     // steady
		{{6000, 1000, 9000}, 2},
	};
	for (const Start &st : starts) {
		for (unsigned int periods : {1u, 2u, 3u, 7u, 12u, 50u, 200u}) {
			SCOPED_TRACE(std::to_string(st.tasks) + " tasks, " + std::to_string(periods) + " periods");
			px_loadavg_reset(5000);
			for (int i = 0; i < 3; i++)
				avenrun[i] = st.loads[i];
			px_set_load_tasks(st.tasks);
			unsigned long sample = calc_load_update;
			// Every CPU slept: the first tick comes periods - 1 periods late.
			jiffies = sample + kDelay + (periods - 1) * kFreq + 37;
			calc_global_load(0);
			EXPECT_EQ(calc_load_update, sample + periods * kFreq);
			EXPECT_EQ(px_load_idx(), 1);

			const unsigned long active = (unsigned long)st.tasks * 2048;
			for (int i = 0; i < 3; i++) {
				unsigned long step = st.loads[i];
				for (unsigned int k = 0; k < periods; k++)
					step = calc_load(step, kExp[i], active);
				double e = std::pow(kExp[i] / 2048.0, periods);
				double exact = st.loads[i] * e + active * (1 - e);
				double gap = std::fabs((double)st.loads[i] - (double)active);
				// Both forms round: the one-step factor to 1/2048 per squaring
				// and multiply, the step form by under 1 a period (decaying).
				double tol = 2.0 + gap * (2 * std::log2(periods + 1.0) + 1) / 2048 +
					     1 / (1 - kExp[i] / 2048.0);
				EXPECT_NEAR((double)avenrun[i], (double)step, tol) << i;
				EXPECT_NEAR((double)avenrun[i], exact, tol) << i;
			}
		}
	}
}

TEST_F(LoadAvg, NoUpdateBeforeTheFoldDelayAndNegativeTotalsCountAsZero)
{
	for (int i = 0; i < 3; i++)
		avenrun[i] = 2048;
	px_set_load_tasks(-3);
	unsigned long sample = calc_load_update;
	jiffies = sample + kDelay - 1;
	calc_global_load(0);
	EXPECT_EQ(calc_load_update, sample);
	EXPECT_EQ(avenrun[0], 2048u);

	jiffies = sample + kDelay;
	calc_global_load(0);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(avenrun[i], calc_load(2048, kExp[i], 0)) << i;
	EXPECT_EQ(avenrun[0], 1884u); // 2048 * 1884 / 2048
	EXPECT_EQ(calc_load_update, sample + kFreq);
}

TEST_F(LoadAvg, NoPeriodsLeaveTheAverageAlone)
{
	for (unsigned long load : {0ul, 1ul, 777ul, 2048ul, 50000ul})
		for (unsigned long active : {0ul, 2048ul, 8192ul})
			EXPECT_EQ(calc_load_n(load, kExp[0], active, 0), load) << load << " " << active;
}

TEST_F(LoadAvg, TickFoldsEachCpusChangeOncePerPeriod)
{
	unsigned long due = px_rq_calc_load_update(0);
	ASSERT_NE(due, 0u);
	struct Row {
		unsigned int running;
		long unint;
		long want_total;
	} rows[] = {{3, 0, 3}, {1, 2, 3}, {1, 0, 1}, {0, 0, 0}};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.want_total);
		px_set_active(0, r.running, r.unint);
		jiffies = due - 1;
		long before = px_load_tasks();
		px_tick_fold(0);
		EXPECT_EQ(px_load_tasks(), before); // not due yet
		jiffies = due;
		px_tick_fold(0);
		EXPECT_EQ(px_load_tasks(), r.want_total);
		EXPECT_EQ(px_rq_calc_load_active(0), r.want_total);
		EXPECT_EQ(px_rq_calc_load_update(0), due + kFreq);
		px_set_active(0, r.running + 5, 0);
		px_tick_fold(0); // same period: no second fold
		EXPECT_EQ(px_load_tasks(), r.want_total);
		due += kFreq;
	}
}

TEST_F(LoadAvg, IdleCpuEnteringBeforeTheWindowCountsInThisPeriod)
{
	px_set_active(0, 2, 0);
	jiffies = calc_load_update - 5;
	calc_load_nohz_start();
	EXPECT_EQ(px_nohz_bucket(0), 2);
	EXPECT_EQ(px_nohz_bucket(1), 0);
	next_period();
	EXPECT_EQ(px_load_tasks(), 2);
	EXPECT_EQ(px_nohz_bucket(0), 0);
	EXPECT_EQ(avenrun[0], calc_load(0, kExp[0], 2 * 2048));
}

TEST_F(LoadAvg, IdleCpuEnteringInsideTheWindowCountsInTheNextPeriod)
{
	px_set_active(0, 3, 0);
	jiffies = calc_load_update; // the period's count is being taken
	calc_load_nohz_start();
	EXPECT_EQ(px_nohz_bucket(1), 3);
	EXPECT_EQ(px_nohz_bucket(0), 0);
	next_period();
	EXPECT_EQ(px_load_tasks(), 0);
	EXPECT_EQ(avenrun[0], 0u);
	next_period();
	EXPECT_EQ(px_load_tasks(), 3);
	EXPECT_EQ(px_nohz_bucket(1), 0);
	EXPECT_EQ(avenrun[0], calc_load(0, kExp[0], 3 * 2048));
}

TEST_F(LoadAvg, LeavingIdleInsideTheWindowSkipsThatPeriodsFold)
{
	struct Row {
		long offset; // jiffies - the global period end
		unsigned long want_extra;
	} rows[] = {{-100, 0}, {0, kFreq}, {9, kFreq}, {10, 0}, {500, 0}};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.offset);
		jiffies = calc_load_update + r.offset;
		calc_load_nohz_stop();
		EXPECT_EQ(px_rq_calc_load_update(0), calc_load_update + r.want_extra);
	}
}

TEST_F(LoadAvg, AveragesForReadersAndTheirText)
{
	avenrun[0] = 2048;
	avenrun[1] = 1536;
	avenrun[2] = 5120;
	unsigned long out[3];
	get_avenrun(out, 10, 0);
	EXPECT_EQ(out[0], 2058u);
	EXPECT_EQ(out[1], 1546u);
	EXPECT_EQ(out[2], 5130u);
	get_avenrun(out, 0, 5);
	EXPECT_EQ(out[0], 2048u << 5);
	EXPECT_EQ(out[2], 5120u << 5);

	struct Row {
		unsigned long loads[3];
		const char *want;
	} rows[] = {
		{{0, 0, 0}, "0.00 0.00 0.00 1/42 97\n"},
		{{2048, 1536, 5120}, "1.00 0.75 2.50 1/42 97\n"},
		{{2037, 2038, 20}, "0.99 1.00 0.01 1/42 97\n"}, // +10 rounds to hundredths
		{{204800, 1, 2047}, "100.00 0.00 1.00 1/42 97\n"},
	};
	for (const Row &r : rows) {
		for (int i = 0; i < 3; i++)
			avenrun[i] = r.loads[i];
		char buf[64];
		int n = loadavg_text(buf, sizeof(buf), 1, 42, 97);
		EXPECT_STREQ(buf, r.want);
		EXPECT_EQ(n, (int)std::string(r.want).size());
	}
	// A short buffer is cut, the full length still reported.
	char small[6];
	avenrun[0] = avenrun[1] = avenrun[2] = 0;
	EXPECT_EQ(loadavg_text(small, sizeof(small), 1, 42, 97), 23);
	EXPECT_STREQ(small, "0.00 ");
}

} // namespace
