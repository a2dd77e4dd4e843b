// A service of per-CPU threads for the tests: its hooks count their calls
// and its thread function consumes a work counter the test fills.
#include <norva/kthread.h>
#include <norva/percpu.h>
#include <norva/sched.h>
#include <norva/smpboot.h>

static DEFINE_PER_CPU(struct task_struct *, ksb_task);
static int ksb_work;
static int ksb_calls[6]; /* setup, fn, park, unpark, cleanup, cleanup while online */

static int ksb_should_run(unsigned int cpu) { return ksb_work > 0; }
static void ksb_fn(unsigned int cpu) { ksb_work--; ksb_calls[1]++; }
static void ksb_setup(unsigned int cpu) { ksb_calls[0]++; }
static void ksb_park(unsigned int cpu) { ksb_calls[2]++; }
static void ksb_unpark(unsigned int cpu) { ksb_calls[3]++; }
static void ksb_cleanup(unsigned int cpu, bool online)
{
	ksb_calls[4]++;
	if (online)
		ksb_calls[5]++;
}

static struct smp_hotplug_thread ksb_threads = {
	.store = &ksb_task,
	.list = {},
	.thread_should_run = ksb_should_run,
	.thread_fn = ksb_fn,
	.create = nullptr,
	.setup = ksb_setup,
	.cleanup = ksb_cleanup,
	.park = ksb_park,
	.unpark = ksb_unpark,
	.selfparking = false,
	.thread_comm = "svc/%u",
};

extern "C" {

void ksb_reset(bool selfparking)
{
	ksb_work = 0;
	for (int &c : ksb_calls)
		c = 0;
	ksb_threads.selfparking = selfparking;
}
int ksb_register(void) { return smpboot_register_percpu_thread(&ksb_threads); }
void ksb_unregister(void) { smpboot_unregister_percpu_thread(&ksb_threads); }
struct task_struct *ksb_thread(void) { return per_cpu(ksb_task, 0); }
/* Gives the thread n items and wakes it. */
void ksb_give(int n)
{
	ksb_work += n;
	if (per_cpu(ksb_task, 0))
		wake_up_process(per_cpu(ksb_task, 0));
}
int ksb_count(int which) { return ksb_calls[which]; }
int ksb_left(void) { return ksb_work; }

} // extern "C"
