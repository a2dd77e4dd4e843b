/* SPDX-License-Identifier: GPL-2.0 */
/* Instruction condition checks for the emulations of trapped instructions. */
#ifndef _ASM_ARM_OPCODES_H
#define _ASM_ARM_OPCODES_H

#include <norva/compiler.h>
#include <norva/types.h>

#define ARM_OPCODE_CONDTEST_FAIL 0
#define ARM_OPCODE_CONDTEST_PASS 1
#define ARM_OPCODE_CONDTEST_UNCOND 2

__BEGIN_DECLS
/* Would the condition of opcode pass with the flags of psr? Condition 15 is unconditional. */
unsigned int arm_check_condition(u32 opcode, u32 psr);
__END_DECLS

#endif
