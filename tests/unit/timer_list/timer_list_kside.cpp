// SPDX-License-Identifier: GPL-2.0
// What the timer list report reads, set up simply: the real hrtimer bases
// of CPU 0 with timers the test queues, tick devices and tickless state
// the test fills, a symbol table that names only the test's callback, and
// a sequential file over a plain buffer.
#include <norva/clockchips.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/hrtimer.h>
#include <norva/interrupt.h>
#include <norva/jump_label.h>
#include <norva/kallsyms.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <norva/string.h>
#include <norva/tick.h>
#include <norva/timekeeping.h>

#include "../../../kernel/time/tick-internal.h"
#include "../../../kernel/time/tick-sched.h"
#include "../../../kernel/time/timer_list.h"
#include "../time/percpu_copies.h"

extern "C" {

unsigned long __per_cpu_offset[NR_CPUS];
DEFINE_STATIC_KEY_FALSE(timers_migration_enabled);

static ktime_t fake_now;
static struct tick_device tick_devices[NR_CPUS], broadcast_device;
static struct tick_sched tick_scheds[NR_CPUS];
static struct cpumask bc_mask, bc_oneshot_mask;
static struct clock_event_device local_dev;

ktime_t ktime_get(void) { return fake_now; }
ktime_t ktime_get_with_offset(enum tk_offsets offs) { return fake_now; }
ktime_t ktime_get_update_offsets_now(unsigned int *cwsseq, ktime_t *offs_real, ktime_t *offs_boot,
				     ktime_t *offs_tai)
{
	return fake_now;
}
int tick_program_event(ktime_t expires, int force) { return 0; }
int tick_check_oneshot_change(int allow_nohz) { return 0; }
int tick_init_highres(void) { return 0; }
void tick_setup_sched_timer(void) {}
void tick_cancel_sched_timer(int cpu) {}
void raise_softirq_irqoff(unsigned int nr) {}
void open_softirq(int nr, void (*action)(struct softirq_action *)) {}
int get_nohz_timer_target(void) { return smp_processor_id(); }
void local_bh_disable(void) {}
void local_bh_enable(void) {}
/* The boot-time registration of the file; the tests read the report directly. */
struct proc_dir_entry *proc_create_seq_private(const char *name, umode_t mode, struct proc_dir_entry *parent,
					       const struct seq_operations *ops, unsigned int state_size, void *data)
{
	return NULL;
}

struct tick_device *tick_get_device(int cpu) { return &tick_devices[cpu]; }
struct tick_sched *tick_get_tick_sched(int cpu) { return &tick_scheds[cpu]; }
struct tick_device *tick_get_broadcast_device(void) { return &broadcast_device; }
struct cpumask *tick_get_broadcast_mask(void) { return &bc_mask; }
struct cpumask *tick_get_broadcast_oneshot_mask(void) { return &bc_oneshot_mask; }

static enum hrtimer_restart named_fn(struct hrtimer *t) { return HRTIMER_NORESTART; }
static enum hrtimer_restart anon_fn(struct hrtimer *t) { return HRTIMER_NORESTART; }
static int dev_next_event(unsigned long evt, struct clock_event_device *dev) { return 0; }
static int dev_shutdown(struct clock_event_device *dev) { return 0; }

/* Only the named callback and the device callbacks have symbols. */
int lookup_symbol_name(unsigned long addr, char *symname)
{
	const char *name = NULL;

	if (addr == (unsigned long)named_fn)
		name = "named_fn";
	else if (addr == (unsigned long)dev_next_event)
		name = "dev_next_event";
	else if (addr == (unsigned long)dev_shutdown)
		name = "dev_shutdown";
	if (!name)
		return -ERANGE;
	strcpy(symname, name);
	return 0;
}

static struct hrtimer timers[3];

void tl_reset(void)
{
	static const struct percpu_var vars[] = {{&hrtimer_bases, sizeof(hrtimer_bases)}};

	set_cpu_possible(0, true);
	set_cpu_online(0, true);
	fake_now = 0;
	percpu_copies_setup(vars, 1);
	percpu_run_as(0);
	hrtimers_init();
	hrtimer_resolution = 1;
	memset(tick_devices, 0, sizeof(tick_devices));
	memset(&broadcast_device, 0, sizeof(broadcast_device));
	memset(tick_scheds, 0, sizeof(tick_scheds));
	cpumask_clear(&bc_mask);
	cpumask_clear(&bc_oneshot_mask);
}

void tl_set_now(s64 now) { fake_now = now; }

/* Queues timer i on the monotonic base: named or without a symbol. */
void tl_queue(int i, s64 soft, s64 hard, bool named)
{
	hrtimer_init(&timers[i], CLOCK_MONOTONIC, HRTIMER_MODE_ABS);
	timers[i].function = named ? named_fn : anon_fn;
	hrtimer_start_range_ns(&timers[i], soft, (u64)(hard - soft), HRTIMER_MODE_ABS);
}

void tl_set_tick_device(int mode)
{
	local_dev = {};
	local_dev.name = "local";
	local_dev.max_delta_ns = 178956969042ULL;
	local_dev.min_delta_ns = 1000;
	local_dev.mult = 107374182;
	local_dev.shift = 32;
	local_dev.state_use_accessors = CLOCK_EVT_STATE_ONESHOT;
	local_dev.next_event = 8000000;
	local_dev.set_next_event = dev_next_event;
	local_dev.set_state_shutdown = dev_shutdown;
	local_dev.retries = 2;
	tick_devices[0].evtdev = &local_dev;
	tick_devices[0].mode = (enum tick_device_mode)mode;
}

void tl_set_tick_sched(int nohz_mode, unsigned long idle_calls)
{
	tick_scheds[0].nohz_mode = (enum tick_nohz_mode)nohz_mode;
	tick_scheds[0].idle_calls = idle_calls;
}

/*
 * Reads the report through the iterator from position pos on, as a reader
 * of the file would; the iterator state stays between calls like an open
 * file's. Returns the text length.
 */
static struct timer_list_iter iter;

size_t tl_read(long long pos, char *out, size_t size)
{
	struct seq_file m = {};
	loff_t p = pos;

	m.buf = out;
	m.size = size;
	m.private_ = &iter;
	for (void *v = timer_list_start(&m, &p); v; v = timer_list_next(&m, v, &p))
		timer_list_show(&m, v);
	timer_list_stop(&m, NULL);
	return m.count;
}

} /* extern "C" */
