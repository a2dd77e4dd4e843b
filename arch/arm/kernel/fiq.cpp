// SPDX-License-Identifier: GPL-2.0
/*
 * The fast interrupt for drivers: a stack of owners that hand the FIQ to
 * each other (the default owner, at the bottom, restores the boot state),
 * handler code copied into the vector page's FIQ slot, the FIQ sources
 * through the interrupt core, and the kernel's own FIQ handling, an empty
 * NMI-context section.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/kernel.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/seq_file.h>
#include <norva/string.h>
#include <asm/cacheflush.h>
#include <asm/cachetype.h>
#include <asm/fiq.h>
#include <asm/irq.h>
#include <asm/irqflags.h>
#include <asm/ptrace.h>
#include <asm/traps.h>

/* The FIQ stub's offset in the vector page (entry-armv.S). */
extern "C" char vector_fiq_offset[];
#define FIQ_OFFSET ((unsigned long)vector_fiq_offset)

/* The user-visible address of the vector page. */
#define VECTORS_HIGH 0xffff0000UL

namespace {

u32 dfl_fiq_insn;
struct pt_regs dfl_fiq_regs;
int fiq_start;

/* Taking the FIQ back: the boot handler and registers return. */
int fiq_def_op(void *ref, int relinquish)
{
	if (!relinquish) {
		local_fiq_disable();
		set_fiq_regs(&dfl_fiq_regs);
		set_fiq_handler(&dfl_fiq_insn, sizeof(dfl_fiq_insn));
		local_fiq_enable();
	}
	return 0;
}

struct fiq_handler default_owner = {
	.next = nullptr,
	.name = "default",
	.fiq_op = fiq_def_op,
	.dev_id = nullptr,
};

/* Claim, release and installation are serialised by their callers (probe time). */
struct fiq_handler *current_fiq = &default_owner;

} /* namespace */

extern "C" {

int show_fiq_list(struct seq_file *p, int prec)
{
	if (current_fiq != &default_owner)
		seq_printf(p, "%*s:              %s", prec, "FIQ", current_fiq->name);
	return 0;
}

void set_fiq_handler(void *start, unsigned int length)
{
	void *base = vectors_page;
	unsigned long offset = FIQ_OFFSET;

	memcpy((char *)base + offset, start, length);
	if (!(cacheid & CACHEID_VIPT_NONALIASING))
		flush_icache_range((unsigned long)base + offset, (unsigned long)base + offset + length);
	flush_icache_range(VECTORS_HIGH + offset, VECTORS_HIGH + offset + length);
}
EXPORT_SYMBOL(set_fiq_handler);

int claim_fiq(struct fiq_handler *f)
{
	int ret = 0;

	if (current_fiq) {
		ret = -EBUSY;
		if (current_fiq->fiq_op)
			ret = current_fiq->fiq_op(current_fiq->dev_id, 1);
	}
	if (!ret) {
		f->next = current_fiq;
		current_fiq = f;
	}
	return ret;
}
EXPORT_SYMBOL(claim_fiq);

void release_fiq(struct fiq_handler *f)
{
	if (current_fiq != f) {
		pr_err("%s FIQ trying to release %s FIQ", f->name, current_fiq->name);
		dump_stack();
		return;
	}
	/* Down the stack until an owner takes it back; the default one always does. */
	do
		current_fiq = current_fiq->next;
	while (current_fiq->fiq_op(current_fiq->dev_id, 0));
}
EXPORT_SYMBOL(release_fiq);

void enable_fiq(int fiq)
{
	enable_irq(fiq + fiq_start);
}
EXPORT_SYMBOL(enable_fiq);

void disable_fiq(int fiq)
{
	disable_irq(fiq + fiq_start);
}
EXPORT_SYMBOL(disable_fiq);

EXPORT_SYMBOL(__set_fiq_regs);
EXPORT_SYMBOL(__get_fiq_regs);

void __init init_FIQ(int start)
{
	/* The vector page's kernel alias holds the same word as 0xffff1380. */
	dfl_fiq_insn = *(u32 *)((char *)vectors_page + FIQ_OFFSET);
	get_fiq_regs(&dfl_fiq_regs);
	fiq_start = start;
}

/*
 * The FIQ entries' handler: nothing to do in the kernel itself, in NMI
 * context (an FIQ can interrupt any code, and takes no lock).
 */
void handle_fiq_as_nmi(struct pt_regs *regs)
{
	struct pt_regs *old_regs = set_irq_regs(regs);

	BUG_ON(in_nmi());
	preempt_count_add(NMI_OFFSET + HARDIRQ_OFFSET);

	BUG_ON(!in_nmi());
	preempt_count_sub(NMI_OFFSET + HARDIRQ_OFFSET);
	set_irq_regs(old_regs);
}

} /* extern "C" */
