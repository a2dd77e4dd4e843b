// SPDX-License-Identifier: GPL-2.0
// The clocksource registry: cycles-to-nanoseconds scaling, the deferment
// bound, selection by rating or by the boot-time override, and the
// clocksource that times system suspend.
#define pr_fmt(fmt) "clocksource: " fmt

#include <norva/bug.h>
#include <norva/clocksource.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/limits.h>
#include <norva/list.h>
#include <norva/math64.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <norva/time64.h>
#include <norva/timekeeping.h>

#include "tick-internal.h"

namespace {

// The widest counters are scaled for at most ten minutes so that the
// conversion keeps its precision.
constexpr u64 WIDE_COUNTER_MAXSEC = 600;

DEFINE_MUTEX(clocksource_mutex);
/* The registered clocksources, best rating first. */
struct list_head clocksource_list __guarded_by(clocksource_mutex) = LIST_HEAD_INIT(clocksource_list);

// Walks the registry by its links, so that no entry pointer is formed for
// the list head itself (which lies in no clocksource).
#define for_each_clocksource(cs, pos)                                             \
	for (pos = clocksource_list.next;                                          \
	     pos != &clocksource_list && ((cs = list_entry(pos, struct clocksource, list)), true); \
	     pos = pos->next)
#define for_each_clocksource_reverse(cs, pos)                                     \
	for (pos = clocksource_list.prev;                                          \
	     pos != &clocksource_list && ((cs = list_entry(pos, struct clocksource, list)), true); \
	     pos = pos->prev)

struct clocksource *curr_clocksource;
struct clocksource *suspend_clocksource;
u64 suspend_start;
bool finished_booting;
char override_name[CS_NAME_LEN];

bool oneshot_tick(void)
{
	return tick_oneshot_mode_active();
}

// A refusal (or no timekeeping to ask) leaves the current clocksource.
bool hand_to_timekeeping(struct clocksource *cs)
{
	return timekeeping_notify(cs) == 0;
}

u32 clocksource_max_adjustment(const struct clocksource *cs)
{
	return (u32)div_u64((u64)cs->mult * 11, 100);
}

bool registered(const struct clocksource *cs)
{
	struct list_head *pos;

	list_for_each(pos, &clocksource_list)
		if (pos == &cs->list)
			return true;
	return false;
}

// After every clocksource of greater or equal rating.
void clocksource_enqueue(struct clocksource *cs) __requires(clocksource_mutex)
{
	struct list_head *entry = &clocksource_list;
	struct list_head *pos;
	struct clocksource *tmp;

	for_each_clocksource(tmp, pos) {
		if (tmp->rating < cs->rating)
			break;
		entry = &tmp->list;
	}
	list_add(&cs->list, entry);
}

void __clocksource_select(bool skipcur) __requires(clocksource_mutex)
{
	bool oneshot = oneshot_tick();
	struct clocksource *best = NULL, *cs;
	struct list_head *pos;

	if (!finished_booting || list_empty(&clocksource_list))
		return;

	for_each_clocksource(cs, pos) {
		if (skipcur && cs == curr_clocksource)
			continue;
		if (oneshot && !(cs->flags & CS_FLAG_HRES_VALID))
			continue;
		best = cs;
		break;
	}
	if (!best)
		return;

	if (override_name[0]) {
		for_each_clocksource(cs, pos) {
			if (skipcur && cs == curr_clocksource)
				continue;
			if (strcmp(cs->name, override_name) != 0)
				continue;
			if (oneshot && !(cs->flags & CS_FLAG_HRES_VALID)) {
				if (cs->flags & CS_FLAG_UNSTABLE) {
					pr_warn("Override clocksource %s is unstable and not HRT compatible - cannot switch while in HRT/NOHZ mode\n",
						cs->name);
					override_name[0] = '\0';
				} else {
					pr_info("Override clocksource %s is not currently HRT compatible - deferring\n",
						cs->name);
				}
			} else {
				best = cs;
			}
			break;
		}
	}

	if (curr_clocksource != best && hand_to_timekeeping(best)) {
		pr_info("Switched to clocksource %s\n", best->name);
		curr_clocksource = best;
	}
}

void __clocksource_suspend_select(struct clocksource *cs)
{
	if (!(cs->flags & CS_FLAG_SUSPEND_NONSTOP))
		return;
	if (cs->suspend || cs->resume)
		pr_warn("Nonstop clocksource %s should not supply suspend/resume interfaces\n",
			cs->name);
	if (!suspend_clocksource || cs->rating > suspend_clocksource->rating)
		suspend_clocksource = cs;
}

// The fallback forgets the present suspend clocksource and passes it over.
void clocksource_suspend_select(bool fallback) __requires(clocksource_mutex)
{
	struct clocksource *old = suspend_clocksource, *cs;
	struct list_head *pos;

	if (fallback)
		suspend_clocksource = NULL;
	for_each_clocksource(cs, pos) {
		if (fallback && cs == old)
			continue;
		__clocksource_suspend_select(cs);
	}
}

int clocksource_unbind(struct clocksource *cs) __requires(clocksource_mutex)
{
	if (cs == curr_clocksource) {
		__clocksource_select(true);
		if (curr_clocksource == cs)
			return -EBUSY;
	}
	if (cs == suspend_clocksource)
		clocksource_suspend_select(true);
	list_del_init(&cs->list);
	return 0;
}

void set_override(const char *name)
{
	nv::guard<struct mutex> g(&clocksource_mutex);
	strscpy(override_name, name, sizeof(override_name));
}

} // namespace

// The host tests restate this layout.
static_assert(sizeof(struct clocksource) == 96);

extern "C" void clocks_calc_mult_shift(u32 *mult, u32 *shift, u32 from, u32 to, u32 maxsec)
{
	u64 tmp;
	u32 sft, sftacc = 32;

	// A counter without a frequency has no scale: leave it unusable
	// rather than divide by zero.
	if (WARN_ON(!from)) {
		*mult = 0;
		*shift = 0;
		return;
	}

	// The bits the largest cycle count takes above 32 limit the multiplier.
	tmp = ((u64)maxsec * from) >> 32;
	while (tmp) {
		tmp >>= 1;
		sftacc--;
	}

	for (sft = 32; sft > 0; sft--) {
		tmp = div_u64(((u64)to << sft) + from / 2, from);
		if ((tmp >> sftacc) == 0)
			break;
	}
	*mult = (u32)tmp;
	*shift = sft;
}
EXPORT_SYMBOL_GPL(clocks_calc_mult_shift);

extern "C" u64 clocks_calc_max_nsecs(u32 mult, u32 shift, u32 maxadj, u64 mask, u64 *max_cyc)
{
	u32 fastest = mult + maxadj;
	u64 max_cycles = fastest ? div_u64(ULLONG_MAX, fastest) : ULLONG_MAX;

	if (max_cycles > mask)
		max_cycles = mask;
	// The slowest multiplier gives the shortest time for those cycles.
	u64 max_nsecs = (u64)clocksource_cyc2ns(max_cycles, mult - maxadj, shift);
	if (max_cyc)
		*max_cyc = max_cycles;
	return max_nsecs >> 1;
}

extern "C" void __clocksource_update_freq_scale(struct clocksource *cs, u32 scale, u32 freq)
{
	if (freq && scale) {
		u64 sec = div_u64(div_u64(cs->mask, freq), scale);

		if (!sec)
			sec = 1;
		else if (sec > WIDE_COUNTER_MAXSEC && cs->mask > UINT_MAX)
			sec = WIDE_COUNTER_MAXSEC;
		clocks_calc_mult_shift(&cs->mult, &cs->shift, freq, NSEC_PER_SEC / scale,
				       (u32)(sec * scale));
	}

	cs->maxadj = clocksource_max_adjustment(cs);
	while (freq && cs->shift &&
	       (cs->mult + cs->maxadj < cs->mult || cs->mult - cs->maxadj > cs->mult)) {
		cs->mult >>= 1;
		cs->shift--;
		cs->maxadj = clocksource_max_adjustment(cs);
	}

	if (cs->mult + cs->maxadj < cs->mult)
		printk_once(KERN_WARNING "timekeeping: Clocksource %s might overflow on 11%% adjustment\n",
			    cs->name);

	cs->max_idle_ns = clocks_calc_max_nsecs(cs->mult, cs->shift, cs->maxadj, cs->mask,
						&cs->max_cycles);
	pr_info("%s: mask: 0x%llx max_cycles: 0x%llx, max_idle_ns: %lld ns\n", cs->name, cs->mask,
		cs->max_cycles, cs->max_idle_ns);
}
EXPORT_SYMBOL_GPL(__clocksource_update_freq_scale);

extern "C" int __clocksource_register_scale(struct clocksource *cs, u32 scale, u32 freq)
{
	__clocksource_update_freq_scale(cs, scale, freq);

	mutex_lock(&clocksource_mutex);
	clocksource_enqueue(cs);
	if (cs->flags & CS_FLAG_CONTINUOUS)
		cs->flags |= CS_FLAG_HRES_VALID;
	__clocksource_select(false);
	__clocksource_suspend_select(cs);
	mutex_unlock(&clocksource_mutex);
	return 0;
}
EXPORT_SYMBOL_GPL(__clocksource_register_scale);

extern "C" int clocksource_unregister(struct clocksource *cs)
{
	nv::guard<struct mutex> g(&clocksource_mutex);

	return registered(cs) ? clocksource_unbind(cs) : 0;
}
EXPORT_SYMBOL(clocksource_unregister);

extern "C" void clocksource_change_rating(struct clocksource *cs, int rating)
{
	nv::guard<struct mutex> g(&clocksource_mutex);
	list_del(&cs->list);
	cs->rating = rating;
	clocksource_enqueue(cs);
	__clocksource_select(false);
	clocksource_suspend_select(false);
}
EXPORT_SYMBOL(clocksource_change_rating);

// Lowest rating first on the way down, highest first on the way up. Both run
// with one CPU left and interrupts off, where no registration can run and
// the mutex cannot be taken: they are not analysed.
extern "C" void clocksource_suspend(void) __no_thread_safety_analysis
{
	struct clocksource *cs;
	struct list_head *pos;

	for_each_clocksource_reverse(cs, pos)
		if (cs->suspend)
			cs->suspend(cs);
}

extern "C" void clocksource_resume(void) __no_thread_safety_analysis
{
	struct clocksource *cs;
	struct list_head *pos;

	for_each_clocksource(cs, pos)
		if (cs->resume)
			cs->resume(cs);
}

extern "C" void clocksource_start_suspend_timing(struct clocksource *cs, u64 start_cycles)
{
	if (!suspend_clocksource)
		return;
	if (suspend_clocksource == cs) {
		suspend_start = start_cycles;
		return;
	}
	if (suspend_clocksource->enable && suspend_clocksource->enable(suspend_clocksource)) {
		pr_warn_once("Failed to enable the non-suspend-able clocksource.\n");
		return;
	}
	suspend_start = suspend_clocksource->read(suspend_clocksource);
}

extern "C" u64 clocksource_stop_suspend_timing(struct clocksource *cs, u64 cycle_now)
{
	struct clocksource *scs = suspend_clocksource;
	u64 now, nsec = 0;

	if (!scs)
		return 0;
	now = scs == cs ? cycle_now : scs->read(scs);
	if (now > suspend_start)
		nsec = mul_u64_u32_shr((now - suspend_start) & scs->mask, scs->mult, scs->shift);
	if (scs != cs && scs->disable)
		scs->disable(scs);
	return nsec;
}

extern "C" void clocksource_mark_unstable(struct clocksource *cs)
{
}
EXPORT_SYMBOL(clocksource_mark_unstable);

extern "C" void clocksource_touch_watchdog(void)
{
}
EXPORT_SYMBOL(clocksource_touch_watchdog);

// Until now registrations only entered the list; from here on every change
// may switch the timekeeping clocksource.
extern "C" int __init clocksource_done_booting(void)
{
	mutex_lock(&clocksource_mutex);
	curr_clocksource = clocksource_default_clock();
	finished_booting = true;
	__clocksource_select(false);
	mutex_unlock(&clocksource_mutex);
	return 0;
}
fs_initcall(clocksource_done_booting);

// "clocksource=NAME": longer names are cut to CS_NAME_LEN - 1 characters.
extern "C" int __init boot_override_clocksource(char *str)
{
	set_override(str);
	return 1;
}
__setup("clocksource=", boot_override_clocksource);

// The deprecated "clock=NAME".
extern "C" int __init boot_override_clock(char *str)
{
	if (!strcmp(str, "pmtmr")) {
		pr_warn("clock=pmtmr is deprecated - use clocksource=acpi_pm\n");
		set_override("acpi_pm");
		return 1;
	}
	pr_warn("clock= boot option is deprecated - use clocksource=xyz\n");
	set_override(str);
	return 1;
}
__setup("clock=", boot_override_clock);

/*
 * The texts of /sys/devices/system/clocksource/clocksource0. A written name
 * is 1 to 31 bytes; one trailing newline is stripped.
 */
/* A written device name, for the clock-event files too. */
extern "C" ssize_t sysfs_get_uname(const char *buf, char *dst, size_t cnt)
{
	if (!cnt || cnt >= CS_NAME_LEN)
		return -EINVAL;
	if (buf[cnt - 1] == '\n')
		cnt--;
	memcpy(dst, buf, cnt);
	dst[cnt] = 0;
	return (ssize_t)cnt;
}

namespace {

constexpr size_t kSysfsPage = 4096;

// Appends s, keeping the last byte of the page for the closing newline.
void append_cut(char *buf, size_t *count, const char *s)
{
	for (; *s && *count < kSysfsPage - 1; s++)
		buf[(*count)++] = *s;
}

} // namespace

extern "C" ssize_t current_clocksource_show(char *buf)
{
	size_t count = 0;

	mutex_lock(&clocksource_mutex);
	if (curr_clocksource)
		append_cut(buf, &count, curr_clocksource->name);
	mutex_unlock(&clocksource_mutex);
	buf[count++] = '\n';
	return (ssize_t)count;
}

extern "C" ssize_t current_clocksource_store(const char *buf, size_t count)
{
	ssize_t ret;

	mutex_lock(&clocksource_mutex);
	ret = sysfs_get_uname(buf, override_name, count);
	if (ret >= 0)
		__clocksource_select(false);
	mutex_unlock(&clocksource_mutex);
	return ret < 0 ? ret : (ssize_t)count;
}

extern "C" ssize_t unbind_clocksource_store(const char *buf, size_t count)
{
	struct list_head *pos;
	struct clocksource *cs;
	char name[CS_NAME_LEN];
	ssize_t ret = sysfs_get_uname(buf, name, count);

	if (ret < 0)
		return ret;

	ret = -ENODEV;
	mutex_lock(&clocksource_mutex);
	for_each_clocksource(cs, pos) {
		if (strcmp(cs->name, name))
			continue;
		ret = clocksource_unbind(cs);
		break;
	}
	mutex_unlock(&clocksource_mutex);
	return ret ? ret : (ssize_t)count;
}

// In one-shot tick mode only clocksources good for it are offered.
extern "C" ssize_t available_clocksource_show(char *buf)
{
	struct list_head *pos;
	struct clocksource *cs;
	size_t count = 0;

	mutex_lock(&clocksource_mutex);
	for_each_clocksource(cs, pos) {
		if (oneshot_tick() && !(cs->flags & CS_FLAG_HRES_VALID))
			continue;
		append_cut(buf, &count, cs->name);
		append_cut(buf, &count, " ");
	}
	mutex_unlock(&clocksource_mutex);
	buf[count++] = '\n';
	return (ssize_t)count;
}
