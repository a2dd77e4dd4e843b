// SPDX-License-Identifier: GPL-2.0
/* The first user registers of a freshly executed program. */
#include <norva/sched.h>
#include <norva/string.h>
#include <uapi/norva/personality.h>
#include <asm/hwcap.h>
#include <asm/processor.h>
#include <asm/ptrace.h>

void start_thread(struct pt_regs *regs, unsigned long pc, unsigned long sp)
{
	memset(regs->uregs, 0, sizeof(regs->uregs));
	/* Without the 32-bit address limit the mode is the 26-bit user mode value 0. */
	regs->ARM_cpsr = (current->personality & ADDR_LIMIT_32BIT) ? USR_MODE : 0;
	if ((elf_hwcap & HWCAP_THUMB) && (pc & 1))
		regs->ARM_cpsr |= PSR_T_BIT;
	regs->ARM_pc = pc & ~1UL;
	regs->ARM_sp = sp;
}
