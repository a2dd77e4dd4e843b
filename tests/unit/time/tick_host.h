// Clock-event devices and the tick as the host tests see them: the device
// record restated with host types of the same layout (checked against the
// kernel's at start), fake devices that record their callbacks, and the
// kernel-side fixture's calls.
#ifndef TICK_HOST_H
#define TICK_HOST_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"

typedef int64_t s64a __attribute__((aligned(8)));
typedef uint64_t u64a __attribute__((aligned(8)));

enum {
	STATE_DETACHED, STATE_SHUTDOWN, STATE_PERIODIC, STATE_ONESHOT, STATE_ONESHOT_STOPPED,
};
enum {
	CAP_PERIODIC = 0x01, CAP_ONESHOT = 0x02, CAP_KTIME = 0x04, CAP_C3STOP = 0x08,
	CAP_DUMMY = 0x10, CAP_DYNIRQ = 0x20, CAP_PERCPU = 0x40, CAP_HRTIMER = 0x80,
};

struct list_node {
	list_node *next, *prev;
};

struct clock_event_device {
	void (*event_handler)(clock_event_device *);
	int (*set_next_event)(unsigned long evt, clock_event_device *);
	int (*set_next_ktime)(int64_t expires, clock_event_device *);
	s64a next_event;
	u64a max_delta_ns;
	u64a min_delta_ns;
	uint32_t mult;
	uint32_t shift;
	int state_use_accessors;
	unsigned int features;
	unsigned long retries;
	int (*set_state_periodic)(clock_event_device *);
	int (*set_state_oneshot)(clock_event_device *);
	int (*set_state_oneshot_stopped)(clock_event_device *);
	int (*set_state_shutdown)(clock_event_device *);
	int (*tick_resume)(clock_event_device *);
	void (*broadcast)(const unsigned long *mask);
	void (*suspend)(clock_event_device *);
	void (*resume)(clock_event_device *);
	unsigned long min_delta_ticks;
	unsigned long max_delta_ticks;
	const char *name;
	int rating;
	int irq;
	int bound_on;
	const unsigned long *cpumask;
	list_node list;
	void *owner;
} __attribute__((aligned(64)));

extern "C" {
extern u64a jiffies_64;
uint64_t get_jiffies_64(void);
void fixture_jiffies_write_begin(void);
void fixture_jiffies_write_end(void);
void set_cpu_possible(unsigned int cpu, bool possible);
void set_cpu_online(unsigned int cpu, bool online);

uint64_t clockevent_delta2ns(unsigned long latch, clock_event_device *evt);
void clockevents_register_device(clock_event_device *dev);
void clockevents_config(clock_event_device *dev, uint32_t freq);
void clockevents_config_and_register(clock_event_device *dev, uint32_t freq,
				     unsigned long min_delta, unsigned long max_delta);
int clockevents_update_freq(clock_event_device *dev, uint32_t freq);
void clockevents_switch_state(clock_event_device *dev, int state);
void clockevents_shutdown(clock_event_device *dev);
int clockevents_program_event(clock_event_device *dev, int64_t expires, bool force);
void clockevents_suspend(void);
void clockevents_resume(void);
int clockevents_unbind_device(clock_event_device *ced, int cpu);
long clockevents_current_device_show(int cpu, char *buf);
long clockevents_broadcast_current_device_show(char *buf);
long clockevents_unbind_device_store(int cpu, const char *buf, size_t count);
void tick_cleanup_dead_cpu(int cpu);

void tick_handle_periodic(clock_event_device *dev);
void tick_handover_do_timer(void);
int tick_is_oneshot_available(void);
int tick_receive_broadcast(void);
void tick_suspend(void);
void tick_resume(void);
void tick_freeze(void);
void tick_unfreeze(void);
int tick_broadcast_oneshot_control(int state);
void tick_broadcast_control(int mode);
int tick_check_broadcast_expired(void);
int tick_init_highres(void);
int tick_program_event(int64_t expires, int force);
int fixture_hrtimer_interrupts(void);

void fixture_set_now(int64_t ns);
int64_t fixture_now(void);
void fixture_set_hres(bool hres);
void fixture_set_irq_settable(bool settable);
void fixture_set_user_mode(int user);
int fixture_process_ticks(int cpu);
int fixture_user_ticks(void);
int fixture_wall_updates(void);
int fixture_affinity_irq(void);
unsigned long fixture_affinity_mask(void);
clock_event_device *fixture_tick_device(int cpu);
int fixture_tick_mode(int cpu);
clock_event_device *fixture_broadcast_device(void);
unsigned long fixture_broadcast_mask(void);
int fixture_do_timer_cpu(void);
int64_t fixture_tick_next_period(void);
int64_t fixture_tick_period(void);
const unsigned long *fixture_possible_mask(void);
bool fixture_is_noop_handler(clock_event_device *dev);
bool fixture_is_periodic_handler(clock_event_device *dev);
size_t fixture_ced_size(void);
size_t fixture_ced_owner_offset(void);
size_t fixture_ced_next_event_offset(void);
void fixture_run_as(int cpu);
void fixture_tick_reset(void);
void fixture_forget(clock_event_device *dev);
int fixture_system_state(void);
}

// A fake device: each callback appends to calls; results are scripted.
struct FakeDevice {
	clock_event_device dev{};
	std::vector<std::string> calls;
	std::vector<unsigned long> programmed;	/* cycles of each set_next_event */
	int refuse_next_events = 0;		/* set_next_event fails this many times */
	int state_result = 0;			/* result of the state callbacks */
	unsigned long mask = 0;
	int handled = 0;			/* events delivered to the tick handler */
};

FakeDevice *fake_of(clock_event_device *dev);
// Callbacks for every operation; mask 0 leaves the cpumask null.
void fake_setup(FakeDevice &f, const char *name, unsigned features, int rating, unsigned long mask);

// Two CPUs online, a fresh tick state, the clock at 1 s; every device a
// test makes is taken off the kernel's lists afterwards.
class DeviceTest : public ::testing::Test {
protected:
	std::deque<FakeDevice> devices;

	void SetUp() override
	{
		set_cpu_possible(1, true);
		set_cpu_online(0, true);
		set_cpu_online(1, true);
		fixture_tick_reset();
		fixture_set_now(1000000000);
		host_warnings_clear();
		host_log_clear();
	}
	void TearDown() override
	{
		forget_all();
		set_cpu_online(0, true);
		set_cpu_online(1, true);
		fixture_run_as(0);
	}
	void forget_all()
	{
		for (FakeDevice &f : devices)
			fixture_forget(&f.dev);
	}
	FakeDevice &make(const char *name, unsigned features, int rating = 100, unsigned long mask = 1)
	{
		devices.emplace_back();
		fake_setup(devices.back(), name, features, rating, mask);
		return devices.back();
	}
};

#endif
