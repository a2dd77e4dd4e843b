// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-in for flush_work until the workqueue's workers exist: no work
 * runs before then, so an idle item returns at once, and a pending one
 * cannot be waited for (it would wait until the workers start).
 */
#include <norva/bug.h>
#include <norva/workqueue.h>

extern "C" __weak bool flush_work(struct work_struct *work)
{
	WARN_ON_ONCE(atomic_read(&work->data) & 1);
	return false;
}
