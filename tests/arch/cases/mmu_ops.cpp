// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/mm/proc-v7-3level.S arch/arm/mm/tlb-v7.S
/*
 * The inline TLB and page-table routines on the processor: a whole-TLB
 * flush under the SMP and the uniprocessor TLB flags really drops a stale
 * translation, so does the user-range flush of a VMA (which finds the ASID
 * through vma->vm_mm), and set_pte_ext writes the extension bits it is
 * given.
 */
#include "harness.h"
#include <norva/mm_types.h>
#include <asm/pgtable.h>
#include <asm/proc-fns.h>
#include <asm/tlbflush.h>

/* What setup_processor would have copied from the processor's record. */
struct cpu_tlb_fns cpu_tlb;
struct processor processor;

extern "C" u32 __pgtable[];

/*
 * Three megabytes of RAM: VA is remapped between the two physical ones,
 * each of which holds its own marker word.
 */
#define VA 0x4c000000UL
#define PA_A 0x4c100000UL
#define PA_B 0x4c200000UL
#define SECTION_RAM 0x00011c0eU /* normal write-back, shareable, read/write */

static void map_va(unsigned long pa)
{
	__pgtable[VA >> 20] = SECTION_RAM | (u32)pa;
	asm volatile("dsb" ::: "memory");
}

static void tlbiall(void)
{
	asm volatile("dsb\n\tmcr p15, 0, %0, c8, c7, 0\n\tdsb\n\tisb" ::"r"(0) : "memory");
}

static u32 read_va(void)
{
	return *(volatile u32 *)VA;
}

ARCH_TEST(whole_tlb_flushes_drop_a_stale_translation)
{
	static const struct {
		const char *name;
		unsigned long flags;
		void (*flush)(void);
	} cases[] = {
		{"local, SMP flags", v7wbi_tlb_flags_smp, local_flush_tlb_all},
		{"local, UP flags", v7wbi_tlb_flags_up, local_flush_tlb_all},
		{"all CPUs, SMP flags", v7wbi_tlb_flags_smp, __flush_tlb_all},
		{"all CPUs, UP flags", v7wbi_tlb_flags_up, __flush_tlb_all},
	};

	*(volatile u32 *)PA_A = 0xaaaa0001;
	*(volatile u32 *)PA_B = 0xbbbb0002;
	for (const auto &c : cases) {
		cpu_tlb.tlb_flags = c.flags;
		map_va(PA_A);
		tlbiall();
		CHECK_EQ(read_va(), 0xaaaa0001); /* the translation is now cached */
		map_va(PA_B);
		c.flush();
		if (read_va() != 0xbbbb0002) {
			arch_puts("    stale translation after: ");
			arch_puts(c.name);
			arch_puts("\n");
			CHECK(false);
		}
	}
	map_va(VA);
	tlbiall();
}

ARCH_TEST(user_range_flush_finds_the_address_space)
{
	static struct mm_struct mm;
	static struct vm_area_struct vma, next;

	atomic64_set(&mm.context.id, 0x305); /* generation 3, ASID 5 */
	vma.vm_start = VA;
	vma.vm_end = VA + 0x100000;
	vma.vm_mm = &mm;
	vma.vm_next = nullptr; /* the only VMA */
	*(volatile u32 *)PA_A = 0xaaaa0003;
	*(volatile u32 *)PA_B = 0xbbbb0004;
	map_va(PA_A);
	tlbiall();
	CHECK_EQ(read_va(), 0xaaaa0003);
	map_va(PA_B);
	v7wbi_flush_user_tlb_range(VA, VA + PAGE_SIZE, &vma);
	asm volatile("isb" ::: "memory");
	CHECK_EQ(read_va(), 0xbbbb0004);
	vma.vm_next = &next;
	map_va(VA);
	tlbiall();
}

ARCH_TEST(set_pte_ext_keeps_the_extension_bits)
{
	static pte_t entry __attribute__((aligned(8)));
	const pte_t base = pfn_pte(0x4c100, __pgprot(L_PTE_VALID | L_PTE_YOUNG | L_PTE_DIRTY));

	processor.set_pte_ext = cpu_v7_set_pte_ext;
	set_pte_ext(&entry, base, PTE_EXT_NG);
	CHECK_EQ(pte_val(entry) & PTE_EXT_NG, PTE_EXT_NG);
	CHECK_EQ(pte_val(entry) & ~(pteval_t)PTE_EXT_NG, pte_val(base));
	set_pte_ext(&entry, base, 0);
	CHECK_EQ(pte_val(entry), pte_val(base)); /* global */
}
