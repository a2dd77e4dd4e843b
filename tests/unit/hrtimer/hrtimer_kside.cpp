// SPDX-License-Identifier: GPL-2.0
// What the hrtimer core uses of timekeeping, the tick device and the
// softirq core, done simply: a monotonic clock and clock offsets the test
// sets, a tick device whose programming is recorded and which refuses an
// event already past (as a real one does without force), and the HRTIMER
// softirq raised into a flag. Test timers live here, reached by number.
#include <norva/clockchips.h>
#include <norva/errno.h>
#include <norva/hrtimer.h>
#include <norva/interrupt.h>
#include <norva/jump_label.h>
#include <norva/sched.h>
#include <norva/tick.h>
#include <norva/timekeeping.h>
#include <norva/time.h>
#include <norva/workqueue.h>

#include "../../../kernel/time/tick-internal.h"
#include "../time/percpu_copies.h"

extern "C" {

unsigned long __per_cpu_offset[NR_CPUS];
DEFINE_STATIC_KEY_FALSE(timers_migration_enabled);
static struct tick_device tick_devices[NR_CPUS];

static ktime_t fake_now;
static ktime_t fake_offs[3]; /* real, boot, tai */
static unsigned int fake_cws_seq;
static bool switch_allowed;
static int highres_switches;
static int softirq_raised;
static void (*softirq_handler)(struct softirq_action *);
static int program_calls;
static ktime_t programmed = KTIME_MAX;
static int program_forced;
static struct clock_event_device fake_dev;

ktime_t ktime_get(void) { return fake_now; }

ktime_t ktime_get_with_offset(enum tk_offsets offs)
{
	switch (offs) {
	case TK_OFFS_REAL:
		return fake_now + fake_offs[0];
	case TK_OFFS_BOOT:
		return fake_now + fake_offs[1];
	case TK_OFFS_TAI:
		return fake_now + fake_offs[2];
	default:
		return fake_now;
	}
}

ktime_t ktime_get_update_offsets_now(unsigned int *cwsseq, ktime_t *offs_real, ktime_t *offs_boot,
				     ktime_t *offs_tai)
{
	if (*cwsseq != fake_cws_seq) {
		*cwsseq = fake_cws_seq;
		*offs_real = fake_offs[0];
		*offs_boot = fake_offs[1];
		*offs_tai = fake_offs[2];
	}
	return fake_now;
}

int tick_program_event(ktime_t expires, int force)
{
	program_calls++;
	if (expires == KTIME_MAX) {
		programmed = KTIME_MAX;
		return 0;
	}
	if (!force && expires <= fake_now)
		return -ETIME;
	programmed = expires;
	program_forced = force;
	return 0;
}

int tick_check_oneshot_change(int allow_nohz) { return switch_allowed && !allow_nohz; }
int tick_init_highres(void) { return 0; }
void tick_setup_sched_timer(void) { highres_switches++; }
void tick_cancel_sched_timer(int cpu) {}
struct tick_device *tick_get_device(int cpu) { return &tick_devices[cpu]; }

void raise_softirq_irqoff(unsigned int nr)
{
	if (nr == HRTIMER_SOFTIRQ)
		softirq_raised++;
}

void open_softirq(int nr, void (*action)(struct softirq_action *))
{
	if (nr == HRTIMER_SOFTIRQ)
		softirq_handler = action;
}

int get_nohz_timer_target(void) { return smp_processor_id(); }
void local_bh_disable(void) {}
void local_bh_enable(void) {}

/* Test timers: each records the order it ran in and may restart or move the clock. */
struct ftimer {
	struct hrtimer t;
	int id;
	int restart;       /* return HRTIMER_RESTART after forwarding by interval */
	ktime_t interval;
	ktime_t advance;   /* time the callback takes */
	int self_restart;  /* restart itself with hrtimer_start before returning */
	int fires;
	int try_cancel_in_cb; /* result of hrtimer_try_to_cancel from inside the callback */
};

constexpr int kTimers = 16;
static struct ftimer timers[kTimers];
static int fired[64], nfired;

static enum hrtimer_restart ftimer_fn(struct hrtimer *t)
{
	struct ftimer *f = container_of(t, struct ftimer, t);

	if (nfired < 64)
		fired[nfired++] = f->id;
	f->fires++;
	f->try_cancel_in_cb = hrtimer_try_to_cancel(t);
	ktime_t now = hrtimer_cb_get_time(t);
	fake_now += f->advance;
	if (f->self_restart)
		hrtimer_start(t, now + f->interval, HRTIMER_MODE_ABS);
	if (!f->restart)
		return HRTIMER_NORESTART;
	hrtimer_forward(t, now, f->interval);
	return HRTIMER_RESTART;
}

void hf_reset(void)
{
	static const struct percpu_var vars[] = {
		{&hrtimer_bases, sizeof(hrtimer_bases)},
	};

	fake_now = 0;
	fake_offs[0] = fake_offs[1] = fake_offs[2] = 0;
	fake_cws_seq++;
	switch_allowed = false;
	highres_switches = softirq_raised = program_calls = program_forced = 0;
	programmed = KTIME_MAX;
	nfired = 0;
	hrtimer_resolution = LOW_RES_NSEC;
	hrtimer_hres_enabled = true;
	percpu_copies_setup(vars, sizeof(vars) / sizeof(vars[0]));
	percpu_run_as(0);
	hrtimers_init();
	tick_devices[0].evtdev = &fake_dev;
}

void hf_set_now(s64 ns) { fake_now = ns; }
s64 hf_now(void) { return fake_now; }

void hf_set_offsets(s64 real, s64 boot, s64 tai)
{
	fake_offs[0] = real;
	fake_offs[1] = boot;
	fake_offs[2] = tai;
	fake_cws_seq++;
}

int hf_timer_init(int id, int clock, int mode)
{
	struct ftimer *f = &timers[id];

	*f = {};
	hrtimer_init(&f->t, clock, (enum hrtimer_mode)mode);
	f->t.function = ftimer_fn;
	f->id = id;
	return id;
}

void hf_timer_behaviour(int id, int restart, s64 interval, s64 advance, int self_restart)
{
	timers[id].restart = restart;
	timers[id].interval = interval;
	timers[id].advance = advance;
	timers[id].self_restart = self_restart;
}

void hf_start(int id, s64 tim, u64 slack, int mode)
{
	hrtimer_start_range_ns(&timers[id].t, tim, slack, (enum hrtimer_mode)mode);
}

int hf_try_to_cancel(int id) { return hrtimer_try_to_cancel(&timers[id].t); }
int hf_cancel(int id) { return hrtimer_cancel(&timers[id].t); }
int hf_cb_try_cancel(int id) { return timers[id].try_cancel_in_cb; }
u64 hf_forward(int id, s64 now, s64 interval) { return hrtimer_forward(&timers[id].t, now, interval); }
void hf_set_expires(int id, s64 soft, s64 hard)
{
	timers[id].t._softexpires = soft;
	timers[id].t.node.expires = hard;
}
s64 hf_expires(int id) { return hrtimer_get_expires(&timers[id].t); }
s64 hf_softexpires(int id) { return hrtimer_get_softexpires(&timers[id].t); }
bool hf_queued(int id) { return hrtimer_is_queued(&timers[id].t); }
bool hf_active(int id) { return hrtimer_active(&timers[id].t); }
int hf_base_index(int id) { return (int)timers[id].t.base->index; }
int hf_fires(int id) { return timers[id].fires; }
s64 hf_remaining(int id) { return hrtimer_get_remaining(&timers[id].t); }

int hf_fired(int *out, int max)
{
	int n = nfired < max ? nfired : max;

	for (int i = 0; i < n; i++)
		out[i] = fired[i];
	nfired = 0;
	return n;
}

void hf_allow_switch(bool allow) { switch_allowed = allow; }
void hf_set_hres_enabled(bool on) { hrtimer_hres_enabled = on; }
void hf_run_queues(void) { hrtimer_run_queues(); }
void hf_run_softirq(void) { softirq_handler(NULL); }
void hf_interrupt(void) { hrtimer_interrupt(&fake_dev); }
void hf_clock_was_set(void) { clock_was_set(); }
u64 hf_next_event(void) { return hrtimer_get_next_event(); }
u64 hf_next_event_without(int id) { return hrtimer_next_event_without(&timers[id].t); }

s64 hf_programmed(void) { return programmed; }
int hf_program_calls(void) { return program_calls; }
int hf_program_forced(void) { return program_forced; }
int hf_softirq_raised(void) { return softirq_raised; }
int hf_highres_switches(void) { return highres_switches; }
unsigned int hf_resolution(void) { return hrtimer_resolution; }
bool hf_hres_active(void) { return this_cpu_ptr(&hrtimer_bases)->hres_active; }
bool hf_hang_detected(void) { return this_cpu_ptr(&hrtimer_bases)->hang_detected; }
unsigned int hf_nr_hangs(void) { return this_cpu_ptr(&hrtimer_bases)->nr_hangs; }
unsigned int hf_nr_retries(void) { return this_cpu_ptr(&hrtimer_bases)->nr_retries; }
unsigned int hf_max_hang_time(void) { return this_cpu_ptr(&hrtimer_bases)->max_hang_time; }
s64 hf_expires_next(void) { return this_cpu_ptr(&hrtimer_bases)->expires_next; }

s64 hf_add_safe(s64 a, s64 b) { return ktime_add_safe(a, b); }
s64 hf_divns(s64 kt, s64 div) { return __ktime_divns(kt, div); }

} /* extern "C" */

/* The kernel's clock ids and modes, for the test side. */
extern "C" {
extern const int hf_clock_realtime, hf_clock_monotonic, hf_clock_boottime, hf_clock_tai;
extern const int hf_mode_abs, hf_mode_rel, hf_mode_soft, hf_mode_pinned;
extern const s64 hf_ktime_max;
extern const unsigned int hf_low_res_nsec;
const int hf_clock_realtime = CLOCK_REALTIME, hf_clock_monotonic = CLOCK_MONOTONIC;
const int hf_clock_boottime = CLOCK_BOOTTIME, hf_clock_tai = CLOCK_TAI;
const int hf_mode_abs = HRTIMER_MODE_ABS, hf_mode_rel = HRTIMER_MODE_REL;
const int hf_mode_soft = HRTIMER_MODE_SOFT, hf_mode_pinned = HRTIMER_MODE_PINNED;
const s64 hf_ktime_max = KTIME_MAX;
const unsigned int hf_low_res_nsec = LOW_RES_NSEC;
}
