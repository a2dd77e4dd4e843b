/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The APM emulation's interface to platform code: events for kapmd and
 * the power-status hook behind /proc/apm.
 */
#ifndef _NORVA_APM_EMULATION_H
#define _NORVA_APM_EMULATION_H

#include <norva/compiler.h>

typedef unsigned short apm_event_t;

/* The power status the platform's hook fills in (preset to 0xff and -1). */
struct apm_power_info {
	unsigned char ac_line_status;
	unsigned char battery_status;
	unsigned char battery_flag;
	int battery_life; /* percent */
	int time;
	int units; /* 0 minutes, 1 seconds */
};

__BEGIN_DECLS
/* Queues an event for kapmd; usable from interrupt context. */
void apm_queue_event(apm_event_t event);
/* The platform's status hook; the default leaves the record as preset. */
extern void (*apm_get_power_status)(struct apm_power_info *);
__END_DECLS

#endif
