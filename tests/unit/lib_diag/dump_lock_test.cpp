// dump_stack's CPU lock: a dump that dumps again on the same CPU goes on at
// once; a second CPU waits until the first has finished.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "host.h"

extern "C" {
extern int test_nest_once, test_hold, test_holding, test_irqs_off_inside;
void test_dump_as_cpu(int cpu);
bool test_irqs_on(void);
}

namespace {

size_t count_of(const std::string &text, const std::string &what)
{
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}

TEST(DumpLock, NestedDumpOnTheSameCpuPrintsAtOnce)
{
	host_log_clear();
	test_nest_once = 1;
	test_dump_as_cpu(0);
	const std::string &log = host_log();
	EXPECT_EQ(2u, count_of(log, "CPU: 0 PID: 0 Comm: swapper Not tainted 1.0.0 #1\n")) << log;
	EXPECT_EQ(2u, count_of(log, "stack on cpu 0\n")) << log;
	EXPECT_TRUE(test_irqs_off_inside);
	EXPECT_TRUE(test_irqs_on());

	// The lock was given back: another CPU dumps without waiting.
	host_log_clear();
	std::thread other([] { test_dump_as_cpu(1); });
	other.join();
	EXPECT_EQ(1u, count_of(host_log(), "stack on cpu 1\n")) << host_log();
}

TEST(DumpLock, SecondCpuWaitsForTheFirst)
{
	host_log_clear();
	__atomic_store_n(&test_hold, 1, __ATOMIC_RELEASE);
	std::thread first([] { test_dump_as_cpu(2); });
	while (!__atomic_load_n(&test_holding, __ATOMIC_ACQUIRE))
		std::this_thread::yield();

	std::atomic<bool> second_done{false};
	std::thread second([&] {
		test_dump_as_cpu(3);
		second_done = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_FALSE(second_done.load());

	__atomic_store_n(&test_hold, 0, __ATOMIC_RELEASE);
	first.join();
	second.join();
	const std::string &log = host_log();
	size_t first_stack = log.find("stack on cpu 2\n"), second_id = log.find("CPU: 3 PID: 0");
	ASSERT_NE(std::string::npos, first_stack) << log;
	ASSERT_NE(std::string::npos, second_id) << log;
	EXPECT_LT(first_stack, second_id) << log;
}

} // namespace
