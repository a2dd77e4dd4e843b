// Sleeping in the counter tests: each host thread is a task whose first word
// is its run state; schedule() blocks the thread until try_to_wake_up sets
// the state back to running.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "counters.h"

namespace {
struct alignas(8) fake_task {
	volatile long state; // first word, as in the kernel's task_struct
	std::mutex m;
	std::condition_variable cv;
};
thread_local fake_task self_task;
std::atomic<int> sleepers;
} // namespace

int host_sleepers() { return sleepers.load(); }

extern "C" {
void *get_current(void) { return &self_task; }

void schedule(void)
{
	std::unique_lock<std::mutex> lock(self_task.m);
	sleepers++;
	self_task.cv.wait(lock, [] { return self_task.state == 0; });
	sleepers--;
}

int try_to_wake_up(void *p, unsigned int state, int wake_flags)
{
	fake_task *t = static_cast<fake_task *>(p);
	std::lock_guard<std::mutex> lock(t->m);
	if (!(t->state & state))
		return 0;
	t->state = 0;
	t->cv.notify_all();
	return 1;
}

// No timer wakes a sleeper here: a timed sleep ends only by a wake-up.
long schedule_timeout(long timeout)
{
	schedule();
	return timeout;
}

long io_schedule_timeout(long timeout) { return schedule_timeout(timeout); }

int _cond_resched(void) { return 0; }

// Sleeping locks for the reference-count helpers: the first word of the
// kernel's mutex (its owner, 0 when free) taken by exchange.
void mutex_lock(void *lock)
{
	while (__atomic_exchange_n(static_cast<long *>(lock), 1L, __ATOMIC_ACQUIRE))
		std::this_thread::yield();
}

void mutex_unlock(void *lock) { __atomic_store_n(static_cast<long *>(lock), 0L, __ATOMIC_RELEASE); }
}
