// SPDX-License-Identifier: GPL-2.0
/*
 * The timer wheel with every read of jiffies made through a counter, so a
 * test can let a tick (another CPU's) land on exactly the n-th read.
 */
#include <norva/jiffies.h>

static int reads_left; /* the tick lands on the read that brings this to 0 */

/* Every read of jiffies in the wheel below comes through here. */
extern "C" volatile unsigned long *timer_reads_jiffies(void)
{
	if (reads_left > 0 && --reads_left == 0)
		jiffies_64++;
	return &jiffies;
}

#define jiffies (*timer_reads_jiffies())
#include "../../../kernel/time/timer.cpp"
#undef jiffies

extern "C" {

/* Lets the next tick land on the n-th read of jiffies from now (0: none). */
void timer_reads_tick_at(int n)
{
	reads_left = n;
}

/* Whether the armed tick has landed. */
bool timer_reads_ticked(void)
{
	return reads_left == 0;
}

} /* extern "C" */
