// SPDX-License-Identifier: GPL-2.0
/*
 * The lock-debugging switch, which lets only the first lock problem be
 * reported, and the oops-in-progress counter raised while an oops prints.
 */
#include <norva/debug_locks.h>
#include <norva/export.h>
#include <norva/printk.h>
#include <asm/cmpxchg.h>

int debug_locks = 1;
int debug_locks_silent;
int oops_in_progress;

extern "C" int debug_locks_off(void)
{
	if (debug_locks && xchg(&debug_locks, 0)) {
		if (!debug_locks_silent) {
			/* The report that follows must reach the consoles. */
			if (console_loglevel)
				console_loglevel = 15;
			return 1;
		}
	}
	return 0;
}
EXPORT_SYMBOL(debug_locks_off);

/*
 * Leaving the report wakes the log daemon so that what was logged while
 * consoles ignored their locks is printed. There is no virtual-terminal
 * screen nor console unblanking in this kernel yet: nothing to unblank.
 */
extern "C" void bust_spinlocks(int yes)
{
	if (yes) {
		++oops_in_progress;
	} else {
		if (--oops_in_progress == 0)
			wake_up_klogd();
	}
}
