// SPDX-License-Identifier: GPL-2.0
// What the timekeeping tests see of the kernel side: the timekeeper as
// last published to the user-space time page and adjtimex requests in plain
// fields.
#include <norva/sched/loadavg.h>
#include <norva/seq_file.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <norva/timex.h>
#include <norva/workqueue.h>

#include "../../../kernel/time/timekeeping_internal.h"
#include "timekeeping_host.h"

extern "C" {

/*
 * Neighbours this program does not link: the zone (UTC), the load average
 * and the queue of NTP's RTC work, which these tests never run.
 */
struct timezone sys_tz;
void calc_global_load(unsigned long ticks) {}
struct workqueue_struct *system_power_efficient_wq;
bool queue_delayed_work_on(int, struct workqueue_struct *, struct delayed_work *, unsigned long)
{
	return true;
}
void delayed_work_timer_fn(struct timer_list *) {}

static struct timekeeper published;
static unsigned int publications;

// The user-space time page: the tests read what every update published.
void update_vsyscall(struct timekeeper *tk)
{
	published = *tk;
	publications++;
}

struct tk_published fixture_published(void)
{
	struct tk_published p;

	p.mult = published.tkr_mono.mult;
	p.raw_mult = published.tkr_raw.mult;
	p.shift = published.tkr_mono.shift;
	p.tai_offset = published.tai_offset;
	p.cs_was_changed_seq = published.cs_was_changed_seq;
	p.cycle_interval = published.cycle_interval;
	p.ntp_error = published.ntp_error;
	p.next_leap_ktime = published.next_leap_ktime;
	p.offs_real = published.offs_real;
	p.publications = publications;
	return p;
}

struct tk_adjtimex_answer fixture_do_adjtimex(const struct tk_adjtimex_request *req)
{
	struct timex txc = {};
	struct tk_adjtimex_answer a;

	txc.modes = req->modes;
	txc.offset = req->offset;
	txc.freq = req->freq;
	txc.status = req->status;
	txc.constant = req->constant;
	txc.tick = req->tick;
	txc.time.tv_sec = req->time_sec;
	txc.time.tv_usec = req->time_usec;

	a.result = do_adjtimex(&txc);
	a.offset = txc.offset;
	a.freq = txc.freq;
	a.status = txc.status;
	a.tai = txc.tai;
	a.time_sec = txc.time.tv_sec;
	a.time_usec = txc.time.tv_usec;
	return a;
}

// The "sleep_time" text into buf; its length.
size_t fixture_sleep_time_text(char *buf, size_t size)
{
	struct seq_file m = {};

	m.buf = buf;
	m.size = size;
	tk_debug_sleep_time_show(&m, nullptr);
	return m.count;
}

} // extern "C"
