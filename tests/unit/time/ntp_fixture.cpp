// SPDX-License-Identifier: GPL-2.0
// adjtimex requests built from plain fields, so that the tests need not see
// the kernel's time records (whose names the host's C library also uses).
#include <norva/timex.h>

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
