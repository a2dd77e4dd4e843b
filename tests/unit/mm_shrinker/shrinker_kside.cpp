// SPDX-License-Identifier: GPL-2.0
/*
 * A test cache behind one shrinker: it counts a set number of freeable
 * objects, records the size of every scan request, frees what it is asked
 * to (or reports a lower scanned count), and can refuse from the n-th scan
 * on. The vm event counters live here.
 */
#include <norva/bug.h>
#include <norva/sched.h>
#include <norva/shrinker.h>
#include <norva/vmstat.h>

struct vm_event_state vm_event_states[NR_CPUS];

/* One task; the shrinker lock is never contended, so nobody sleeps or wakes. */
union thread_union init_thread_union;
static struct task_struct test_task;

extern "C" {
struct task_struct *get_current(void) { return &test_task; }
void schedule(void) { BUG(); }
int wake_up_process(struct task_struct *tsk) { BUG(); }
int _cond_resched(void) { return 0; }
}

struct test_cache {
	unsigned long freeable;
	unsigned long scanned_divisor; /* nr_scanned = nr_to_scan / this */
	int stop_at;                   /* scan call index answering SCAN_STOP, or -1 */
	int calls;
	unsigned long requests[4096];
};

static struct test_cache cache;
static struct shrinker test_shrinker;

static unsigned long test_count(struct shrinker *s, struct shrink_control *sc)
{
	return cache.freeable;
}

static unsigned long test_scan(struct shrinker *s, struct shrink_control *sc)
{
	int call = cache.calls++;

	if (call < (int)(sizeof(cache.requests) / sizeof(cache.requests[0])))
		cache.requests[call] = sc->nr_to_scan;
	if (call == cache.stop_at)
		return SHRINKER_SCAN_STOP;
	sc->nr_scanned = sc->nr_to_scan / cache.scanned_divisor;
	return sc->nr_scanned;
}

extern "C" {

/* Registers the test shrinker afresh; 0 or the registration's error. */
int shrinker_test_register(long batch, int seeks)
{
	test_shrinker = {};
	test_shrinker.count_objects = test_count;
	test_shrinker.scan_objects = test_scan;
	test_shrinker.batch = batch;
	test_shrinker.seeks = seeks;
	return register_shrinker(&test_shrinker);
}

void shrinker_test_unregister(void)
{
	unregister_shrinker(&test_shrinker);
}

bool shrinker_test_prepared(void)
{
	return test_shrinker.nr_deferred != nullptr;
}

/* The cache the next calls see; the record of scan requests starts empty. */
void shrinker_test_cache(unsigned long freeable, unsigned long scanned_divisor, int stop_at)
{
	cache.freeable = freeable;
	cache.scanned_divisor = scanned_divisor;
	cache.stop_at = stop_at;
	cache.calls = 0;
}

unsigned long shrinker_test_shrink(int priority)
{
	return shrink_slab(GFP_KERNEL, 0, nullptr, priority);
}

long shrinker_test_deferred(void)
{
	return atomic_long_read(&test_shrinker.nr_deferred[0]);
}

int shrinker_test_requests(const unsigned long **requests)
{
	*requests = cache.requests;
	return cache.calls;
}

unsigned long shrinker_test_slabs_scanned(void)
{
	unsigned long sum = 0;

	for (auto &s : vm_event_states)
		sum += s.event[SLABS_SCANNED];
	return sum;
}

} /* extern "C" */
