// SPDX-License-Identifier: GPL-2.0
/*
 * The condition test of an ARM instruction against saved flags, for code
 * that emulates trapped instructions.
 */
#include <norva/export.h>
#include <asm/opcodes.h>

namespace {

/* For each condition, the NZCV values (bit index N*8 + Z*4 + C*2 + V) it passes for. */
const u16 cc_map[16] = {
	0xf0f0, /* EQ: Z set */
	0x0f0f, /* NE */
	0xcccc, /* CS: C set */
	0x3333, /* CC */
	0xff00, /* MI: N set */
	0x00ff, /* PL */
	0xaaaa, /* VS: V set */
	0x5555, /* VC */
	0x0c0c, /* HI: C set and Z clear */
	0xf3f3, /* LS: C clear or Z set */
	0xaa55, /* GE: N == V */
	0x55aa, /* LT: N != V */
	0x0a05, /* GT: Z clear and N == V */
	0xf5fa, /* LE: Z set or N != V */
	0xffff, /* AL */
	0,      /* the unconditional space */
};

} /* namespace */

extern "C" unsigned int arm_check_condition(u32 opcode, u32 psr)
{
	u32 cc_bits = opcode >> 28;
	u32 psr_cond = psr >> 28;

	if (cc_bits == 0xf)
		return ARM_OPCODE_CONDTEST_UNCOND;
	return (cc_map[cc_bits] >> psr_cond) & 1 ? ARM_OPCODE_CONDTEST_PASS
						 : ARM_OPCODE_CONDTEST_FAIL;
}
EXPORT_SYMBOL_GPL(arm_check_condition);
