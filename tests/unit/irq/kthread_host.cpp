// Host side of the kernel-thread double: a host thread per kernel thread,
// and the one lock and condition variable that sleeping tasks wait on.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
std::mutex kd_mutex;
thread_local std::unique_lock<std::mutex> *my_lock;
std::condition_variable kd_cond;
std::thread threads[64];
} // namespace

extern "C" {

void host_kd_spawn(int slot, void (*main)(void *), void *arg)
{
	threads[slot] = std::thread(main, arg);
}

void host_kd_join(int slot)
{
	if (threads[slot].joinable())
		threads[slot].join();
}

void host_kd_lock(void)
{
	my_lock = new std::unique_lock<std::mutex>(kd_mutex);
}

void host_kd_unlock(void)
{
	std::unique_lock<std::mutex> *l = my_lock;
	my_lock = nullptr;
	delete l;
}

void host_kd_wait(void) { kd_cond.wait(*my_lock); }

bool host_kd_wait_ms(unsigned long ms)
{
	return kd_cond.wait_for(*my_lock, std::chrono::milliseconds(ms)) == std::cv_status::no_timeout;
}

void host_kd_notify(void) { kd_cond.notify_all(); }
}
