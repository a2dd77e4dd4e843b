// Kernel-side glue of the rate-limit tests: the layout ratelimit_test.cpp
// mirrors, and a way to hold a state's lock as another CPU would.
#include <norva/ratelimit.h>
#include <norva/spinlock.h>
#include <norva/stddef.h>

static_assert(offsetof(struct ratelimit_state, interval) == 4 && offsetof(struct ratelimit_state, missed) == 16 &&
	      offsetof(struct ratelimit_state, begin) == 20 && sizeof(struct ratelimit_state) == 28);

extern "C" void test_ratelimit_hold(struct ratelimit_state *rs) __no_thread_safety_analysis
{
	raw_spin_lock(&rs->lock);
}

extern "C" void test_ratelimit_release(struct ratelimit_state *rs) __no_thread_safety_analysis
{
	raw_spin_unlock(&rs->lock);
}
