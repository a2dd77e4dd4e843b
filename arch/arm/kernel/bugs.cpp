// SPDX-License-Identifier: GPL-2.0
/* The start-up's processor bug checks. */
#include <norva/init.h>
#include <asm/bugs.h>
#include <asm/proc-fns.h>

extern "C" {

void check_other_bugs(void)
{
	if (cpu_check_bugs)
		cpu_check_bugs();
}

void __init check_bugs(void)
{
	check_writebuffer_bugs();
	check_other_bugs();
}

} /* extern "C" */
