// The jiffies conversions the tunables' handlers link (at 250 Hz, user
// clock ticks at 100 Hz); the time code's own file would bring its jiffies
// variable, which the scheduler fixture already defines.
#include <norva/jiffies.h>

extern "C" {

unsigned int jiffies_to_msecs(const unsigned long j) { return (unsigned int)(j * 4); }
unsigned long __msecs_to_jiffies(const unsigned int m) { return (m + 3) / 4; }
clock_t jiffies_to_clock_t(unsigned long x) { return (clock_t)(x * 100 / HZ); }
unsigned long clock_t_to_jiffies(unsigned long x) { return x * HZ / 100; }

} /* extern "C" */
