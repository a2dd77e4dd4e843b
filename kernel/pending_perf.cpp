// SPDX-License-Identifier: GPL-2.0
/* Stand-ins until performance events are built. */
#include <norva/errno.h>
#include <norva/perf_event.h>

extern "C" {

int perf_event_task_disable(void)
{
	return -ENOSYS;
}

int perf_event_task_enable(void)
{
	return -ENOSYS;
}

} /* extern "C" */
