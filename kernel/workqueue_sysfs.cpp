// SPDX-License-Identifier: GPL-2.0
/*
 * Workqueues in sysfs: the bus "workqueue" with its root "cpumask" file and
 * one device per exposed queue.
 */
#include <norva/errno.h>

#include "workqueue_internal.h"

extern "C" {

int workqueue_sysfs_register(struct workqueue_struct *wq)
{
	return -ENODEV;
}

void workqueue_sysfs_unregister(struct workqueue_struct *wq)
{
}

} /* extern "C" */
