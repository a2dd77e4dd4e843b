// SPDX-License-Identifier: GPL-2.0
/* The L2C controller's register accesses: the one place that touches them. */
#include <norva/io.h>

#include <asm/cputype.h>

#include "cache-l2x0.h"

static void __iomem *l2x0_base;

extern "C" {

void l2c_set_base(void __iomem *base)
{
	l2x0_base = base;
}

u32 l2c_read(unsigned int reg)
{
	return readl_relaxed((u8 __iomem *)l2x0_base + reg);
}

void l2c_write(u32 val, unsigned int reg)
{
	writel_relaxed(val, (u8 __iomem *)l2x0_base + reg);
}

u32 l2c_read_cpuid_id(void)
{
	return read_cpuid_id();
}

} // extern "C"
