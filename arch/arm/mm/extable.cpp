// SPDX-License-Identifier: GPL-2.0
/* A kernel fault at a listed instruction resumes at its fix-up. */
#include <norva/extable.h>
#include <asm/fault.h>
#include <asm/ptrace.h>

extern "C" int fixup_exception(struct pt_regs *regs)
{
	const struct exception_table_entry *fixup = search_exception_tables(instruction_pointer(regs));

	if (!fixup)
		return 0;
	regs->ARM_pc = fixup->fixup;
	return 1;
}
