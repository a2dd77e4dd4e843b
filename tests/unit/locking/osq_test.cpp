// The spinner queue with host threads as CPUs: the head is granted to one
// CPU at a time in arrival order, and a spinner that must reschedule
// leaves without breaking the links of the others.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

struct optimistic_spin_queue;

extern "C" {
bool osq_lock(struct optimistic_spin_queue *lock);
void osq_unlock(struct optimistic_spin_queue *lock);
void osqfx_setup(void);
void osqfx_become_cpu(int cpu);
void osqfx_set_need_resched(int cpu, bool on);
struct optimistic_spin_queue *osqfx_queue(void);
int osqfx_tail(struct optimistic_spin_queue *q);
int osqfx_next_cpu(int cpu);
int osqfx_prev_cpu(int cpu);
}

namespace {

// Waits until the queue's tail is CPU cpu's code (cpu + 1).
void wait_tail(optimistic_spin_queue *q, int cpu)
{
	while (osqfx_tail(q) != cpu + 1)
		std::this_thread::yield();
}

TEST(SpinQueue, EmptyQueueGrantsAtOnceAndUnlockEmptiesIt)
{
	osqfx_setup();
	optimistic_spin_queue *q = osqfx_queue();
	for (int cpu : {0, 3, 7}) {
		osqfx_become_cpu(cpu);
		EXPECT_TRUE(osq_lock(q));
		EXPECT_EQ(osqfx_tail(q), cpu + 1);
		osq_unlock(q);
		EXPECT_EQ(osqfx_tail(q), 0);
	}
}

TEST(SpinQueue, HeadPassesInArrivalOrder)
{
	osqfx_setup();
	optimistic_spin_queue *q = osqfx_queue();
	std::vector<int> order;
	std::atomic<int> queued{0};

	osqfx_become_cpu(0);
	ASSERT_TRUE(osq_lock(q));
	std::vector<std::thread> cpus;
	for (int cpu = 1; cpu <= 3; cpu++) {
		cpus.emplace_back([&, cpu] {
			osqfx_become_cpu(cpu);
			bool head = osq_lock(q);
			order.push_back(head ? cpu : -cpu); // only the head writes
			osq_unlock(q);
		});
		wait_tail(q, cpu); // queued behind the previous one
	}
	EXPECT_EQ(osqfx_next_cpu(0), 1);
	EXPECT_EQ(osqfx_prev_cpu(3), 2);
	osq_unlock(q);
	for (auto &t : cpus)
		t.join();
	EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
	EXPECT_EQ(osqfx_tail(q), 0);
}

TEST(SpinQueue, SpinnersExcludeEachOther)
{
	osqfx_setup();
	optimistic_spin_queue *q = osqfx_queue();
	constexpr int kRounds = 300;
	int counter = 0; // plain: only the queue's head touches it
	std::atomic<int> inside{0}, overlaps{0};

	std::vector<std::thread> cpus;
	for (int cpu = 0; cpu < 4; cpu++)
		cpus.emplace_back([&, cpu] {
			osqfx_become_cpu(cpu);
			for (int i = 0; i < kRounds; i++) {
				ASSERT_TRUE(osq_lock(q));
				if (inside.fetch_add(1) != 0)
					overlaps++;
				counter++;
				inside.fetch_sub(1);
				osq_unlock(q);
			}
		});
	for (auto &t : cpus)
		t.join();
	EXPECT_EQ(overlaps.load(), 0);
	EXPECT_EQ(counter, 4 * kRounds);
	EXPECT_EQ(osqfx_tail(q), 0);
}

// A spinner that must reschedule leaves: as the last one the tail moves
// back to its predecessor; from the middle its neighbours are linked.
TEST(SpinQueue, ReschedulingSpinnerLeavesTheQueue)
{
	struct Case {
		int leaver; // CPU that gives up
		int spinners; // CPUs 1..spinners queue behind CPU 0
		int tail_after;
	} cases[] = {
		{1, 1, 0 + 1}, // the only spinner: tail back to the head's code
		{2, 2, 1 + 1}, // the last of two
		{2, 3, 3 + 1}, // the middle of three
	};
	for (const Case &c : cases) {
		osqfx_setup();
		optimistic_spin_queue *q = osqfx_queue();
		osqfx_become_cpu(0);
		ASSERT_TRUE(osq_lock(q));

		std::vector<std::thread> cpus;
		std::atomic<int> granted[8] = {};
		std::atomic<int> gave_up[8] = {};
		for (int cpu = 1; cpu <= c.spinners; cpu++) {
			cpus.emplace_back([&, cpu] {
				osqfx_become_cpu(cpu);
				if (osq_lock(q)) {
					granted[cpu]++;
					osq_unlock(q);
				} else {
					gave_up[cpu]++;
				}
			});
			wait_tail(q, cpu);
		}
		osqfx_set_need_resched(c.leaver, true);
		cpus[c.leaver - 1].join();
		EXPECT_EQ(gave_up[c.leaver].load(), 1) << c.leaver;
		EXPECT_EQ(osqfx_tail(q), c.tail_after) << c.leaver << "/" << c.spinners;
		int before = c.leaver - 1, after = c.leaver < c.spinners ? c.leaver + 1 : -1;
		EXPECT_EQ(osqfx_next_cpu(before), after);
		if (after > 0)
			EXPECT_EQ(osqfx_prev_cpu(after), before);

		osq_unlock(q); // the rest are granted the head in turn
		for (size_t i = 0; i < cpus.size(); i++)
			if (cpus[i].joinable())
				cpus[i].join();
		for (int cpu = 1; cpu <= c.spinners; cpu++)
			EXPECT_EQ(granted[cpu].load(), cpu == c.leaver ? 0 : 1) << cpu;
		EXPECT_EQ(osqfx_tail(q), 0);
		osqfx_set_need_resched(c.leaver, false);
	}
}

} // namespace
