// Work items in host tests: queued work runs only when the test pumps the
// queue, so a test sees the state between scheduling and running.
#include <deque>

struct list_head {
	list_head *next, *prev;
};
struct work_struct {
	int data; // bit 0: pending
	list_head entry;
	void (*func)(work_struct *work);
};
struct workqueue_struct {};

static workqueue_struct system_queue;
extern "C" {
workqueue_struct *system_wq = &system_queue;
workqueue_struct *system_unbound_wq = &system_queue;
}
static std::deque<work_struct *> queued;

extern "C" bool queue_work(workqueue_struct *, work_struct *work)
{
	if (work->data & 1)
		return false;
	work->data |= 1;
	queued.push_back(work);
	return true;
}

extern "C" bool cancel_work_sync(work_struct *work)
{
	for (auto it = queued.begin(); it != queued.end(); ++it) {
		if (*it == work) {
			queued.erase(it);
			work->data &= ~1;
			return true;
		}
	}
	return false;
}

// Runs work if it is still queued, so that it is idle afterwards.
extern "C" bool flush_work(work_struct *work)
{
	for (auto it = queued.begin(); it != queued.end(); ++it) {
		if (*it == work) {
			queued.erase(it);
			work->data &= ~1;
			work->func(work);
			return true;
		}
	}
	return false;
}

// Run queued work, including work queued meanwhile, until none is left
// (at most limit items); returns how many ran.
extern "C" int host_workqueue_pump(int limit)
{
	int ran = 0;
	while (!queued.empty() && ran < limit) {
		work_struct *work = queued.front();
		queued.pop_front();
		work->data &= ~1;
		work->func(work);
		ran++;
	}
	return ran;
}

extern "C" long host_workqueue_pending() { return (long)queued.size(); }

// The scheduler's hooks for workers: no task in these tests is a worker.
struct task_struct;
extern "C" task_struct *wq_worker_sleeping(task_struct *) { return nullptr; }
extern "C" void wq_worker_waking_up(task_struct *, int) {}
