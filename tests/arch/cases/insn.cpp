// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/kernel/insn.cpp
/*
 * The branch encoder: encodings and the +-32 MiB reach, and that a branch
 * it produced really lands on its target when executed.
 */
#include "harness.h"
#include <asm/insn.h>

static int warnings;

extern "C" void warn_slowpath_null(const char *file, const int line)
{
	warnings++;
}

ARCH_TEST(branch_encodings_and_reach)
{
	const unsigned long pc = 0xc0100000;

	CHECK_EQ(__arm_gen_branch(pc, pc + 8, false, true), 0xea000000);
	CHECK_EQ(__arm_gen_branch(pc, pc - 4, false, true), 0xeafffffd);
	CHECK_EQ(__arm_gen_branch(pc, pc - 4, true, true), 0xebfffffd);
	CHECK_EQ(__arm_gen_branch(pc, pc + 8 + 33554428, false, true), 0xea7fffff);
	CHECK_EQ(__arm_gen_branch(pc, pc + 8 - 33554432, false, true), 0xea800000);
	CHECK_EQ(warnings, 0);

	CHECK_EQ(__arm_gen_branch(pc, pc + 33554440, false, false), 0); /* offset 32 MiB */
	CHECK_EQ(warnings, 0);
	CHECK_EQ(__arm_gen_branch(pc, pc + 33554440, false, true), 0);
	CHECK_EQ(warnings, 1);
	CHECK_EQ(__arm_gen_branch(pc, pc + 8 - 33554436, true, true), 0);
	CHECK_EQ(warnings, 1); /* once only */
	CHECK_EQ(arm_gen_nop(), 0xe1a00000);
}

extern "C" int branch_site(void);
extern "C" char branch_site_insn[], branch_target[];
asm(".text\n"
    ".globl branch_site\n"
    "branch_site:\n"
    "	mov	r0, #3\n"
    "branch_site_insn:\n"
    "	mov	r0, #1\n"
    "	bx	lr\n"
    "branch_target:\n"
    "	mov	r0, #2\n"
    "	bx	lr\n");

ARCH_TEST(generated_branch_reaches_its_target)
{
	u32 *site = (u32 *)branch_site_insn;
	u32 saved = *site;

	CHECK_EQ(branch_site(), 1);
	arch_write_insn(site, (u32)arm_gen_branch((unsigned long)site, (unsigned long)branch_target));
	CHECK_EQ(branch_site(), 2);
	arch_write_insn(site, (u32)arm_gen_nop());
	CHECK_EQ(branch_site(), 3); /* the nop keeps r0 */
	arch_write_insn(site, saved);
}
