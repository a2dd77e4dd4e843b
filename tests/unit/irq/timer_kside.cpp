// The timer wheel as the interrupt core uses it: arming records the timer
// and its expiry; the test runs the armed callback when it chooses.
#include <norva/timer.h>

static struct timer_list *armed;
static unsigned long armed_expiry;

extern "C" int mod_timer(struct timer_list *timer, unsigned long expires)
{
	int was_pending = armed == timer;

	armed = timer;
	armed_expiry = expires;
	return was_pending;
}

extern "C" bool kt_timer_armed(unsigned long *expiry)
{
	if (armed && expiry)
		*expiry = armed_expiry;
	return armed != nullptr;
}

/* Runs the armed timer's callback once, as the wheel would at its expiry. */
extern "C" void kt_timer_run(void)
{
	struct timer_list *t = armed;

	armed = nullptr;
	if (t)
		t->function(t);
}
