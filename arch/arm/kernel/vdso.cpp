// SPDX-License-Identifier: GPL-2.0
/*
 * The vDSO's place in a new process. No vDSO image is built into this
 * kernel yet, so its page count is 0 and nothing is mapped: programs find
 * no AT_SYSINFO_EHDR image and make the time system calls.
 */
#include <asm/vdso.h>

unsigned int vdso_total_pages;

extern "C" void arm_install_vdso(struct mm_struct *mm, unsigned long addr)
{
	if (!vdso_total_pages)
		return;
}
