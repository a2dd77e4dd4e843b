// Fake clock-event devices: every callback is recorded on its device, and
// the programming and state results are scripted by the test.
#include <string>

#include "tick_host.h"

namespace {
constexpr int kETIME = 62;

int f_next(unsigned long cycles, clock_event_device *dev)
{
	FakeDevice *f = fake_of(dev);
	f->calls.push_back("next");
	f->programmed.push_back(cycles);
	if (f->refuse_next_events > 0) {
		f->refuse_next_events--;
		return -kETIME;
	}
	return 0;
}

int f_ktime(int64_t expires, clock_event_device *dev)
{
	fake_of(dev)->calls.push_back("ktime " + std::to_string(expires));
	return 0;
}

int f_state(clock_event_device *dev, const char *what)
{
	FakeDevice *f = fake_of(dev);
	f->calls.push_back(what);
	return f->state_result;
}
int f_periodic(clock_event_device *dev) { return f_state(dev, "periodic"); }
int f_oneshot(clock_event_device *dev) { return f_state(dev, "oneshot"); }
int f_stopped(clock_event_device *dev) { return f_state(dev, "stopped"); }
int f_shutdown(clock_event_device *dev) { return f_state(dev, "shutdown"); }
int f_resume_tick(clock_event_device *dev) { return f_state(dev, "tick_resume"); }
} // namespace

FakeDevice *fake_of(clock_event_device *dev)
{
	return reinterpret_cast<FakeDevice *>(dev);
}

void fake_setup(FakeDevice &f, const char *name, unsigned features, int rating, unsigned long mask)
{
	f.mask = mask;
	f.dev.name = name;
	f.dev.features = features;
	f.dev.rating = rating;
	f.dev.irq = -1;
	f.dev.cpumask = mask ? &f.mask : nullptr;
	f.dev.set_next_event = f_next;
	f.dev.set_next_ktime = f_ktime;
	f.dev.set_state_periodic = f_periodic;
	f.dev.set_state_oneshot = f_oneshot;
	f.dev.set_state_oneshot_stopped = f_stopped;
	f.dev.set_state_shutdown = f_shutdown;
	f.dev.tick_resume = f_resume_tick;
}
