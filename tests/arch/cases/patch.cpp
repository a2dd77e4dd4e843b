// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/kernel/patch.cpp arch/arm/kernel/insn.cpp kernel/cpu.cpp
// kernel: arch/arm/lib/bitops.S arch/arm/mm/cache-v7.S
/*
 * Kernel text patching on the processor: patch_text rewrites an instruction
 * of the image's text and of a module page, which then executes with its
 * new meaning; the write goes through the FIX_TEXT_POKE0 alias (mapped
 * execute-never with interrupts off, and cleared afterwards) of the right
 * page; the jump-label hooks switch a site between the no-operation and
 * the branch to its target; stop-machine runs its function with
 * interrupts off and refuses while another CPU is online.
 *
 * This program maps with short descriptors and an identity map, so the
 * fixmap is a double here: one small page of a second-level table over the
 * fixmap's megabyte, and the conversion stubs get the identity map's offset
 * of 0 as the entry code would give them the kernel's.
 */
#include "harness.h"
#include "smp_stubs.h"
#include <asm/fixmap.h>
#include <asm/insn.h>
#include <asm/patch.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/jump_label.h>
#include <norva/mm.h>
#include <norva/stop_machine.h>

extern "C" {
int patch_site(void), jl_site(void), jl_target(void);
extern u32 __pgtable[];
extern u32 __pv_table_begin[], __pv_table_end[];
void set_cpu_online(unsigned int cpu, bool on);
}

asm(R"(
	.pushsection .text.patch_sites, "ax"
	.arm
	.align	2
	.global	patch_site, jl_site, jl_target
patch_site:
	mov	r0, #1
	bx	lr
jl_site:				@ a branch site: falls through while off
	mov	r0, r0
	mov	r0, #5
	bx	lr
jl_target:
	mov	r0, #7
	bx	lr
	.popsection
)");

static bool irqs_off(void)
{
	u32 cpsr;
	asm volatile("mrs %0, cpsr" : "=r"(cpsr));
	return cpsr & 0x80;
}

/* The identity map's offset (0) in every conversion stub: mvn hi, #0 becomes mov hi, #0, add immediates 0. */
static void fix_pv_stubs(void)
{
	static bool done;
	if (done)
		return;
	done = true;
	for (u32 *e = __pv_table_begin; e < __pv_table_end; e++) {
		u32 *insn = (u32 *)*e;
		if (((*insn >> 21) & 0xf) == 0xf) /* mvn */
			arch_write_insn(insn, (*insn & ~(0xfu << 21) & ~0xfffu) | (0xdu << 21));
		else
			arch_write_insn(insn, *insn & ~0xffu);
	}
}

/* ---- What the patching code meets around it, as this program has it ---- */

static int warnings;
extern "C" void warn_slowpath_null(const char *file, const int line)
{
	warnings++;
}

/* The kernel's normal memory: write-back write-allocate, shareable, young, dirty. */
pgprot_t pgprot_kernel = __pgprot(L_PTE_PRESENT | L_PTE_YOUNG | L_PTE_SHARED | L_PTE_DIRTY | L_PTE_MT_WRITEALLOC);

struct cpumask __cpu_online_mask;

extern "C" int __bitmap_weight(const unsigned long *bitmap, unsigned int nbits)
{
	int n = 0;
	for (unsigned int i = 0; i < nbits; i++)
		n += (bitmap[i / 32] >> (i % 32)) & 1;
	return n;
}

static u32 fixmap_l2[256] __attribute__((aligned(1024)));

struct fixmap_call {
	unsigned idx;
	u64 phys, prot;
	bool irqs_off;
} fix_calls[8];
static int nr_fix_calls;

extern "C" void __set_fixmap(enum fixed_addresses idx, phys_addr_t phys, pgprot_t prot)
{
	unsigned long va = __fix_to_virt(idx);
	u32 *l1 = &__pgtable[va >> 20];

	if (nr_fix_calls < 8)
		fix_calls[nr_fix_calls] = {(unsigned)idx, phys, pgprot_val(prot), irqs_off()};
	nr_fix_calls++;
	if (*l1 != ((u32)fixmap_l2 | 1)) {
		*l1 = (u32)fixmap_l2 | 1; /* a second-level table, domain 0 */
		asm volatile("dsb\n\tmcr p15, 0, %0, c8, c7, 0\n\tdsb\n\tisb" ::"r"(0) : "memory");
	}
	/* A small page of normal write-back memory, shareable, read/write, execute-never. */
	fixmap_l2[(va >> 12) & 0xff] = pgprot_val(prot) ? ((u32)phys & ~0xfffu) | 0x457 : 0;
	asm volatile("dsb\n\tmcr p15, 0, %0, c8, c7, 1\n\tdsb\n\tisb" ::"r"(va & ~0xfffu) : "memory");
}

/* A module page: text outside the image, found through its vmalloc mapping. */
static u32 module_page[1024] __attribute__((aligned(4096)));
static const void *vmalloc_asked;

unsigned long __pv_phys_pfn_offset = 0x40000;
struct page *mem_map = (struct page *)0x10000000; /* only ever offset, never read */

extern "C" int core_kernel_text(unsigned long addr)
{
	return addr < (unsigned long)module_page || addr >= (unsigned long)module_page + sizeof(module_page);
}

extern "C" struct page *vmalloc_to_page(const void *addr)
{
	vmalloc_asked = addr;
	return pfn_to_page((unsigned long)addr >> PAGE_SHIFT); /* identity: the frame of the address */
}

static void reset(void)
{
	fix_pv_stubs();
	nr_fix_calls = 0;
	vmalloc_asked = nullptr;
}

/* The alias was mapped over the page of want, execute-never, with interrupts off, then cleared. */
static void check_alias_use(const void *want)
{
	CHECK_EQ(nr_fix_calls, 2);
	CHECK_EQ(fix_calls[0].idx, FIX_TEXT_POKE0);
	CHECK_EQ(fix_calls[0].phys, (unsigned long)want & ~0xfffUL);
	CHECK(fix_calls[0].prot & L_PTE_XN);
	CHECK(fix_calls[0].irqs_off);
	CHECK_EQ(fix_calls[1].idx, FIX_TEXT_POKE0);
	CHECK_EQ(fix_calls[1].prot, 0);
	CHECK_EQ(fixmap_l2[(__fix_to_virt(FIX_TEXT_POKE0) >> 12) & 0xff], 0);
}

ARCH_TEST(text_poke_slot_is_129_pages_below_the_fixmap_top)
{
	CHECK_EQ(__fix_to_virt(FIX_TEXT_POKE0), FIXADDR_TOP - 129 * PAGE_SIZE);
}

ARCH_TEST(patch_text_rewrites_image_text)
{
	reset();
	bool before = irqs_off();
	CHECK_EQ(patch_site(), 1);
	patch_text((void *)patch_site, 0xe3a00002); /* mov r0, #2 */
	CHECK_EQ(patch_site(), 2);
	CHECK_EQ(*(u32 *)patch_site, 0xe3a00002);
	check_alias_use((const void *)patch_site);
	CHECK_EQ(vmalloc_asked, nullptr);
	CHECK_EQ(irqs_off(), before);
	patch_text((void *)patch_site, 0xe3a00001);
	CHECK_EQ(patch_site(), 1);
}

ARCH_TEST(patch_text_in_module_text_maps_the_module_page)
{
	reset();
	arch_write_insn(&module_page[513], 0xe3a00003); /* mov r0, #3 */
	arch_write_insn(&module_page[514], 0xe12fff1e); /* bx lr */
	int (*fn)(void) = (int (*)(void))&module_page[513];
	CHECK_EQ(fn(), 3);
	patch_text(&module_page[513], 0xe3a00004);
	CHECK_EQ(fn(), 4);
	CHECK_EQ(vmalloc_asked, &module_page[513]);
	check_alias_use(&module_page[513]);
}

ARCH_TEST(jump_label_hooks_switch_the_site)
{
	struct jump_entry entry = {(u32)jl_site, (u32)jl_target, 0};

	reset();
	CHECK_EQ(jl_site(), 5);
	arch_jump_label_transform(&entry, JUMP_LABEL_JMP);
	CHECK_EQ(*(u32 *)jl_site, __arm_gen_branch((u32)jl_site, (u32)jl_target, false, false));
	CHECK_EQ(jl_site(), 7);
	check_alias_use((const void *)jl_site);
	arch_jump_label_transform(&entry, JUMP_LABEL_NOP);
	CHECK_EQ(*(u32 *)jl_site, 0xe1a00000);
	CHECK_EQ(jl_site(), 5);

	/* The static form writes directly, without the alias. */
	nr_fix_calls = 0;
	arch_jump_label_transform_static(&entry, JUMP_LABEL_JMP);
	CHECK_EQ(jl_site(), 7);
	arch_jump_label_transform_static(&entry, JUMP_LABEL_NOP);
	CHECK_EQ(jl_site(), 5);
	CHECK_EQ(nr_fix_calls, 0);
}

