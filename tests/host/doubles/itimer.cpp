// The real interval timer's expiry function, which a new process installs,
// for host tests that link process creation without the interval timers:
// the timer is never armed there, so the function never runs.
#include <cstdlib>

extern "C" int it_real_fn(void *timer)
{
	std::abort();
}
