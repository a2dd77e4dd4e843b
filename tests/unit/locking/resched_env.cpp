// SPDX-License-Identifier: GPL-2.0
/*
 * The voluntary rescheduling point for host tests with one task and no
 * scheduler linked: nothing else can run, so it never reschedules.
 */
#include <norva/sched.h>

extern "C" int _cond_resched(void) { return 0; }
