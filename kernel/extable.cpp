// SPDX-License-Identifier: GPL-2.0
/* Whether an address lies in the kernel image's own code. */
#include <norva/kernel.h>
#include <asm/sections.h>

/* The image's text and its init sections (nothing patches those once they are freed). */
extern "C" int core_kernel_text(unsigned long addr)
{
	if (addr >= (unsigned long)_stext && addr < (unsigned long)_etext)
		return 1;
	return addr >= (unsigned long)__init_begin && addr < (unsigned long)__init_end;
}
