// SPDX-License-Identifier: GPL-2.0
/*
 * The executable checks of program loading: which ELF files this processor
 * runs, the personality they run with and whether their readable mappings
 * must also be executable.
 */
#include <norva/sched.h>
#include <norva/binfmts.h>
#include <uapi/norva/personality.h>

#include <asm/elf.h>
#include <asm/hwcap.h>
#include <asm/system_info.h>
#include <asm/thread_info.h>

/* The execution domain in the personality's low byte (only the native one, 0). */
#define PER_MASK 0x00ff

extern "C" {

int elf_check_arch(const struct elf32_hdr *x)
{
	if (x->e_machine != EM_ARM)
		return 0;
	if (x->e_entry & 1) {
		if (!(elf_hwcap & HWCAP_THUMB))
			return 0;
	} else if (x->e_entry & 3) {
		return 0;
	}
	/*
	 * An old-ABI program (no EABI version) passes its system-call number
	 * in the svc instruction, which the EABI entry ignores: its calls would
	 * run whatever r7 happens to hold. Such programs are not run.
	 */
	return (x->e_flags & EF_ARM_EABI_MASK) != 0;
}

void elf_set_personality(const struct elf32_hdr *x)
{
	/* The native execution domain, the flags above it kept. */
	unsigned int personality = current->personality & ~PER_MASK;
	u32 eabi = x->e_flags & EF_ARM_EABI_MASK;

	if (!eabi && (x->e_flags & EF_ARM_APCS_26))
		personality &= ~ADDR_LIMIT_32BIT;
	else
		personality |= ADDR_LIMIT_32BIT;
	current->personality = personality;

	if ((elf_hwcap & HWCAP_IWMMXT) && (eabi || (x->e_flags & EF_ARM_SOFT_FLOAT)))
		set_tsk_thread_flag(current, TIF_USING_IWMMXT);
	else
		clear_tsk_thread_flag(current, TIF_USING_IWMMXT);
}

int arm_elf_read_implies_exec(int executable_stack)
{
	if (executable_stack != EXSTACK_DISABLE_X)
		return 1;
	/* Before ARMv6 the page tables cannot make a readable page non-executable. */
	return cpu_architecture() < CPU_ARCH_ARMv6;
}

} /* extern "C" */
