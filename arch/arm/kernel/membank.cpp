// SPDX-License-Identifier: GPL-2.0
/*
 * Memory banks from the boot data: arm_add_memory (tag lists and "mem=")
 * and the "mem" early option, which replaces the banks found so far.
 */
#include <norva/cmdline.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/memblock.h>
#include <norva/printk.h>
#include <norva/stddef.h>

#include <asm/memory.h>
#include <asm/setup.h>

static constexpr u64 kBankPage = 4096;

extern "C" __init int arm_add_memory(u64 start, u64 size)
{
	u64 aligned_start;

	/* Start on a page: the part before it is dropped. */
	aligned_start = (start + kBankPage - 1) & ~(kBankPage - 1);
	if (aligned_start > start + size)
		size = 0;
	else
		size -= aligned_start - start;

	if (aligned_start < PHYS_OFFSET) {
		if (aligned_start + size <= PHYS_OFFSET) {
			pr_info("Ignoring memory below PHYS_OFFSET: 0x%08llx-0x%08llx\n",
				aligned_start, aligned_start + size);
			return -EINVAL;
		}
		pr_info("Ignoring memory below PHYS_OFFSET: 0x%08llx-0x%08llx\n", aligned_start,
			(u64)PHYS_OFFSET);
		size -= PHYS_OFFSET - aligned_start;
		aligned_start = PHYS_OFFSET;
	}

	start = aligned_start;
	size = size & ~(kBankPage - 1);

	/* A bank of less than one page is no bank. */
	if (size == 0)
		return -EINVAL;

	memblock_add(start, size);
	return 0;
}

/* The first "mem" option drops what is known, so the user's banks replace it. */
static bool usermem __initdata;

extern "C" __init int early_mem(char *p)
{
	u64 size, start;
	char *endp;

	if (!usermem) {
		usermem = true;
		memblock_remove(memblock_start_of_DRAM(),
				memblock_end_of_DRAM() - memblock_start_of_DRAM());
	}

	start = PHYS_OFFSET;
	size = memparse(p, &endp);
	if (*endp == '@')
		start = memparse(endp + 1, NULL);

	arm_add_memory(start, size);
	return 0;
}
early_param("mem", early_mem);
