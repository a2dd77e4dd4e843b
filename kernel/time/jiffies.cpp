// SPDX-License-Identifier: GPL-2.0
// The tick counter.
#include <norva/export.h>
#include <norva/jiffies.h>

// Starts 300 s before the low word wraps; the tick code advances it.
extern "C" {
u64 jiffies_64 = INITIAL_JIFFIES;
// The low word of jiffies_64 on this little-endian machine: same storage.
extern volatile unsigned long jiffies __attribute__((alias("jiffies_64")));
}
EXPORT_SYMBOL(jiffies_64);
EXPORT_SYMBOL(jiffies);
