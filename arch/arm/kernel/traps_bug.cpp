// SPDX-License-Identifier: GPL-2.0
/*
 * Recognising a BUG site: the trapping instruction must be the BUG
 * instruction itself (ARM state; the kernel is built without Thumb).
 */
#include <norva/bug.h>
#include <norva/compiler.h>
#include <norva/types.h>

extern "C" int is_valid_bugaddr(unsigned long pc)
{
	u32 insn = READ_ONCE(*(const u32 *)pc);

	return insn == BUG_INSTR_VALUE;
}
