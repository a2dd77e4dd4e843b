// SPDX-License-Identifier: GPL-2.0
/*
 * The vector area: built once at boot from the images in init memory, the
 * branch-history variants of the vector table, and the reports of
 * exceptions from modes that never take them.
 */
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <norva/bug.h>
#include <asm/traps.h>
#include <asm/cacheflush.h>
#include <asm/page.h>
#include <asm/irqflags.h>
#include <asm/ptrace.h>
#include <asm/thread_info.h>
#include "traps.h"

extern "C" {
extern char __vectors_start[], __vectors_end[];
extern char __vectors_bhb_loop8_start[], __vectors_bhb_loop8_end[];
extern char __vectors_bhb_bpiall_start[], __vectors_bhb_bpiall_end[];
extern char __stubs_start[], __stubs_end[];
extern char __kuser_helper_start[], __kuser_helper_end[];
}

/* The kernel address of the two-page vector area. */
void *vectors_page;

#define VECTOR_FILL 0xe7fddef1U
#define KUSER_OFFSET 0xf60U

/* A plain copy from an init-memory image. */
static void copy_from_lma(void *vma, const void *lma_start, const void *lma_end)
{
	memcpy(vma, lma_start, (size_t)((const char *)lma_end - (const char *)lma_start));
}

extern "C" void __init early_trap_init(void *vectors_base)
{
	unsigned long vectors = (unsigned long)vectors_base;
	u32 *page = (u32 *)vectors_base;

	vectors_page = vectors_base;
	for (unsigned int i = 0; i < PAGE_SIZE / sizeof(u32); i++)
		page[i] = VECTOR_FILL;

	copy_from_lma(vectors_base, __vectors_start, __vectors_end);
	copy_from_lma((char *)vectors_base + 0x1000, __stubs_start, __stubs_end);
	copy_from_lma((char *)vectors_base + KUSER_OFFSET, __kuser_helper_start, __kuser_helper_end);
	/* __kuser_get_tls always reads the hardware register. */
	page[0xfe0 / 4] = page[0xfe8 / 4];

	flush_icache_range(vectors, vectors + PAGE_SIZE * 2);
}

extern "C" void __init trap_init(void) {}

extern "C" int spectre_bhb_update_vectors(unsigned int method)
{
	const char *vec_start, *vec_end;
	unsigned int cpu = current_thread_info()->cpu;

	if (system_state > SYSTEM_SCHEDULING) {
		pr_err("CPU%u: Spectre BHB workaround too late - system vulnerable\n", cpu);
		return SPECTRE_VULNERABLE;
	}
	switch (method) {
	case SPECTRE_V2_METHOD_LOOP8:
		vec_start = __vectors_bhb_loop8_start;
		vec_end = __vectors_bhb_loop8_end;
		break;
	case SPECTRE_V2_METHOD_BPIALL:
		vec_start = __vectors_bhb_bpiall_start;
		vec_end = __vectors_bhb_bpiall_end;
		break;
	default:
		pr_err("CPU%u: unknown Spectre BHB state %d\n", cpu, method);
		return SPECTRE_VULNERABLE;
	}
	copy_from_lma(vectors_page, vec_start, vec_end);
	v7_coherent_user_range((unsigned long)vectors_page, (unsigned long)vectors_page + 32);
	return SPECTRE_MITIGATED;
}

static const char *const handler[] = {
	"prefetch abort", "data abort", "address exception", "interrupt", "undefined instruction",
};

extern "C" void bad_mode(struct pt_regs *regs, int reason)
{
	if (console_loglevel)
		console_loglevel = 15;
	pr_crit("Bad mode in %s handler detected\n",
		(unsigned int)reason < ARRAY_SIZE(handler) ? handler[reason] : "unknown");
	die("Oops - bad mode", regs, 0);
	arch_local_irq_disable();
	panic("bad mode");
}

extern "C" void __bad_user_psr(void)
{
	pr_emerg("Returning to usermode but unexpected PSR bits set?\n");
	BUG();
}

