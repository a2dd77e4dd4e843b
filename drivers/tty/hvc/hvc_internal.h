/* SPDX-License-Identifier: GPL-2.0 */
/* What the hypervisor console core exposes to its own tests' fixtures. */
#ifndef _DRIVERS_TTY_HVC_INTERNAL_H
#define _DRIVERS_TTY_HVC_INTERNAL_H

#include <norva/hvc_console.h>

/* A last close waits this long (jiffies) for output to drain. */
#define HVC_CLOSE_WAIT 2

/* One poll pass of a channel; the HVC_POLL_* bits. */
int __hvc_poll(struct hvc_struct *hp, bool may_sleep);
/* The poll thread's next idle sleep in milliseconds (the back-off step). */
uint32_t hvc_next_timeout(void);

#endif
