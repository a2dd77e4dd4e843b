// SPDX-License-Identifier: GPL-2.0
/*
 * The vDSO's kernel side: the start-up checks of the embedded library, its
 * data page and the timekeeper updates written into it under a sequence
 * count, and its two mappings in each new process.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/irqchip.h>
#include <norva/of.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/time.h>
#include <norva/clocksource.h>
#include <uapi/norva/elf.h>

#include <asm/barrier.h>
#include <asm/cacheflush.h>
#include <asm/vdso.h>

#include "../../../kernel/time/timekeeping_internal.h"
#include "vdso/vdso_datapage.h"
#include "vdso_symbols.h"

static_assert(sizeof(struct vdso_data) == 64);
static_assert(offsetof(struct vdso_data, cs_cycle_last) == 32);
static_assert(offsetof(struct vdso_data, tz_minuteswest) == 56);

static union {
	struct vdso_data data;
	u8 page[PAGE_SIZE];
} vdso_data_store __section(".data..page_aligned") __aligned(PAGE_SIZE);
static struct vdso_data *const vdso_data = &vdso_data_store.data;

static struct page *vdso_data_pages[2];
static struct page **vdso_text_pagelist;
static bool cntvct_ok __ro_after_init;

unsigned int vdso_total_pages __ro_after_init;

static int vdso_mremap(const struct vm_special_mapping *sm, struct vm_area_struct *new_vma)
{
	unsigned long new_size = new_vma->vm_end - new_vma->vm_start;

	if (new_size != (unsigned long)(vdso_end - vdso_start))
		return -EINVAL;
	current->mm->context.vdso = new_vma->vm_start;
	return 0;
}

static const struct vm_special_mapping vdso_data_mapping = {
	.name = "[vvar]",
	.pages = vdso_data_pages,
	.fault = NULL,
	.mremap = NULL,
};

static struct vm_special_mapping vdso_text_mapping = {
	.name = "[vdso]",
	.pages = NULL,
	.fault = NULL,
	.mremap = vdso_mremap,
};

/* Whether firmware left the generic timer's counter readable from user mode. */
static bool cntvct_functional(void)
{
	static const struct of_device_id v7[] = {{.compatible = "arm,armv7-timer"}, {}};
	static const struct of_device_id v8[] = {{.compatible = "arm,armv8-timer"}, {}};
	struct device_node *np = of_find_matching_node_and_match(NULL, v7, NULL);

	if (!np)
		np = of_find_matching_node_and_match(NULL, v8, NULL);
	if (!np)
		return false;
	return !of_property_read_bool(np, "arm,cpu-registers-not-fw-configured");
}

static int __init vdso_init(void)
{
	const struct elf32_hdr *ehdr = (const struct elf32_hdr *)vdso_start;
	unsigned int text_pages;
	struct elf32_sym *dynsym;
	unsigned long dynsymsize;
	const char *dynstr;

	if (memcmp(vdso_start, ELFMAG, SELFMAG) != 0) {
		pr_err("VDSO is not a valid ELF object!\n");
		return -ENOEXEC;
	}

	text_pages = (unsigned int)((vdso_end - vdso_start) >> PAGE_SHIFT);
	vdso_text_pagelist =
		(struct page **)kcalloc(text_pages + 1, sizeof(struct page *), GFP_KERNEL);
	if (!vdso_text_pagelist)
		return -ENOMEM;

	vdso_data_pages[0] = virt_to_page(vdso_data);
	for (unsigned int i = 0; i < text_pages; i++)
		vdso_text_pagelist[i] = virt_to_page(vdso_start + i * PAGE_SIZE);
	vdso_text_mapping.pages = vdso_text_pagelist;
	vdso_total_pages = 1 + text_pages;

	cntvct_ok = cntvct_functional();

	dynsym = (struct elf32_sym *)find_section(ehdr, ".dynsym", &dynsymsize);
	dynstr = (const char *)find_section(ehdr, ".dynstr", NULL);
	if (!cntvct_ok && dynsym && dynstr) {
		vdso_nullpatch_one(dynsym, dynsymsize, dynstr, "__vdso_gettimeofday");
		vdso_nullpatch_one(dynsym, dynsymsize, dynstr, "__vdso_clock_gettime");
	}
	return 0;
}
arch_initcall(vdso_init);

extern "C" {

void arm_install_vdso(struct mm_struct *mm, unsigned long addr)
{
	struct vm_area_struct *vma;

	mm->context.vdso = 0;
	if (!vdso_text_pagelist)
		return;

	vma = _install_special_mapping(mm, addr, PAGE_SIZE, VM_READ | VM_MAYREAD,
				       &vdso_data_mapping);
	if (IS_ERR(vma))
		return;

	addr += PAGE_SIZE;
	vma = _install_special_mapping(mm, addr, (unsigned long)(vdso_total_pages - 1) << PAGE_SHIFT,
				       VM_READ | VM_EXEC | VM_MAYREAD | VM_MAYWRITE | VM_MAYEXEC,
				       &vdso_text_mapping);
	if (!IS_ERR(vma))
		mm->context.vdso = addr;
}

/* Called by timekeeping with the timekeeper locked and interrupts off. */
void update_vsyscall(struct timekeeper *tk)
{
	struct timespec64 *wtm = &tk->wall_to_monotonic;

	if (!cntvct_ok)
		return;

	vdso_data->seq_count++;
	dmb(ishst);

	vdso_data->tk_is_cntvct = tk->tkr_mono.clock->archdata.vdso_direct;
	vdso_data->xtime_coarse_sec = (u32)tk->xtime_sec;
	vdso_data->xtime_coarse_nsec = (u32)(tk->tkr_mono.xtime_nsec >> tk->tkr_mono.shift);
	vdso_data->wtm_clock_sec = (u32)wtm->tv_sec;
	vdso_data->wtm_clock_nsec = (u32)wtm->tv_nsec;

	if (vdso_data->tk_is_cntvct) {
		vdso_data->cs_cycle_last = tk->tkr_mono.cycle_last;
		vdso_data->xtime_clock_sec = (u32)tk->xtime_sec;
		vdso_data->xtime_clock_snsec = tk->tkr_mono.xtime_nsec;
		vdso_data->cs_mult = tk->tkr_mono.mult;
		vdso_data->cs_shift = (u16)tk->tkr_mono.shift;
		vdso_data->cs_mask = tk->tkr_mono.mask;
	}

	dmb(ishst);
	vdso_data->seq_count++;

	__flush_dcache_page(NULL, virt_to_page(vdso_data));
}

void update_vsyscall_tz(void)
{
	vdso_data->tz_minuteswest = (u32)sys_tz.tz_minuteswest;
	vdso_data->tz_dsttime = (u32)sys_tz.tz_dsttime;
	__flush_dcache_page(NULL, virt_to_page(vdso_data));
}

} /* extern "C" */
