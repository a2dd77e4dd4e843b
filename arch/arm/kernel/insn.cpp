// SPDX-License-Identifier: GPL-2.0
/* The ARM branch encoder of kernel text patching. */
#include <norva/bug.h>
#include <asm/insn.h>

extern "C" unsigned long __arm_gen_branch(unsigned long pc, unsigned long addr, bool link,
					  bool warn)
{
	unsigned long insn = link ? 0xeb000000UL : 0xea000000UL;
	long offset = (long)addr - (long)(pc + 8);

	/* The 24-bit word offset reaches -32 MiB .. +32 MiB - 4. */
	if (unlikely(offset < -33554432 || offset > 33554428)) {
		WARN_ON_ONCE(warn);
		return 0;
	}
	return insn | (((unsigned long)offset >> 2) & 0x00ffffff);
}
