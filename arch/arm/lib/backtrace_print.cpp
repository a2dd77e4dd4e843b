// SPDX-License-Identifier: GPL-2.0
/*
 * The frame printers the backtrace walker calls, in their plain form: one
 * line per frame, and the registers of a prologue's store-multiple. They
 * are weak so that the stack dumper's own versions, which also dump the
 * exception frame of an entry from the exception vectors, take their place.
 */
#include <norva/bits.h>
#include <norva/printk.h>
#include <norva/sprintf.h>
#include <asm/backtrace.h>

extern "C" __weak void dump_backtrace_entry(unsigned long where, unsigned long from, unsigned long frame)
{
	printk("[<%08lx>] (%ps) from [<%08lx>] (%pS)\n", where, (void *)where, from, (void *)from);
}

extern "C" __weak void dump_backtrace_stm(u32 *stack, u32 instruction)
{
	char str[80];
	int len = 0, n = 0;

	for (int reg = 10; reg >= 0; reg--) {
		if (!(instruction & BIT(reg)))
			continue;
		len += scnprintf(str + len, sizeof(str) - len, " r%d:%08x", reg, *stack--);
		if (++n == 6) {
			printk("%s\n", str);
			len = n = 0;
		}
	}
	if (len)
		printk("%s\n", str);
}
