// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel text patching: the instruction writer (through a writable fixmap
 * alias of the text page) and the jump-label hooks built on it and on the
 * branch encoder.
 */
#include <norva/jump_label.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/spinlock.h>
#include <norva/stop_machine.h>
#include <norva/vmalloc.h>
#include <asm/cacheflush.h>
#include <asm/fixmap.h>
#include <asm/insn.h>
#include <asm/patch.h>
#include <asm/pgtable.h>

/* The argument record of the stop-machine callback. */
struct patch {
	void *addr;
	unsigned int insn;
};

/* Owns the FIX_TEXT_POKE0 slot. */
static DEFINE_RAW_SPINLOCK(patch_lock);

/* The page frame holding addr: the image's text through the linear map, a module's through vmalloc. */
static phys_addr_t text_page_phys(void *addr)
{
	if (core_kernel_text((unsigned long)addr))
		return __pa((unsigned long)addr & PAGE_MASK);
	return page_to_phys(vmalloc_to_page(addr));
}

extern "C" void __patch_text_real(void *addr, unsigned int insn, bool remap)
{
	unsigned long flags;

	if (remap) {
		phys_addr_t phys = text_page_phys(addr);
		u32 *alias = (u32 *)(__fix_to_virt(FIX_TEXT_POKE0) + ((unsigned long)addr & ~PAGE_MASK));

		raw_spin_lock_irqsave(&patch_lock, flags);
		__set_fixmap(FIX_TEXT_POKE0, phys, PAGE_KERNEL);
		WRITE_ONCE(*alias, insn);
		clear_fixmap(FIX_TEXT_POKE0);
		raw_spin_unlock_irqrestore(&patch_lock, flags);
	} else {
		WRITE_ONCE(*(u32 *)addr, insn);
	}
	/* Clean to the point of unification, invalidate the I-cache and predictor. */
	flush_icache_range((unsigned long)addr, (unsigned long)addr + 4);
}

static int patch_text_stop_machine(void *data)
{
	struct patch *patch = (struct patch *)data;

	__patch_text_real(patch->addr, patch->insn, true);
	return 0;
}

extern "C" void patch_text(void *addr, unsigned int insn)
{
	struct patch patch = {addr, insn};

	stop_machine_cpuslocked(patch_text_stop_machine, &patch, nullptr);
}

static unsigned int jump_label_insn(const struct jump_entry *entry, enum jump_label_type type)
{
	if (type == JUMP_LABEL_JMP)
		return (unsigned int)arm_gen_branch(entry->code, entry->target);
	return (unsigned int)arm_gen_nop();
}

extern "C" void arch_jump_label_transform(struct jump_entry *entry, enum jump_label_type type)
{
	patch_text((void *)entry->code, jump_label_insn(entry, type));
}

extern "C" void arch_jump_label_transform_static(struct jump_entry *entry, enum jump_label_type type)
{
	__patch_text_real((void *)entry->code, jump_label_insn(entry, type), false);
}
