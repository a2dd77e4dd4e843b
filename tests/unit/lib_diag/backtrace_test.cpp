// Triggered backtraces: who is asked, what each CPU prints, the bounded
// wait for CPUs that never answer, and one request at a time.
#include <functional>

#include <gtest/gtest.h>

#include "diag_host.h"

void host_kallsyms_add(const char *name, unsigned long addr, unsigned long size, const char *module);

namespace {

std::function<void(unsigned long *)> on_raise;
int raises;
unsigned long raised_mask;

void raise_cb(unsigned long *mask)
{
	raises++;
	raised_mask = *mask;
	if (on_raise)
		on_raise(mask);
}

class Backtrace : public ::testing::Test {
protected:
	void SetUp() override
	{
		host_log_clear();
		on_raise = nullptr;
		raises = 0;
		raised_mask = 0;
		test_udelay_us = 0;
		test_watchdog_touches = 0;
		test_idle_start = 0x8000;
		test_idle_end = 0x8040;
		static bool added;
		if (!added)
			host_kallsyms_add("test_idle_loop", 0x8000, 0x40, nullptr);
		added = true;
	}

	void trigger(unsigned long mask, bool exclude_self)
	{
		test_trigger(&mask, exclude_self, raise_cb);
	}
};

TEST_F(Backtrace, OnlySelfExcludedPrintsAndSendsNothing)
{
	trigger(1UL << 0, true);
	EXPECT_EQ(0, raises);
	EXPECT_EQ("", host_log());
	EXPECT_EQ(0UL, test_udelay_us);
}

TEST_F(Backtrace, OwnBacktraceNeedsNoInterrupt)
{
	trigger(1UL << 0, false);
	EXPECT_EQ(0, raises);
	EXPECT_EQ("\0014NMI backtrace for cpu 0\nstack of cpu 0\n", host_log());
}

TEST_F(Backtrace, OtherCpusAnswerFromTheirInterrupt)
{
	on_raise = [](unsigned long *mask) {
		EXPECT_TRUE(test_backtrace_as_cpu(1, 0x1234, true));
		EXPECT_TRUE(test_backtrace_as_cpu(2, 0x8004, true));
		EXPECT_TRUE(test_backtrace_as_cpu(3, 0x8004, false));
	};
	trigger(0xfUL, true);
	EXPECT_EQ(1, raises);
	EXPECT_EQ(0xeUL, raised_mask);
	const std::string &log = host_log();
	EXPECT_NE(std::string::npos, log.find("\0016Sending NMI from CPU 0 to CPUs 1-3:\n")) << log;
	EXPECT_NE(std::string::npos, log.find("\0014NMI backtrace for cpu 1\nregs pc 00001234\n")) << log;
	EXPECT_NE(std::string::npos,
		  log.find("\0014NMI backtrace for cpu 2 skipped: idling at test_idle_loop+0x4/0x40\n"))
		<< log;
	// Without registers there is no program counter to judge: the stack is printed.
	EXPECT_NE(std::string::npos, log.find("\0014NMI backtrace for cpu 3\nstack of cpu 3\n")) << log;
	EXPECT_EQ(std::string::npos, log.find("stack of cpu 0"));
	EXPECT_EQ(0UL, test_udelay_us);
}

TEST_F(Backtrace, CpuNotAskedProducesNothing)
{
	on_raise = [](unsigned long *) { EXPECT_TRUE(test_backtrace_as_cpu(1, 0x1234, true)); };
	trigger(1UL << 1, false);
	host_log_clear();
	EXPECT_FALSE(test_backtrace_as_cpu(1, 0x1234, true));
	EXPECT_FALSE(test_backtrace_as_cpu(4, 0x1234, false));
	EXPECT_EQ("", host_log());
}

TEST_F(Backtrace, SilentCpusAreAwaitedTenSecondsThenReleased)
{
	trigger(1UL << 1, false);
	EXPECT_EQ(1, raises);
	EXPECT_EQ(10UL * 1000 * 1000, test_udelay_us);
	EXPECT_EQ(10000UL, test_watchdog_touches);

	// The request is over: a later one is sent and answered.
	on_raise = [](unsigned long *) { EXPECT_TRUE(test_backtrace_as_cpu(2, 0x1234, true)); };
	test_udelay_us = 0;
	trigger(1UL << 2, false);
	EXPECT_EQ(2, raises);
	EXPECT_EQ(4UL, raised_mask);
	EXPECT_EQ(0UL, test_udelay_us);
}

TEST_F(Backtrace, RequestDuringAnotherReturnsAtOnce)
{
	on_raise = [](unsigned long *) {
		on_raise = nullptr;
		unsigned long mask = 1UL << 0 | 1UL << 3;
		test_trigger(&mask, false, raise_cb);
		EXPECT_TRUE(test_backtrace_as_cpu(1, 0x1234, true));
	};
	trigger(1UL << 1, false);
	EXPECT_EQ(1, raises);
	EXPECT_EQ(2UL, raised_mask);
	// The late request printed nothing of its own, not even this CPU's stack.
	EXPECT_EQ(0u, count_of(host_log(), "cpu 0"));
	EXPECT_EQ(0u, count_of(host_log(), "cpu 3"));
}

} // namespace
