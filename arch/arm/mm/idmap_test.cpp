// SPDX-License-Identifier: GPL-2.0
/*
 * The test option "idmap_check": process 1 switches to the identity map
 * with interrupts off, reads the identity-mapped text through its physical
 * address and compares it with the kernel's view, then returns to its own
 * tables and reports.
 */
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <asm/idmap.h>
#include <asm/memory.h>
#include <asm/proc-fns.h>
#include <asm/tlbflush.h>

static bool idmap_check_on __initdata;

static int __init idmap_check_setup(char *str)
{
	idmap_check_on = true;
	return 1;
}
__setup("idmap_check", idmap_check_setup);

static int __init idmap_check_run(void)
{
	const u32 *text = (const u32 *)__idmap_text_start;
	unsigned long words = (unsigned long)(__idmap_text_end - __idmap_text_start) / 4;
	const volatile u32 *ident = (const volatile u32 *)__pa_symbol(__idmap_text_start);
	/* Process 1 has no address space of its own yet: the kernel's tables. */
	struct mm_struct *mm = current->mm ? current->mm : &init_mm;
	unsigned long flags, same = 0;

	if (!idmap_check_on)
		return 0;
	if (!idmap_pgd) {
		pr_err("idmap_check: FAILED: no identity map\n");
		return 0;
	}
	local_irq_save(flags);
	setup_mm_for_reboot();
	for (unsigned long i = 0; i < words; i++)
		same += ident[i] == text[i];
	cpu_do_switch_mm(virt_to_phys(mm->pgd), mm);
	local_flush_bp_all();
	local_flush_tlb_all();
	local_irq_restore(flags);
	if (words && same == words)
		pr_info("idmap_check: %lu words of identity-mapped text read the same at 0x%lx: ok\n", words,
			(unsigned long)ident);
	else
		pr_err("idmap_check: FAILED: %lu of %lu words read the same at 0x%lx\n", same, words,
		       (unsigned long)ident);
	return 0;
}
late_initcall(idmap_check_run);
