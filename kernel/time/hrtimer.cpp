// SPDX-License-Identifier: GPL-2.0
/*
 * High-resolution timers. Each CPU queues its timers in eight red-black
 * trees (four clocks, hard and soft expiry context) ordered by hard expiry.
 * In low-resolution mode the tick runs the queues; once a CPU switched to
 * high resolution its tick device is programmed for the earliest timer and
 * hrtimer_interrupt runs them, the tick itself being one of them.
 */
#include <norva/hrtimer.h>

#include <norva/bug.h>
#include <norva/clockchips.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/irqflags.h>
#include <norva/kstrtox.h>
#include <norva/math64.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/tick.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <norva/timerfd.h>
#include <norva/workqueue.h>

#include "tick-internal.h"
#include "timer_wheel.h"

extern "C" {

DEFINE_PER_CPU(struct hrtimer_cpu_base, hrtimer_bases);
unsigned int hrtimer_resolution = LOW_RES_NSEC;
EXPORT_SYMBOL_GPL(hrtimer_resolution);
bool hrtimer_hres_enabled = true;

} /* extern "C" */

namespace {

/* Clock id to base index; HRTIMER_MAX_CLOCK_BASES marks an id without a base. */
constexpr unsigned int clock_to_base(clockid_t id)
{
	switch (id) {
	case CLOCK_REALTIME:
		return HRTIMER_BASE_REALTIME;
	case CLOCK_MONOTONIC:
		return HRTIMER_BASE_MONOTONIC;
	case CLOCK_BOOTTIME:
		return HRTIMER_BASE_BOOTTIME;
	case CLOCK_TAI:
		return HRTIMER_BASE_TAI;
	default:
		return HRTIMER_MAX_CLOCK_BASES;
	}
}

constexpr clockid_t base_clockid[HRTIMER_MAX_CLOCK_BASES] = {
	CLOCK_MONOTONIC, CLOCK_REALTIME, CLOCK_BOOTTIME, CLOCK_TAI,
	CLOCK_MONOTONIC, CLOCK_REALTIME, CLOCK_BOOTTIME, CLOCK_TAI,
};

/*
 * A timer whose base points into this CPU base is being moved between
 * CPUs; lockers wait until it has landed.
 */
struct hrtimer_cpu_base migration_cpu_base;
struct hrtimer_clock_base *const migration_base = &migration_cpu_base.clock_base[0];

void clock_was_set_work(struct work_struct *work);
struct work_struct hrtimer_work = {
	.data = ATOMIC_INIT(0),
	.entry = LIST_HEAD_INIT(hrtimer_work.entry),
	.func = clock_was_set_work,
};

ktime_t (*const base_get_time[HRTIMER_MAX_CLOCK_BASES])(void) = {
	ktime_get, ktime_get_real, ktime_get_boottime, ktime_get_clocktai,
	ktime_get, ktime_get_real, ktime_get_boottime, ktime_get_clocktai,
};

/* Tells the analysis that the base came back locked from lock_hrtimer_base. */
inline void hrtimer_base_lock_held(struct hrtimer_cpu_base *cpu_base) __assert_cap(cpu_base->lock) {}

struct hrtimer_clock_base *lock_hrtimer_base(const struct hrtimer *timer, unsigned long *flags)
	__no_thread_safety_analysis /* returns with the lock of the base it returns */
{
	for (;;) {
		struct hrtimer_clock_base *base = READ_ONCE(timer->base);

		if (likely(base != migration_base)) {
			raw_spin_lock_irqsave(&base->cpu_base->lock, *flags);
			if (likely(base == timer->base))
				return base;
			raw_spin_unlock_irqrestore(&base->cpu_base->lock, *flags);
		}
		cpu_relax();
	}
}

void unlock_hrtimer_base(const struct hrtimer *timer, unsigned long *flags)
	__no_thread_safety_analysis /* the lock lock_hrtimer_base took */
{
	raw_spin_unlock_irqrestore(&timer->base->cpu_base->lock, *flags);
}

/* Earliest expiry in monotonic time over the bases of active, from start. */
ktime_t __hrtimer_next_event_base(struct hrtimer_cpu_base *cpu_base, const struct hrtimer *exclude,
				  unsigned int active, ktime_t expires_next)
	__requires(cpu_base->lock)
{
	while (active) {
		unsigned int idx = __builtin_ctz(active);
		struct hrtimer_clock_base *base = &cpu_base->clock_base[idx];
		struct timerqueue_node *next = timerqueue_getnext(&base->active);
		struct hrtimer *timer;

		active &= ~(1U << idx);
		timer = container_of(next, struct hrtimer, node);
		if (timer == exclude) {
			next = timerqueue_iterate_next(next);
			if (!next)
				continue;
			timer = container_of(next, struct hrtimer, node);
		}
		ktime_t expires = hrtimer_get_expires(timer) - base->offset;
		if (expires < expires_next) {
			expires_next = expires;
			if (exclude)
				continue;
			if (timer->is_soft)
				cpu_base->softirq_next_timer = timer;
			else
				cpu_base->next_timer = timer;
		}
	}
	/* A clock set backwards can put the first expiry before 0. */
	if (expires_next < 0)
		expires_next = 0;
	return expires_next;
}

ktime_t __hrtimer_get_next_event(struct hrtimer_cpu_base *cpu_base, unsigned int active_mask)
	__requires(cpu_base->lock)
{
	unsigned int active;
	struct hrtimer *next_timer = NULL;
	ktime_t expires_next = KTIME_MAX;

	if (!cpu_base->softirq_activated && (active_mask & HRTIMER_ACTIVE_SOFT)) {
		active = cpu_base->active_bases & HRTIMER_ACTIVE_SOFT;
		cpu_base->softirq_next_timer = NULL;
		expires_next = __hrtimer_next_event_base(cpu_base, NULL, active, KTIME_MAX);
		next_timer = cpu_base->softirq_next_timer;
	}
	if (active_mask & HRTIMER_ACTIVE_HARD) {
		active = cpu_base->active_bases & HRTIMER_ACTIVE_HARD;
		cpu_base->next_timer = next_timer;
		expires_next = __hrtimer_next_event_base(cpu_base, NULL, active, expires_next);
	}
	return expires_next;
}

ktime_t hrtimer_update_next_event(struct hrtimer_cpu_base *cpu_base) __requires(cpu_base->lock)
{
	ktime_t expires_next, soft = KTIME_MAX;

	if (!cpu_base->softirq_activated) {
		soft = __hrtimer_get_next_event(cpu_base, HRTIMER_ACTIVE_SOFT);
		cpu_base->softirq_expires_next = soft;
	}
	expires_next = __hrtimer_get_next_event(cpu_base, HRTIMER_ACTIVE_HARD);
	if (soft < expires_next) {
		cpu_base->next_timer = cpu_base->softirq_next_timer;
		expires_next = soft;
	}
	return expires_next;
}

ktime_t hrtimer_update_base(struct hrtimer_cpu_base *base) __requires(base->lock)
{
	ktime_t *offs_real = &base->clock_base[HRTIMER_BASE_REALTIME].offset;
	ktime_t *offs_boot = &base->clock_base[HRTIMER_BASE_BOOTTIME].offset;
	ktime_t *offs_tai = &base->clock_base[HRTIMER_BASE_TAI].offset;
	ktime_t now = ktime_get_update_offsets_now(&base->clock_was_set_seq, offs_real, offs_boot,
						   offs_tai);

	base->clock_base[HRTIMER_BASE_REALTIME_SOFT].offset = *offs_real;
	base->clock_base[HRTIMER_BASE_BOOTTIME_SOFT].offset = *offs_boot;
	base->clock_base[HRTIMER_BASE_TAI_SOFT].offset = *offs_tai;
	return now;
}

/* The device follows the queues only in high resolution and outside a hang. */
bool hrtimer_may_program(struct hrtimer_cpu_base *cpu_base) __requires(cpu_base->lock)
{
	return cpu_base->hres_active && !cpu_base->hang_detected;
}

void hrtimer_force_reprogram(struct hrtimer_cpu_base *cpu_base, int skip_equal)
	__requires(cpu_base->lock)
{
	ktime_t expires_next = hrtimer_update_next_event(cpu_base);

	if (skip_equal && expires_next == cpu_base->expires_next)
		return;
	cpu_base->expires_next = expires_next;
	if (hrtimer_may_program(cpu_base))
		tick_program_event(expires_next, 1);
}

/* After timer became the first of its base: program the device if it is now the earliest. */
void hrtimer_reprogram(struct hrtimer *timer, bool reprogram) __no_thread_safety_analysis
	/* the caller holds the lock of the timer's base */
{
	struct hrtimer_cpu_base *cpu_base = this_cpu_ptr(&hrtimer_bases);
	struct hrtimer_clock_base *base = timer->base;
	ktime_t expires = hrtimer_get_expires(timer) - base->offset;

	WARN_ON_ONCE(hrtimer_get_expires(timer) < 0);
	if (expires < 0)
		expires = 0;

	if (timer->is_soft) {
		struct hrtimer_cpu_base *timer_cpu_base = base->cpu_base;

		if (timer_cpu_base->softirq_activated)
			return;
		if (expires >= timer_cpu_base->softirq_expires_next)
			return;
		timer_cpu_base->softirq_next_timer = timer;
		timer_cpu_base->softirq_expires_next = expires;
		if (expires >= timer_cpu_base->expires_next || !reprogram)
			return;
	}

	/* A remote CPU's device cannot be reached from here. */
	if (base->cpu_base != cpu_base)
		return;
	/* The interrupt reprograms at the end of its pass. */
	if (cpu_base->in_hrtirq)
		return;
	if (expires >= cpu_base->expires_next)
		return;

	cpu_base->next_timer = timer;
	cpu_base->expires_next = expires;
	if (hrtimer_may_program(cpu_base))
		tick_program_event(expires, 1);
}

void retrigger_next_event(void *arg)
{
	struct hrtimer_cpu_base *base = this_cpu_ptr(&hrtimer_bases);

	if (!base->hres_active)
		return;
	raw_spin_lock(&base->lock);
	hrtimer_update_base(base);
	hrtimer_force_reprogram(base, 0);
	raw_spin_unlock(&base->lock);
}

void clock_was_set_work(struct work_struct *work)
{
	clock_was_set();
}

bool enqueue_hrtimer(struct hrtimer *timer, struct hrtimer_clock_base *base, enum hrtimer_mode mode)
	__requires(base->cpu_base->lock)
{
	base->cpu_base->active_bases |= 1U << base->index;
	WRITE_ONCE(timer->state, HRTIMER_STATUS_QUEUED);
	return timerqueue_add(&base->active, &timer->node);
}

void __remove_hrtimer(struct hrtimer *timer, struct hrtimer_clock_base *base, u8 newstate,
		      int reprogram) __requires(base->cpu_base->lock)
{
	struct hrtimer_cpu_base *cpu_base = base->cpu_base;
	u8 state = timer->state;

	hrtimer_base_lock_held(cpu_base);
	WRITE_ONCE(timer->state, newstate);
	if (!(state & HRTIMER_STATUS_QUEUED))
		return;
	if (!timerqueue_del(&base->active, &timer->node))
		cpu_base->active_bases &= ~(1U << base->index);
	/*
	 * Only this CPU's device is reprogrammed; a remote CPU at worst takes
	 * one interrupt it no longer needs.
	 */
	if (reprogram && timer == cpu_base->next_timer)
		hrtimer_force_reprogram(cpu_base, 1);
}

int remove_hrtimer(struct hrtimer *timer, struct hrtimer_clock_base *base, bool restart,
		   bool keep_local) __requires(base->cpu_base->lock)
{
	if (!(timer->state & HRTIMER_STATUS_QUEUED))
		return 0;
	bool reprogram = base->cpu_base == this_cpu_ptr(&hrtimer_bases) && !keep_local;
	/* A restart keeps the timer marked queued: it is never seen inactive. */
	u8 state = restart ? timer->state : HRTIMER_STATUS_INACTIVE;

	__remove_hrtimer(timer, base, state, reprogram);
	return 1;
}

/* Whether the timer would expire before the target CPU's programmed event. */
bool hrtimer_check_target(struct hrtimer *timer, struct hrtimer_clock_base *new_base)
	__no_thread_safety_analysis /* the caller holds new_base's lock */
{
	ktime_t expires = hrtimer_get_expires(timer) - new_base->offset;

	return expires < new_base->cpu_base->expires_next;
}

struct hrtimer_cpu_base *get_target_base(struct hrtimer_cpu_base *base, int pinned)
{
	if (static_branch_likely(&timers_migration_enabled) && !pinned)
		return &per_cpu(hrtimer_bases, get_nohz_timer_target());
	return base;
}

/*
 * Moves timer to the target CPU's base of the same clock; called with the
 * lock of the timer's base, returns with the lock of the base it returns.
 */
struct hrtimer_clock_base *switch_hrtimer_base(struct hrtimer *timer,
					       struct hrtimer_clock_base *base, int pinned)
	__no_thread_safety_analysis /* hands one CPU lock over to another */
{
	struct hrtimer_cpu_base *new_cpu_base, *this_cpu_base = this_cpu_ptr(&hrtimer_bases);
	struct hrtimer_clock_base *new_base;
	unsigned int basenum = base->index;

	new_cpu_base = get_target_base(this_cpu_base, pinned);
again:
	new_base = &new_cpu_base->clock_base[basenum];

	if (base != new_base) {
		/* A running callback keeps its timer where it is. */
		if (unlikely(hrtimer_callback_running(timer)))
			return base;

		WRITE_ONCE(timer->base, migration_base);
		raw_spin_unlock(&base->cpu_base->lock);
		raw_spin_lock(&new_base->cpu_base->lock);

		if (new_cpu_base != this_cpu_base && hrtimer_check_target(timer, new_base)) {
			raw_spin_unlock(&new_base->cpu_base->lock);
			raw_spin_lock(&base->cpu_base->lock);
			new_cpu_base = this_cpu_base;
			WRITE_ONCE(timer->base, base);
			goto again;
		}
		WRITE_ONCE(timer->base, new_base);
	} else if (new_cpu_base != this_cpu_base && hrtimer_check_target(timer, new_base)) {
		new_cpu_base = this_cpu_base;
		goto again;
	}
	return new_base;
}

void __hrtimer_run_queues(struct hrtimer_cpu_base *cpu_base, ktime_t now, unsigned long flags,
			  unsigned int active_mask) __requires(cpu_base->lock)
{
	unsigned int active = cpu_base->active_bases & active_mask;

	while (active) {
		unsigned int idx = __builtin_ctz(active);
		struct hrtimer_clock_base *base = &cpu_base->clock_base[idx];
		ktime_t basenow = now + base->offset;
		struct timerqueue_node *node;

		hrtimer_base_lock_held(base->cpu_base);
		active &= ~(1U << idx);
		while ((node = timerqueue_getnext(&base->active))) {
			struct hrtimer *timer = container_of(node, struct hrtimer, node);

			/* The soft expiry lets a timer run early to save a wake-up. */
			if (basenow < hrtimer_get_softexpires(timer))
				break;

			base->running = timer;
			raw_write_seqcount_begin(&base->seq);
			raw_write_seqcount_end(&base->seq);

			__remove_hrtimer(timer, base, HRTIMER_STATUS_INACTIVE, 0);
			enum hrtimer_restart (*fn)(struct hrtimer *) = timer->function;

			raw_spin_unlock_irqrestore(&cpu_base->lock, flags);
			enum hrtimer_restart restart = fn(timer);
			raw_spin_lock_irq(&cpu_base->lock);

			/* The callback may have queued the timer itself already. */
			if (restart != HRTIMER_NORESTART && !(timer->state & HRTIMER_STATUS_QUEUED))
				enqueue_hrtimer(timer, base, HRTIMER_MODE_ABS);

			raw_write_seqcount_begin(&base->seq);
			raw_write_seqcount_end(&base->seq);
			WARN_ON_ONCE(base->running != timer);
			base->running = NULL;
		}
	}
}

/* Raises the softirq when the first soft expiry has come. */
void hrtimer_check_softirq(struct hrtimer_cpu_base *cpu_base, ktime_t now) __requires(cpu_base->lock)
{
	if (now < cpu_base->softirq_expires_next)
		return;
	cpu_base->softirq_expires_next = KTIME_MAX;
	cpu_base->softirq_activated = 1;
	raise_softirq_irqoff(HRTIMER_SOFTIRQ);
}

void hrtimer_update_softirq_timer(struct hrtimer_cpu_base *cpu_base, bool reprogram)
	__requires(cpu_base->lock)
{
	ktime_t expires = __hrtimer_get_next_event(cpu_base, HRTIMER_ACTIVE_SOFT);

	if (expires == KTIME_MAX)
		return;
	hrtimer_reprogram(cpu_base->softirq_next_timer, reprogram);
}

void hrtimer_run_softirq(struct softirq_action *h)
{
	struct hrtimer_cpu_base *cpu_base = this_cpu_ptr(&hrtimer_bases);
	unsigned long flags;

	raw_spin_lock_irqsave(&cpu_base->lock, flags);
	ktime_t now = hrtimer_update_base(cpu_base);
	__hrtimer_run_queues(cpu_base, now, flags, HRTIMER_ACTIVE_SOFT);
	cpu_base->softirq_activated = 0;
	hrtimer_update_softirq_timer(cpu_base, true);
	raw_spin_unlock_irqrestore(&cpu_base->lock, flags);
}

void hrtimer_switch_to_hres(void)
{
	struct hrtimer_cpu_base *base = this_cpu_ptr(&hrtimer_bases);

	if (tick_init_highres()) {
		pr_warn("Could not switch to high resolution mode on CPU %u\n", base->cpu);
		return;
	}
	base->hres_active = 1;
	hrtimer_resolution = HIGH_RES_NSEC;
	tick_setup_sched_timer();
	retrigger_next_event(NULL);
}

int __init setup_hrtimer_hres(char *str)
{
	return kstrtobool(str, &hrtimer_hres_enabled) == 0;
}
__setup("highres=", setup_hrtimer_hres);

} /* namespace */

extern "C" {

/*
 * Saturates on overflow only: a negative operand that does not overflow
 * (an expiry moved back, a relative time below zero) is an ordinary sum.
 */
ktime_t ktime_add_safe(const ktime_t lhs, const ktime_t rhs)
{
	ktime_t res;

	if (__builtin_add_overflow(lhs, rhs, &res))
		res = rhs > 0 ? KTIME_MAX : KTIME_MIN;
	return res;
}
EXPORT_SYMBOL_GPL(ktime_add_safe);

s64 __ktime_divns(const ktime_t kt, s64 div)
{
	int sft = 0;
	u64 dclc = (u64)div;
	u64 tmp = kt < 0 ? -(u64)kt : (u64)kt;

	while (dclc >> 32) {
		dclc >>= 1;
		sft++;
	}
	tmp >>= sft;
	tmp = div_u64(tmp, (u32)dclc);
	return kt < 0 ? -(s64)tmp : (s64)tmp;
}
EXPORT_SYMBOL_GPL(__ktime_divns);

u64 hrtimer_forward(struct hrtimer *timer, ktime_t now, ktime_t interval)
{
	u64 orun = 1;
	ktime_t delta = now - hrtimer_get_expires(timer);

	if (delta < 0)
		return 0;
	if (WARN_ON(timer->state & HRTIMER_STATUS_QUEUED))
		return 0;
	if (interval < (ktime_t)hrtimer_resolution)
		interval = hrtimer_resolution;

	if (unlikely(delta >= interval)) {
		s64 incr = interval;

		orun = (u64)__ktime_divns(delta, incr);
		hrtimer_add_expires_ns(timer, (u64)incr * orun);
		if (hrtimer_get_expires(timer) > now)
			return orun;
		/* The division may round down: one more interval. */
		orun++;
	}
	timer->node.expires = ktime_add_safe(timer->node.expires, interval);
	timer->_softexpires = ktime_add_safe(timer->_softexpires, interval);
	return orun;
}
EXPORT_SYMBOL_GPL(hrtimer_forward);

void hrtimer_init(struct hrtimer *timer, clockid_t clock_id, enum hrtimer_mode mode)
{
	bool softtimer = mode & HRTIMER_MODE_SOFT;
	unsigned int base;

	*timer = {};
	timerqueue_init(&timer->node);

	/* A relative sleep on the real clock must not follow clock changes. */
	if (clock_id == CLOCK_REALTIME && (mode & HRTIMER_MODE_REL))
		clock_id = CLOCK_MONOTONIC;

	base = clock_to_base(clock_id);
	if (base == HRTIMER_MAX_CLOCK_BASES) {
		WARN(1, "Invalid clockid %d. Using MONOTONIC\n", clock_id);
		base = HRTIMER_BASE_MONOTONIC;
	}
	if (softtimer)
		base += HRTIMER_MAX_CLOCK_BASES / 2;
	timer->is_soft = softtimer;
	timer->base = &raw_cpu_ptr(&hrtimer_bases)->clock_base[base];
}
EXPORT_SYMBOL_GPL(hrtimer_init);

void hrtimer_start_range_ns(struct hrtimer *timer, ktime_t tim, u64 delta_ns,
			    const enum hrtimer_mode mode)
{
	struct hrtimer_clock_base *base, *new_base;
	unsigned long flags;

	WARN_ON_ONCE(!(mode & HRTIMER_MODE_SOFT) ^ !timer->is_soft);

	base = lock_hrtimer_base(timer, &flags);
	hrtimer_base_lock_held(base->cpu_base);
	struct hrtimer_cpu_base *this_base = this_cpu_ptr(&hrtimer_bases);
	bool force_local = base->cpu_base == this_base && timer == this_base->next_timer;

	/* Requeued just below: no reprogramming now if it stays this CPU's first. */
	remove_hrtimer(timer, base, true, force_local);

	if (mode & HRTIMER_MODE_REL)
		tim = ktime_add_safe(tim, base->get_time());
	hrtimer_set_expires_range_ns(timer, tim, delta_ns);

	if (force_local) {
		hrtimer_base_lock_held(this_base);
		enqueue_hrtimer(timer, base, mode);
		hrtimer_force_reprogram(this_base, 1);
	} else {
		new_base = switch_hrtimer_base(timer, base, mode & HRTIMER_MODE_PINNED);
		hrtimer_base_lock_held(new_base->cpu_base);
		if (enqueue_hrtimer(timer, new_base, mode))
			hrtimer_reprogram(timer, true);
	}
	unlock_hrtimer_base(timer, &flags);
}
EXPORT_SYMBOL_GPL(hrtimer_start_range_ns);

int hrtimer_try_to_cancel(struct hrtimer *timer)
{
	struct hrtimer_clock_base *base;
	unsigned long flags;
	int ret = -1;

	/* Neither queued nor running: nothing to lock for. */
	if (!hrtimer_active(timer))
		return 0;

	base = lock_hrtimer_base(timer, &flags);
	hrtimer_base_lock_held(base->cpu_base);
	if (!hrtimer_callback_running(timer))
		ret = remove_hrtimer(timer, base, false, false);
	unlock_hrtimer_base(timer, &flags);
	return ret;
}
EXPORT_SYMBOL_GPL(hrtimer_try_to_cancel);

int hrtimer_cancel(struct hrtimer *timer)
{
	for (;;) {
		int ret = hrtimer_try_to_cancel(timer);

		if (ret >= 0)
			return ret;
		cpu_relax();
	}
}
EXPORT_SYMBOL_GPL(hrtimer_cancel);

ktime_t __hrtimer_get_remaining(const struct hrtimer *timer, bool adjust)
{
	unsigned long flags;
	ktime_t rem;

	lock_hrtimer_base(timer, &flags);
	rem = hrtimer_expires_remaining(timer);
	unlock_hrtimer_base(timer, &flags);
	return rem;
}
EXPORT_SYMBOL_GPL(__hrtimer_get_remaining);

bool hrtimer_active(const struct hrtimer *timer)
{
	struct hrtimer_clock_base *base;
	unsigned int seq;

	do {
		base = READ_ONCE(timer->base);
		seq = read_seqcount_begin(&base->seq);
		if (READ_ONCE(timer->state) != HRTIMER_STATUS_INACTIVE || READ_ONCE(base->running) == timer)
			return true;
	} while (read_seqcount_retry(&base->seq, seq) || base != READ_ONCE(timer->base));
	return false;
}
EXPORT_SYMBOL_GPL(hrtimer_active);

u64 hrtimer_get_next_event(void)
{
	struct hrtimer_cpu_base *cpu_base = this_cpu_ptr(&hrtimer_bases);
	u64 expires = KTIME_MAX;
	unsigned long flags;

	raw_spin_lock_irqsave(&cpu_base->lock, flags);
	if (!cpu_base->hres_active)
		expires = (u64)__hrtimer_get_next_event(cpu_base, HRTIMER_ACTIVE_ALL);
	raw_spin_unlock_irqrestore(&cpu_base->lock, flags);
	return expires;
}

u64 hrtimer_next_event_without(const struct hrtimer *exclude)
{
	struct hrtimer_cpu_base *cpu_base = this_cpu_ptr(&hrtimer_bases);
	u64 expires = KTIME_MAX;
	unsigned long flags;

	raw_spin_lock_irqsave(&cpu_base->lock, flags);
	if (cpu_base->hres_active) {
		unsigned int active;

		if (!cpu_base->softirq_activated) {
			active = cpu_base->active_bases & HRTIMER_ACTIVE_SOFT;
			expires = (u64)__hrtimer_next_event_base(cpu_base, exclude, active, KTIME_MAX);
		}
		active = cpu_base->active_bases & HRTIMER_ACTIVE_HARD;
		expires = (u64)__hrtimer_next_event_base(cpu_base, exclude, active, (ktime_t)expires);
	}
	raw_spin_unlock_irqrestore(&cpu_base->lock, flags);
	return expires;
}

void hrtimer_interrupt(struct clock_event_device *dev)
{
	struct hrtimer_cpu_base *cpu_base = this_cpu_ptr(&hrtimer_bases);
	ktime_t expires_next, now, entry_time, delta;
	unsigned long flags;
	int retries = 0;

	BUG_ON(!cpu_base->hres_active);
	cpu_base->nr_events++;
	dev->next_event = KTIME_MAX;

	raw_spin_lock_irqsave(&cpu_base->lock, flags);
	entry_time = now = hrtimer_update_base(cpu_base);
retry:
	cpu_base->in_hrtirq = 1;
	/* Code migrating timers here sees no earlier event while the queues run. */
	cpu_base->expires_next = KTIME_MAX;
	hrtimer_check_softirq(cpu_base, now);
	__hrtimer_run_queues(cpu_base, now, flags, HRTIMER_ACTIVE_HARD);

	expires_next = hrtimer_update_next_event(cpu_base);
	cpu_base->expires_next = expires_next;
	cpu_base->in_hrtirq = 0;
	raw_spin_unlock_irqrestore(&cpu_base->lock, flags);

	if (!tick_program_event(expires_next, 0)) {
		cpu_base->hang_detected = 0;
		return;
	}

	/* The next expiry passed while the queues ran: run them again, at most three times. */
	raw_spin_lock_irqsave(&cpu_base->lock, flags);
	now = hrtimer_update_base(cpu_base);
	cpu_base->nr_retries++;
	if (++retries < 3)
		goto retry;

	/*
	 * Hang: give the system time to make progress. Reprogramming stays
	 * off until the next interrupt succeeds.
	 */
	cpu_base->nr_hangs++;
	cpu_base->hang_detected = 1;
	raw_spin_unlock_irqrestore(&cpu_base->lock, flags);

	delta = now - entry_time;
	if ((unsigned int)delta > cpu_base->max_hang_time)
		cpu_base->max_hang_time = (unsigned int)delta;
	if (delta > 100 * NSEC_PER_MSEC)
		expires_next = now + 100 * NSEC_PER_MSEC;
	else
		expires_next = now + delta;
	tick_program_event(expires_next, 1);
	printk_once(KERN_WARNING "hrtimer: interrupt took %llu ns\n", (unsigned long long)delta);
}

void hrtimer_run_queues(void)
{
	struct hrtimer_cpu_base *cpu_base = this_cpu_ptr(&hrtimer_bases);
	unsigned long flags;

	if (cpu_base->hres_active)
		return;

	/* At most once per CPU: the switch to high resolution happens at a tick. */
	if (tick_check_oneshot_change(!hrtimer_hres_enabled)) {
		hrtimer_switch_to_hres();
		return;
	}

	raw_spin_lock_irqsave(&cpu_base->lock, flags);
	ktime_t now = hrtimer_update_base(cpu_base);
	hrtimer_check_softirq(cpu_base, now);
	__hrtimer_run_queues(cpu_base, now, flags, HRTIMER_ACTIVE_HARD);
	raw_spin_unlock_irqrestore(&cpu_base->lock, flags);
}

/*
 * Timekeeping changed a clock offset. Only the running CPU is reprogrammed:
 * no other CPU takes part in the system yet to be told.
 */
void clock_was_set(void)
{
	unsigned long flags;

	local_irq_save(flags);
	retrigger_next_event(NULL);
	local_irq_restore(flags);
	timerfd_clock_was_set();
}

void clock_was_set_delayed(void)
{
	schedule_work(&hrtimer_work);
}

void hrtimers_resume(void)
{
	WARN_ON_ONCE(!irqs_disabled());
	retrigger_next_event(NULL);
	clock_was_set_delayed();
}

int hrtimers_prepare_cpu(unsigned int cpu)
{
	struct hrtimer_cpu_base *cpu_base = &per_cpu(hrtimer_bases, cpu);

	raw_spin_lock_init(&cpu_base->lock);
	for (int i = 0; i < HRTIMER_MAX_CLOCK_BASES; i++) {
		struct hrtimer_clock_base *base = &cpu_base->clock_base[i];

		base->cpu_base = cpu_base;
		base->index = i;
		base->clockid = base_clockid[i];
		base->get_time = base_get_time[i];
		seqcount_init(&base->seq);
		base->running = NULL;
		timerqueue_init_head(&base->active);
	}
	cpu_base->cpu = cpu;
	cpu_base->active_bases = 0;
	cpu_base->hres_active = 0;
	cpu_base->hang_detected = 0;
	cpu_base->next_timer = NULL;
	cpu_base->softirq_next_timer = NULL;
	cpu_base->expires_next = KTIME_MAX;
	cpu_base->softirq_expires_next = KTIME_MAX;
	return 0;
}

int hrtimers_dead_cpu(unsigned int scpu)
	__no_thread_safety_analysis /* holds the locks of two CPU bases */
{
	struct hrtimer_cpu_base *old_base, *new_base;

	BUG_ON(cpu_online(scpu));
	tick_cancel_sched_timer((int)scpu);

	/* Raising the softirq must not wake a thread while both locks are held. */
	local_bh_disable();
	local_irq_disable();
	old_base = &per_cpu(hrtimer_bases, scpu);
	new_base = this_cpu_ptr(&hrtimer_bases);
	raw_spin_lock(&new_base->lock);
	raw_spin_lock(&old_base->lock);

	for (int i = 0; i < HRTIMER_MAX_CLOCK_BASES; i++) {
		struct hrtimer_clock_base *from = &old_base->clock_base[i];
		struct hrtimer_clock_base *to = &new_base->clock_base[i];
		struct timerqueue_node *node;

		while ((node = timerqueue_getnext(&from->active))) {
			struct hrtimer *timer = container_of(node, struct hrtimer, node);

			BUG_ON(hrtimer_callback_running(timer));
			/* Kept marked queued, so that it is never seen inactive. */
			__remove_hrtimer(timer, from, HRTIMER_STATUS_QUEUED, 0);
			timer->base = to;
			enqueue_hrtimer(timer, to, HRTIMER_MODE_ABS);
		}
	}
	hrtimer_update_softirq_timer(new_base, false);

	raw_spin_unlock(&old_base->lock);
	raw_spin_unlock(&new_base->lock);

	/* Run what is due already and program the device. */
	struct clock_event_device *dev = tick_get_device(smp_processor_id())->evtdev;
	if (new_base->hres_active && dev)
		hrtimer_interrupt(dev);

	local_irq_enable();
	local_bh_enable();
	return 0;
}

void __init hrtimers_init(void)
{
	hrtimers_prepare_cpu(smp_processor_id());
	open_softirq(HRTIMER_SOFTIRQ, hrtimer_run_softirq);
}

} /* extern "C" */
