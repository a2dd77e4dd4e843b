/* SPDX-License-Identifier: GPL-2.0 */
/* ARM instruction encodings used when the kernel rewrites its own text. */
#ifndef _ASM_ARM_INSN_H
#define _ASM_ARM_INSN_H

#include <norva/compiler.h>

/* mov r0, r0 */
#define ARM_NOP_INSN 0xe1a00000UL

__BEGIN_DECLS
/*
 * An unconditional branch (or, with link, branch with link) placed at pc to
 * addr; 0 when addr is beyond the branch's reach of +-32 MiB, with a
 * one-time warning if warn is set.
 */
unsigned long __arm_gen_branch(unsigned long pc, unsigned long addr, bool link, bool warn);
__END_DECLS

static inline unsigned long arm_gen_nop(void)
{
	return ARM_NOP_INSN;
}

static inline unsigned long arm_gen_branch(unsigned long pc, unsigned long addr)
{
	return __arm_gen_branch(pc, addr, false, true);
}

static inline unsigned long arm_gen_branch_link(unsigned long pc, unsigned long addr, bool warn)
{
	return __arm_gen_branch(pc, addr, true, warn);
}

#endif
