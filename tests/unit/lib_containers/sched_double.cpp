// Scheduler and mutex services for the container tests: each host thread is
// a task whose first word is its run state (0 running, 2 uninterruptible);
// schedule() sleeps until another thread wakes the task.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "sched_double.h"

struct fake_task {
	volatile long state; // first word, as in the kernel's task_struct
	std::mutex m;
	std::condition_variable cv;
};

static thread_local fake_task self_task;
static std::atomic<int> sleepers;

int host_sleepers() { return sleepers.load(); }

extern "C" void *get_current(void) { return &self_task; }

extern "C" void schedule(void)
{
	std::unique_lock<std::mutex> lock(self_task.m);
	sleepers++;
	self_task.cv.wait(lock, [] { return self_task.state == 0; });
	sleepers--;
}

extern "C" int wake_up_process(void *tsk)
{
	fake_task *t = static_cast<fake_task *>(tsk);
	std::lock_guard<std::mutex> lock(t->m);
	int was_sleeping = t->state != 0;
	t->state = 0;
	t->cv.notify_all();
	return was_sleeping;
}

struct mutex {
	std::mutex m;
};

mutex *host_mutex_new() { return new mutex; }
void host_mutex_delete(mutex *m) { delete m; }
bool host_mutex_trylock(mutex *m) { return m->m.try_lock(); }

extern "C" void mutex_lock(mutex *lock) { lock->m.lock(); }
extern "C" void mutex_unlock(mutex *lock) { lock->m.unlock(); }
