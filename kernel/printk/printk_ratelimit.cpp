// SPDX-License-Identifier: GPL-2.0
/*
 * The general message rate limit: callers that may report often (a task
 * losing its CPU affinity, a flood of faults) share one budget of 10
 * messages per 5 seconds.
 */
#include <norva/export.h>
#include <norva/jiffies.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>

extern "C" {

DEFINE_RATELIMIT_STATE(printk_ratelimit_state, 5 * HZ, 10);
EXPORT_SYMBOL(printk_ratelimit_state);

int __printk_ratelimit(const char *func)
{
	return ___ratelimit(&printk_ratelimit_state, func);
}
EXPORT_SYMBOL(__printk_ratelimit);

} /* extern "C" */
