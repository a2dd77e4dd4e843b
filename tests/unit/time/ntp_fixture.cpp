// SPDX-License-Identifier: GPL-2.0
// adjtimex requests built from plain fields, so that the tests need not see
// the kernel's time records (whose names the host's C library also uses).
#include <norva/errno.h>
#include <norva/rtc.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <norva/timex.h>
#include <norva/workqueue.h>

#include "ntp_host.h"

extern "C" ntp_answer fixture_adjtimex(const ntp_request *req, int64_t now_sec, long now_nsec,
				       int32_t *tai)
{
	struct timex txc = {};
	txc.modes = req->modes;
	txc.offset = req->offset;
	txc.freq = req->freq;
	txc.maxerror = req->maxerror;
	txc.esterror = req->esterror;
	txc.status = req->status;
	txc.constant = req->constant;
	txc.tick = req->tick;

	struct timespec64 now = {now_sec, now_nsec};
	ntp_answer ans;
	ans.result = __do_adjtimex(&txc, &now, tai);
	ans.offset = txc.offset;
	ans.freq = txc.freq;
	ans.maxerror = txc.maxerror;
	ans.esterror = txc.esterror;
	ans.status = txc.status;
	ans.constant = txc.constant;
	ans.precision = txc.precision;
	ans.tolerance = txc.tolerance;
	ans.time_sec = txc.time.tv_sec;
	ans.time_usec = txc.time.tv_usec;
	ans.tick = txc.tick;
	ans.tai = txc.tai;
	return ans;
}

// The RTC work's neighbours: the real time it reads, the RTC it writes and
// the queue it puts itself back on, each recorded for the test.
static ntp_rtc_fixture rtc_fx;
static char power_efficient_queue; /* only its address is compared */
static struct workqueue_struct *const power_efficient =
	reinterpret_cast<struct workqueue_struct *>(&power_efficient_queue);
static struct delayed_work *queued_work;

extern "C" {
struct workqueue_struct *system_power_efficient_wq = power_efficient;
struct timezone sys_tz;

ntp_rtc_fixture *fixture_rtc(void)
{
	return &rtc_fx;
}

void ktime_get_real_ts64(struct timespec64 *ts)
{
	ts->tv_sec = rtc_fx.real_sec;
	ts->tv_nsec = rtc_fx.real_nsec;
}

int rtc_set_ntp_time(struct timespec64 now, unsigned long *target_nsec)
{
	rtc_fx.rtc_calls++;
	rtc_fx.rtc_given_sec = now.tv_sec;
	rtc_fx.rtc_given_nsec = now.tv_nsec;
	*target_nsec = rtc_fx.rtc_target_nsec;
	return rtc_fx.rtc_result;
}

bool queue_delayed_work_on(int, struct workqueue_struct *wq, struct delayed_work *dwork,
			   unsigned long delay)
{
	if (queued_work)
		return false; /* still pending */
	rtc_fx.queued++;
	rtc_fx.queued_on_power_efficient = wq == power_efficient;
	rtc_fx.queued_delay = delay;
	queued_work = dwork;
	return true;
}

void delayed_work_timer_fn(struct timer_list *) {}

bool fixture_run_queued_work(void)
{
	struct delayed_work *dwork = queued_work;

	if (!dwork)
		return false;
	queued_work = nullptr;
	sys_tz.tz_minuteswest = rtc_fx.tz_minuteswest;
	persistent_clock_is_local = rtc_fx.clock_is_local;
	dwork->work.func(&dwork->work);
	return true;
}

void fixture_rtc_reset(void)
{
	rtc_fx = {};
	queued_work = nullptr;
}
}

extern "C" {
int persistent_clock_is_local;
}
