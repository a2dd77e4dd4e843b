/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the ARM benchmark programs share: the generic timer's virtual
 * counter and its frequency (emulated wall time), and a decimal printer.
 */
#ifndef _TESTS_ARCH_BENCH_H
#define _TESTS_ARCH_BENCH_H

#include "harness.h"

static inline u64 counter(void)
{
	u64 v;
	__asm__ __volatile__("isb; mrrc p15, 1, %Q0, %R0, c14" : "=r"(v));
	return v;
}

static inline u32 counter_freq(void)
{
	u32 f;
	__asm__ __volatile__("mrc p15, 0, %0, c14, c0, 0" : "=r"(f));
	return f;
}

static inline void put_dec(unsigned long long v)
{
	char s[24];
	int i = sizeof(s) - 1;

	s[i] = 0;
	do {
		s[--i] = (char)('0' + v % 10);
		v /= 10;
	} while (v);
	arch_puts(s + i);
}

#endif
