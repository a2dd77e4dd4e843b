// SPDX-License-Identifier: GPL-2.0
/*
 * The timer wheel. A timer is queued in the bucket of the lowest level
 * whose range holds its distance from the base clock, rounded up to that
 * level's granularity, and stays there until it expires or is removed:
 * arming and cancelling are one index computation, one list operation and
 * one bit. The expiry pass runs from the TIMER softirq on the owning CPU.
 */
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/find.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/irq_work.h>
#include <norva/jiffies.h>
#include <norva/jump_label.h>
#include <norva/kernel_stat.h>
#include <norva/ktime.h>
#include <norva/mutex.h>
#include <norva/rcupdate.h>
#include <norva/percpu.h>
#include <norva/posix-timers.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sysctl.h>
#include <norva/workqueue.h>

#include "tick-sched.h"
#include "timer_wheel.h"

struct ctl_table;

extern "C" {

DEFINE_PER_CPU(struct timer_base[NR_BASES], timer_bases);
DEFINE_STATIC_KEY_FALSE(timers_nohz_active);
DEFINE_STATIC_KEY_FALSE(timers_migration_enabled);
int sysctl_timer_migration = 1;

} /* extern "C" */

namespace {

unsigned int timer_get_idx(const struct timer_list *timer)
{
	return (timer->flags & TIMER_ARRAYMASK) >> TIMER_ARRAYSHIFT;
}

void timer_set_idx(struct timer_list *timer, unsigned int idx)
{
	timer->flags = (timer->flags & ~TIMER_ARRAYMASK) | (idx << TIMER_ARRAYSHIFT);
}

/* The bucket at level lvl: one granule after the expiry, so never early. */
unsigned int calc_index(unsigned long expires, unsigned int lvl)
{
	expires = (expires + LVL_GRAN(lvl)) >> LVL_SHIFT(lvl);
	return LVL_OFFS(lvl) + (expires & LVL_MASK);
}

unsigned int calc_wheel_index(unsigned long expires, unsigned long clk)
{
	unsigned long delta = expires - clk;

	if (delta < LVL_START(1))
		return calc_index(expires, 0);
	if (delta < LVL_START(2))
		return calc_index(expires, 1);
	if (delta < LVL_START(3))
		return calc_index(expires, 2);
	if (delta < LVL_START(4))
		return calc_index(expires, 3);
	if (delta < LVL_START(5))
		return calc_index(expires, 4);
	if (delta < LVL_START(6))
		return calc_index(expires, 5);
	if (delta < LVL_START(7))
		return calc_index(expires, 6);
	if (delta < LVL_START(8))
		return calc_index(expires, 7);
	/* An expiry in the past goes to the level-0 bucket expired next. */
	if ((long)delta < 0)
		return clk & LVL_MASK;
	if (delta >= WHEEL_TIMEOUT_CUTOFF)
		expires = clk + WHEEL_TIMEOUT_MAX;
	return calc_index(expires, LVL_DEPTH - 1);
}

struct timer_base *get_timer_cpu_base(u32 tflags, unsigned int cpu)
{
	return &per_cpu(timer_bases, cpu)[(tflags & TIMER_DEFERRABLE) ? BASE_DEF : BASE_STD];
}

struct timer_base *get_timer_this_cpu_base(u32 tflags)
{
	return &(*this_cpu_ptr(&timer_bases))[(tflags & TIMER_DEFERRABLE) ? BASE_DEF : BASE_STD];
}

struct timer_base *get_timer_base(u32 tflags)
{
	return get_timer_cpu_base(tflags, tflags & TIMER_CPUMASK);
}

struct timer_base *get_target_base(struct timer_base *base, unsigned int tflags)
{
	if (static_branch_likely(&timers_migration_enabled) && !(tflags & TIMER_PINNED))
		return get_timer_cpu_base(tflags, get_nohz_timer_target());
	return get_timer_this_cpu_base(tflags);
}

/* Makes an idle CPU look again at its next event after a timer was queued on it. */
void trigger_dyntick_cpu(struct timer_base *base, struct timer_list *timer) __requires(base->lock)
{
	if (!static_branch_likely(&timers_nohz_active))
		return;
	if (timer->flags & TIMER_DEFERRABLE)
		return;
	if (!base->is_idle)
		return;
	if (time_after_eq(timer->expires, base->next_expiry))
		return;

	if (time_before(timer->expires, base->clk))
		base->next_expiry = base->clk;
	else
		base->next_expiry = timer->expires;
	wake_up_nohz_cpu(base->cpu);
}

void enqueue_timer(struct timer_base *base, struct timer_list *timer, unsigned int idx)
{
	hlist_add_head(&timer->entry, base->vectors + idx);
	__set_bit(idx, base->pending_map);
	timer_set_idx(timer, idx);
}

void __internal_add_timer(struct timer_base *base, struct timer_list *timer) __requires(base->lock)
{
	enqueue_timer(base, timer, calc_wheel_index(timer->expires, base->clk));
}

void internal_add_timer(struct timer_base *base, struct timer_list *timer) __requires(base->lock)
{
	__internal_add_timer(base, timer);
	trigger_dyntick_cpu(base, timer);
}

void detach_timer(struct timer_list *timer, bool clear_pending)
{
	struct hlist_node *entry = &timer->entry;

	__hlist_del(entry);
	if (clear_pending)
		entry->pprev = NULL;
	entry->next = (struct hlist_node *)LIST_POISON2;
}

int detach_if_pending(struct timer_list *timer, struct timer_base *base, bool clear_pending)
{
	unsigned int idx = timer_get_idx(timer);

	if (!timer_pending(timer))
		return 0;

	/* The last timer of its bucket takes the bucket's bit with it. */
	if (hlist_is_singular_node(&timer->entry, base->vectors + idx))
		__clear_bit(idx, base->pending_map);

	detach_timer(timer, clear_pending);
	return 1;
}

/*
 * Locks the base the timer is on. The flags are read again under the
 * lock: a timer that moved in between is looked up anew, and one that is
 * moving right now is waited for.
 */
struct timer_base *lock_timer_base(struct timer_list *timer, unsigned long *flags)
	__no_thread_safety_analysis /* returns the timer's base locked */
{
	for (;;) {
		u32 tf = READ_ONCE(timer->flags);

		if (!(tf & TIMER_MIGRATING)) {
			struct timer_base *base = get_timer_base(tf);

			raw_spin_lock_irqsave(&base->lock, *flags);
			if (timer->flags == tf)
				return base;
			raw_spin_unlock_irqrestore(&base->lock, *flags);
		}
		cpu_relax();
	}
}

/*
 * After a tickless idle the base clock may lag jiffies: move it forward,
 * but never past the earliest pending expiry, so that a new timer's
 * granularity is measured from a recent clock.
 */
void forward_timer_base(struct timer_base *base) __requires(base->lock)
{
	if (!base->must_forward_clk)
		return;

	unsigned long jnow = READ_ONCE(jiffies);
	base->must_forward_clk = base->is_idle;
	if ((long)(jnow - base->clk) < 2)
		return;

	if (time_after(base->next_expiry, jnow)) {
		base->clk = jnow;
	} else {
		if (WARN_ON_ONCE(time_before(base->next_expiry, base->clk)))
			return;
		base->clk = base->next_expiry;
	}
}

enum mod_timer_options {
	MOD_TIMER_PENDING_ONLY = 0x01,
	MOD_TIMER_REDUCE = 0x02,
};

int __mod_timer(struct timer_list *timer, unsigned long expires, unsigned int options)
	__no_thread_safety_analysis /* switches between the locks of two bases */
{
	struct timer_base *base, *new_base;
	unsigned int idx = UINT_MAX;
	unsigned long clk = 0, flags;
	int ret = 0;

	BUG_ON(!timer->function);

	if (timer_pending(timer)) {
		/* Re-arming to the same expiry costs one comparison and no lock. */
		long diff = timer->expires - expires;

		if (!diff)
			return 1;
		if ((options & MOD_TIMER_REDUCE) && diff <= 0)
			return 1;

		base = lock_timer_base(timer, &flags);
		forward_timer_base(base);

		if (timer_pending(timer) && (options & MOD_TIMER_REDUCE) &&
		    time_before_eq(timer->expires, expires)) {
			ret = 1;
			goto out_unlock;
		}

		clk = base->clk;
		idx = calc_wheel_index(expires, clk);

		/* Within the same bucket the timer keeps its place. */
		if (timer_pending(timer) && idx == timer_get_idx(timer)) {
			if (!(options & MOD_TIMER_REDUCE))
				timer->expires = expires;
			else if (time_after(timer->expires, expires))
				timer->expires = expires;
			ret = 1;
			goto out_unlock;
		}
	} else {
		base = lock_timer_base(timer, &flags);
		forward_timer_base(base);
	}

	ret = detach_if_pending(timer, base, false);
	if (!ret && (options & MOD_TIMER_PENDING_ONLY))
		goto out_unlock;

	new_base = get_target_base(base, timer->flags);
	if (base != new_base && base->running_timer != timer) {
		/*
		 * A timer whose callback runs stays on its base, where
		 * try_to_del_timer_sync looks for the running callback.
		 */
		timer->flags |= TIMER_MIGRATING;
		raw_spin_unlock(&base->lock);
		base = new_base;
		raw_spin_lock(&base->lock);
		WRITE_ONCE(timer->flags, (timer->flags & ~TIMER_BASEMASK) | base->cpu);
		forward_timer_base(base);
	}

	timer->expires = expires;
	if (idx != UINT_MAX && clk == base->clk) {
		enqueue_timer(base, timer, idx);
		trigger_dyntick_cpu(base, timer);
	} else {
		internal_add_timer(base, timer);
	}

out_unlock:
	raw_spin_unlock_irqrestore(&base->lock, flags);
	return ret;
}

void call_timer_fn(struct timer_list *timer, void (*fn)(struct timer_list *))
{
	int count = preempt_count();

	fn(timer);

	/* A callback that leaves the preemption count changed is mended here. */
	if (count != preempt_count()) {
		WARN_ONCE(1, "timer: %pF preempt leak: %08x -> %08x\n", fn, count, preempt_count());
		preempt_count_set(count);
	}
}

void expire_timers(struct timer_base *base, struct hlist_head *head)
	__no_thread_safety_analysis /* drops the base lock around each callback */
{
	while (!hlist_empty(head)) {
		struct timer_list *timer = hlist_entry(head->first, struct timer_list, entry);

		/*
		 * A timer beyond the wheel's reach was queued at the end of
		 * the last level: it goes round again instead of firing early.
		 */
		if (unlikely(time_after_eq(timer->expires, base->clk))) {
			detach_timer(timer, false);
			__internal_add_timer(base, timer);
			continue;
		}

		base->running_timer = timer;
		detach_timer(timer, true);

		void (*fn)(struct timer_list *) = timer->function;
		if (timer->flags & TIMER_IRQSAFE) {
			raw_spin_unlock(&base->lock);
			call_timer_fn(timer, fn);
			raw_spin_lock(&base->lock);
		} else {
			raw_spin_unlock_irq(&base->lock);
			call_timer_fn(timer, fn);
			raw_spin_lock_irq(&base->lock);
		}
	}
}

int __collect_expired_timers(struct timer_base *base, struct hlist_head *heads) __requires(base->lock)
{
	unsigned long clk = base->clk;
	int levels = 0;

	for (unsigned int i = 0; i < LVL_DEPTH; i++) {
		unsigned int idx = (clk & LVL_MASK) + i * LVL_SIZE;

		if (__test_and_clear_bit(idx, base->pending_map)) {
			struct hlist_head *vec = base->vectors + idx;
			hlist_move_list(vec, heads++);
			levels++;
		}
		/* Level i + 1 is due only at clocks that are multiples of its granularity. */
		if (clk & LVL_CLK_MASK)
			break;
		clk >>= LVL_CLK_SHIFT;
	}
	return levels;
}

int collect_expired_timers(struct timer_base *base, struct hlist_head *heads) __requires(base->lock)
{
	/*
	 * After an idle stretch, skip the empty jiffies in one step. jiffies is
	 * read once: a tick on another CPU between a comparison and the update
	 * would skip a due bucket, whose timers would wait a whole wheel lap.
	 */
	unsigned long now = READ_ONCE(jiffies);

	if ((long)(now - base->clk) > 2) {
		unsigned long next = __next_timer_interrupt(base);

		if (time_after(next, now)) {
			base->clk = now;
			return 0;
		}
		base->clk = next;
	}
	return __collect_expired_timers(base, heads);
}

void __run_timers(struct timer_base *base)
	__no_thread_safety_analysis /* peeks at the base clock before taking the lock */
{
	struct hlist_head heads[LVL_DEPTH];

	if (!time_after_eq(jiffies, base->clk))
		return;

	nv::guard<raw_spinlock_t, nv::irq> g(&base->lock);

	/* Callbacks that re-arm timers must not forward this base meanwhile. */
	base->must_forward_clk = false;

	while (time_after_eq(jiffies, base->clk)) {
		for (struct hlist_head &head : heads)
			INIT_HLIST_HEAD(&head);
		int levels = collect_expired_timers(base, heads);
		base->clk++;

		while (levels--)
			expire_timers(base, heads + levels);
	}
	base->running_timer = NULL;
}

/* Distance in buckets from offs to the next pending bucket of a level, or -1. */
int next_pending_bucket(struct timer_base *base, unsigned int offset, unsigned int clk)
{
	unsigned int pos, start = offset + clk;
	unsigned int end = offset + LVL_SIZE;

	pos = find_next_bit(base->pending_map, end, start);
	if (pos < end)
		return pos - start;

	pos = find_next_bit(base->pending_map, start, offset);
	return pos < start ? pos + LVL_SIZE - start : -1;
}

} /* namespace */

extern "C" {

unsigned long __next_timer_interrupt(struct timer_base *base)
{
	unsigned long clk = base->clk;
	unsigned long next = clk + NEXT_TIMER_MAX_DELTA;

	for (unsigned int lvl = 0, offset = 0; lvl < LVL_DEPTH; lvl++, offset += LVL_SIZE) {
		int pos = next_pending_bucket(base, offset, clk & LVL_MASK);

		if (pos >= 0) {
			unsigned long tmp = (clk + (unsigned long)pos) << LVL_SHIFT(lvl);

			if (time_before(tmp, next))
				next = tmp;
		}
		/* A partly elapsed granule of the next level counts as the next one. */
		unsigned long adj = clk & LVL_CLK_MASK ? 1 : 0;
		clk >>= LVL_CLK_SHIFT;
		clk += adj;
	}
	return next;
}

/* The TIMER softirq: this CPU's standard base, then its deferrable one. */
void run_timer_softirq(struct softirq_action *h)
{
	struct timer_base *bases = *this_cpu_ptr(&timer_bases);

	__run_timers(&bases[BASE_STD]);
	__run_timers(&bases[BASE_DEF]);
}

/* Both bases of every CPU start at the current jiffy. */
/* Before any timer exists: nobody else looks at the bases yet. */
void __init init_timers(void) __no_thread_safety_analysis
{
	unsigned int cpu;

	for_each_cpu(cpu, cpu_possible_mask) {
		for (struct timer_base &base : per_cpu(timer_bases, cpu)) {
			base.cpu = cpu;
			raw_spin_lock_init(&base.lock);
			base.clk = jiffies;
		}
	}
	open_softirq(TIMER_SOFTIRQ, run_timer_softirq);
}

/*
 * A CPU about to come up: its clocks restart from now, nothing pending yet
 * known. Its bases are not in use while it is down.
 */
int timers_prepare_cpu(unsigned int cpu) __no_thread_safety_analysis
{
	for (struct timer_base &base : per_cpu(timer_bases, cpu)) {
		base.clk = jiffies;
		base.next_expiry = base.clk + NEXT_TIMER_MAX_DELTA;
		base.is_idle = false;
		base.must_forward_clk = true;
	}
	return 0;
}

void init_timer_key(struct timer_list *timer, void (*func)(struct timer_list *),
		    unsigned int flags, const char *name, struct lock_class_key *key)
{
	timer->entry.pprev = NULL;
	timer->function = func;
	timer->flags = flags | raw_smp_processor_id();
}
EXPORT_SYMBOL(init_timer_key);

int mod_timer(struct timer_list *timer, unsigned long expires)
{
	return __mod_timer(timer, expires, 0);
}
EXPORT_SYMBOL(mod_timer);

int mod_timer_pending(struct timer_list *timer, unsigned long expires)
{
	return __mod_timer(timer, expires, MOD_TIMER_PENDING_ONLY);
}
EXPORT_SYMBOL(mod_timer_pending);

int timer_reduce(struct timer_list *timer, unsigned long expires)
{
	return __mod_timer(timer, expires, MOD_TIMER_REDUCE);
}
EXPORT_SYMBOL(timer_reduce);

/* Arming a timer that is already armed is warned about and changes nothing. */
void add_timer(struct timer_list *timer)
{
	if (WARN(timer_pending(timer), "add_timer: timer %p already pending\n", timer))
		return;
	mod_timer(timer, timer->expires);
}
EXPORT_SYMBOL(add_timer);

void add_timer_on(struct timer_list *timer, int cpu)
	__no_thread_safety_analysis /* switches between the locks of two bases */
{
	struct timer_base *new_base, *base;
	unsigned long flags;

	BUG_ON(!timer->function);
	if (WARN(timer_pending(timer), "add_timer_on: timer %p already pending\n", timer))
		return;

	new_base = get_timer_cpu_base(timer->flags, cpu);

	base = lock_timer_base(timer, &flags);
	if (base != new_base) {
		timer->flags |= TIMER_MIGRATING;
		raw_spin_unlock(&base->lock);
		base = new_base;
		raw_spin_lock(&base->lock);
		WRITE_ONCE(timer->flags, (timer->flags & ~TIMER_BASEMASK) | cpu);
	}
	forward_timer_base(base);
	internal_add_timer(base, timer);
	raw_spin_unlock_irqrestore(&base->lock, flags);
}
EXPORT_SYMBOL(add_timer_on);

int del_timer(struct timer_list *timer)
{
	unsigned long flags;
	int ret = 0;

	if (timer_pending(timer)) {
		struct timer_base *base = lock_timer_base(timer, &flags);
		timer_base_lock_held(base);
		ret = detach_if_pending(timer, base, true);
		raw_spin_unlock_irqrestore(&base->lock, flags);
	}
	return ret;
}
EXPORT_SYMBOL(del_timer);

int try_to_del_timer_sync(struct timer_list *timer)
{
	unsigned long flags;
	int ret = -1;

	struct timer_base *base = lock_timer_base(timer, &flags);
	timer_base_lock_held(base);
	if (base->running_timer != timer)
		ret = detach_if_pending(timer, base, true);
	raw_spin_unlock_irqrestore(&base->lock, flags);
	return ret;
}
EXPORT_SYMBOL(try_to_del_timer_sync);

int del_timer_sync(struct timer_list *timer)
{
	/* Waiting for the callback from hard-interrupt context would wait for itself. */
	WARN_ON(in_irq() && !(timer->flags & TIMER_IRQSAFE));
	for (;;) {
		int ret = try_to_del_timer_sync(timer);
		if (ret >= 0)
			return ret;
		cpu_relax();
	}
}
EXPORT_SYMBOL(del_timer_sync);

} /* extern "C" */

namespace {

DEFINE_MUTEX(timer_keys_mutex);

void timer_update_keys(struct work_struct *work);

struct work_struct timer_update_work = {
	.data = ATOMIC_INIT(0),
	.entry = LIST_HEAD_INIT(timer_update_work.entry),
	.func = timer_update_keys,
};

void timer_update_keys(struct work_struct *work)
{
	nv::guard<struct mutex> g(&timer_keys_mutex);
	timers_update_migration();
	static_branch_enable(&timers_nohz_active);
}

/* Both: u64 nanoseconds of the monotonic clock, KTIME_MAX for none. */
u64 cmp_next_hrtimer_event(u64 basem, u64 expires)
{
	u64 nextevt = hrtimer_get_next_event();

	if (expires <= nextevt)
		return expires;
	/* The high-resolution timer is due: the tick must come at once. */
	if (nextevt <= basem)
		return basem;
	/* The tick that runs the high-resolution timers comes at or after it. */
	return DIV_ROUND_UP_ULL(nextevt, TICK_NSEC) * TICK_NSEC;
}

/* Moves the timers of one bucket list to the surviving base, kicking as queueing would. */
void migrate_timer_list(struct timer_base *new_base, struct hlist_head *head) __requires(new_base->lock)
{
	while (!hlist_empty(head)) {
		struct timer_list *timer = hlist_entry(head->first, struct timer_list, entry);

		detach_timer(timer, false);
		timer->flags = (timer->flags & ~TIMER_BASEMASK) | new_base->cpu;
		internal_add_timer(new_base, timer);
	}
}

} /* namespace */

extern "C" {

/*
 * Runs the tick's high-resolution timers and raises the wheel's softirq if
 * anything can be due: an unlocked peek at the clocks, which the softirq
 * reads again under the lock.
 */
void run_local_timers(void) __no_thread_safety_analysis
{
	struct timer_base *bases = *this_cpu_ptr(&timer_bases);

	hrtimer_run_queues();
	if (time_before(jiffies, bases[BASE_STD].clk) && time_before(jiffies, bases[BASE_DEF].clk))
		return;
	raise_softirq(TIMER_SOFTIRQ);
}

/* The per-tick work of the running CPU; user_tick when the tick interrupted user mode. */
void update_process_times(int user_tick)
{
	struct task_struct *p = current;

	account_process_tick(p, user_tick);
	run_local_timers();
	rcu_check_callbacks(user_tick);
	if (in_irq())
		irq_work_tick();
	scheduler_tick();
	run_posix_cpu_timers(p);
}

/*
 * The next timer event of this CPU in ns of the monotonic clock, given the
 * current jiffy basej and its time basem. Only the standard base counts:
 * deferrable timers never shorten an idle period. Interrupts are off.
 */
u64 get_next_timer_interrupt(unsigned long basej, u64 basem)
{
	struct timer_base *base = &(*this_cpu_ptr(&timer_bases))[BASE_STD];
	u64 expires = KTIME_MAX;

	/* Timers still queued on a CPU going offline will be migrated. */
	if (!cpu_online(smp_processor_id()))
		return expires;

	nv::guard<raw_spinlock_t> g(&base->lock);
	unsigned long nextevt = __next_timer_interrupt(base);
	bool is_max = nextevt == base->clk + NEXT_TIMER_MAX_DELTA;
	base->next_expiry = nextevt;

	/* Forward the clock, never backwards and never past the next expiry. */
	if (time_after(basej, base->clk)) {
		if (time_after(nextevt, basej))
			base->clk = basej;
		else if (time_after(nextevt, base->clk))
			base->clk = nextevt;
	}

	if (time_before_eq(nextevt, basej)) {
		expires = basem;
		base->is_idle = false;
	} else {
		if (!is_max)
			expires = basem + (u64)(nextevt - basej) * TICK_NSEC;
		/*
		 * Sleeping through more than one tick: timers queued here
		 * meanwhile must forward the clock and may kick this CPU.
		 */
		if ((s64)(expires - basem) > TICK_NSEC) {
			base->must_forward_clk = true;
			base->is_idle = true;
		}
	}
	g.unlock();

	return cmp_next_hrtimer_event(basem, expires);
}

/* Without the lock: a stale value costs at most one needless kick. */
void timer_clear_idle(void)
{
	(*this_cpu_ptr(&timer_bases))[BASE_STD].is_idle = false;
}

/* The caller holds timer_keys_mutex. */
void timers_update_migration(void)
{
	bool nohz = tick_nohz_active;

	if (sysctl_timer_migration && nohz)
		static_branch_enable(&timers_migration_enabled);
	else
		static_branch_disable(&timers_migration_enabled);
}

/* From a context that may not sleep: the keys change in process context. */
void timers_update_nohz(void)
{
	queue_work(system_wq, &timer_update_work);
}

int timer_migration_handler(struct ctl_table *table, int write, void __user *buffer,
			    size_t *lenp, loff_t *ppos)
{
	nv::guard<struct mutex> g(&timer_keys_mutex);
	int ret = proc_dointvec_minmax(table, write, buffer, lenp, ppos);

	if (!ret && write)
		timers_update_migration();
	return ret;
}

/* On a surviving CPU: the dead CPU's timers move to this CPU's bases. */
int timers_dead_cpu(unsigned int cpu)
{
	/* A CPU still running its timers keeps them. */
	if (WARN(cpu_online(cpu), "timers_dead_cpu: CPU%u is online\n", cpu))
		return -EBUSY;

	for (int b = 0; b < NR_BASES; b++) {
		struct timer_base *old_base = &per_cpu(timer_bases, cpu)[b];
		struct timer_base *new_base = &(*this_cpu_ptr(&timer_bases))[b];

		nv::guard<raw_spinlock_t, nv::irq> n(&new_base->lock);
		nv::guard<raw_spinlock_t> o(&old_base->lock);

		forward_timer_base(new_base);
		BUG_ON(old_base->running_timer);

		for (struct hlist_head &head : old_base->vectors)
			migrate_timer_list(new_base, &head);
	}
	return 0;
}

} /* extern "C" */
