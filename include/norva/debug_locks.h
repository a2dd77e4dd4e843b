/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Switches of the lock-debugging code, and the oops-in-progress counter
 * the console code consults (non-zero: consoles ignore their locks).
 */
#ifndef _NORVA_DEBUG_LOCKS_H
#define _NORVA_DEBUG_LOCKS_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* 1 at boot; 0 once a lock problem has been reported. */
extern int debug_locks;
/* Non-zero: lock problems turn debugging off without a report. */
extern int debug_locks_silent;
extern int oops_in_progress;

/*
 * Turns lock debugging off; 1 when this call did so and reports are not
 * silenced (the caller then prints its report), else 0.
 */
int debug_locks_off(void);
/* Enters (yes non-zero) or leaves an oops report. */
void bust_spinlocks(int yes);
__END_DECLS

#endif
