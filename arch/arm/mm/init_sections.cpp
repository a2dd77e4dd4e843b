// SPDX-License-Identifier: GPL-2.0
/*
 * The end of start-up: execute-never on what is not code, read-only kernel
 * text and read-only data, and the release of the init sections and of the
 * initial RAM disk. Permissions change a whole 2 MiB second-level entry of
 * the kernel's linear map at a time.
 */
#include <norva/init.h>
#include <norva/initrd.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/stop_machine.h>
#include <norva/string.h>

#include <asm/cacheflush.h>
#include <asm/cp15.h>
#include <asm/pgtable.h>
#include <asm/sections.h>
#include <asm/system_info.h>
#include <asm/tlbflush.h>

#include "init_sections.h"

extern "C" {

extern int keep_initrd;

int kernel_set_to_readonly;

/* An undefined instruction: a stale call into freed memory traps. */
#define INIT_POISON 0xe7fddef0U

/* Bounds taken from the image when a table is applied (they are link-time addresses). */
struct section_perm nx_perms[3] = {
	{"pre-text NX", 0, 0, ~PMD_SECT_XN, PMD_SECT_XN, 0},
	{"init NX", 0, 0, ~PMD_SECT_XN, PMD_SECT_XN, 0},
	{"rodata NX", 0, 0, ~PMD_SECT_XN, PMD_SECT_XN, 0},
};

struct section_perm ro_perms[1] = {
	{"text/rodata RO", 0, 0, ~(PMD_SECT_AP2 | L_PMD_SECT_RDONLY),
	 PMD_SECT_AP2 | L_PMD_SECT_RDONLY, 0},
};

void section_perms_init(void)
{
	nx_perms[0].start = PAGE_OFFSET;
	nx_perms[0].end = (unsigned long)_stext;
	nx_perms[1].start = (unsigned long)__init_begin;
	nx_perms[1].end = (unsigned long)_sdata;
	/* Read-only data from the first whole section on: text may share the one before. */
	nx_perms[2].start = round_up((unsigned long)__start_rodata, SECTION_SIZE);
	nx_perms[2].end = (unsigned long)__init_begin;
	ro_perms[0].start = (unsigned long)_stext;
	ro_perms[0].end = (unsigned long)__init_begin;
}

static void section_update(unsigned long addr, pmdval_t mask, pmdval_t prot)
{
	pmd_t *pmd = pmd_off_k(addr);

	*pmd = (*pmd & mask) | prot;
	flush_pmd_entry(pmd);
	__cpu_flush_kern_tlb_range(addr, addr + SECTION_SIZE);
}

/*
 * Every address space shares the kernel's one second-level table of the
 * top gigabyte, so rewriting it through the kernel directory reaches them
 * all.
 */
void set_section_perms(const struct section_perm *perms, int n, bool set)
{
	if (cpu_architecture() < CPU_ARCH_ARMv6 || !(get_cr() & CR_XP))
		return;

	for (int i = 0; i < n; i++) {
		unsigned long start = perms[i].start, end = perms[i].end;

		if (!IS_ALIGNED(start, SECTION_SIZE) || !IS_ALIGNED(end, SECTION_SIZE)) {
			pr_err("BUG: %s section %lx-%lx not aligned to %lx\n", perms[i].name, start,
			       end, SECTION_SIZE);
			continue;
		}
		for (unsigned long addr = start; addr < end; addr += SECTION_SIZE)
			section_update(addr, perms[i].mask, set ? perms[i].prot : perms[i].clear);
	}
}

static int __fix_kernmem_perms(void *unused)
{
	section_perms_init();
	set_section_perms(nx_perms, ARRAY_SIZE(nx_perms), true);
	return 0;
}

static int __mark_rodata_ro(void *unused)
{
	section_perms_init();
	set_section_perms(ro_perms, ARRAY_SIZE(ro_perms), true);
	return 0;
}

void mark_rodata_ro(void)
{
	kernel_set_to_readonly = 1;
	stop_machine(__mark_rodata_ro, NULL, NULL);
}

void set_kernel_text_rw(void)
{
	if (!kernel_set_to_readonly)
		return;
	set_section_perms(ro_perms, ARRAY_SIZE(ro_perms), false);
}

void set_kernel_text_ro(void)
{
	if (!kernel_set_to_readonly)
		return;
	set_section_perms(ro_perms, ARRAY_SIZE(ro_perms), true);
}

static void poison_init_mem(void *s, size_t count)
{
	memset32((u32 *)s, INIT_POISON, count / sizeof(u32));
}

void free_initmem(void)
{
	stop_machine(__fix_kernmem_perms, NULL, NULL);
	poison_init_mem(__init_begin, __init_end - __init_begin);
	free_reserved_area(__init_begin, __init_end, -1, "unused kernel");
}

void free_initrd_mem(unsigned long start, unsigned long end)
{
	if (keep_initrd)
		return;
	if (start == initrd_start)
		start = round_down(start, PAGE_SIZE);
	if (end == initrd_end)
		end = round_up(end, PAGE_SIZE);
	poison_init_mem((void *)start, PAGE_ALIGN(end) - start);
	free_reserved_area((void *)start, (void *)end, -1, "initrd");
}

} /* extern "C" */
