// Kernel side of the section tests: an image laid out on 2 MiB boundaries
// at link-time addresses, the kernel directory with one second-level table
// for the top gigabyte, and a recording TLB.
#include <norva/kernel.h>
#include <norva/string.h>
#include <asm/cp15.h>
#include <asm/pgtable.h>
#include <asm/system_info.h>
#include <asm/tlbflush.h>

#include "../../../arch/arm/mm/init_sections.h"

/* text 0xC0200000, rodata from 0xC0500000 (inside the section at 0xC0400000),
 * init 0xC0800000..0xC0A00000, data 0xC0A00000. */
__asm__(".globl norva_stext\n.set norva_stext, 0xC0200000\n"
	".globl __start_rodata\n.set __start_rodata, 0xC0500000\n"
	".globl norva_init_begin\n.set norva_init_begin, 0xC0800000\n"
	".globl norva_init_end\n.set norva_init_end, 0xC0A00000\n"
	".globl norva_sdata\n.set norva_sdata, 0xC0A00000\n");

extern "C" {
u64 __pv_offset;
unsigned long __pv_phys_pfn_offset;
pgd_t swapper_pg_dir[PTRS_PER_PGD];
unsigned long host_cr;
int keep_initrd;
unsigned long initrd_start, initrd_end;
__aligned(4096) pmd_t tx_pmd[PTRS_PER_PMD];
int tx_arch = CPU_ARCH_ARMv7;
int tx_flushes;
unsigned long tx_flush_start, tx_flush_end;

static void record_flush(unsigned long start, unsigned long end)
{
	if (!tx_flushes++)
		tx_flush_start = start;
	tx_flush_end = end;
}

struct cpu_tlb_fns cpu_tlb = {NULL, record_flush, 0};

int cpu_architecture(void)
{
	return tx_arch;
}

/* Every section of the top gigabyte mapped as a writable, executable block. */
void tx_reset(void)
{
	swapper_pg_dir[3] = (pmdval_t)(unsigned long)tx_pmd | PMD_TYPE_TABLE;
	for (int i = 0; i < PTRS_PER_PMD; i++)
		tx_pmd[i] = ((pmdval_t)i << 21) | PMD_TYPE_SECT | PMD_SECT_AF;
	host_cr = CR_XP;
	tx_flushes = 0;
}

unsigned long long tx_entry(unsigned long addr)
{
	return *pmd_off_k(addr);
}

/* The records, tested both as the image fills them and as written here. */
void tx_apply(int table, int set)
{
	section_perms_init();
	if (table == 0)
		set_section_perms(nx_perms, ARRAY_SIZE(nx_perms), set);
	else
		set_section_perms(ro_perms, ARRAY_SIZE(ro_perms), set);
}

void tx_apply_one(const char *name, unsigned long start, unsigned long end)
{
	struct section_perm p = {name, start, end, ~PMD_SECT_XN, PMD_SECT_XN, 0};

	set_section_perms(&p, 1, true);
}

unsigned long tx_bound(int table, int i, int end)
{
	struct section_perm *p = table == 0 ? &nx_perms[i] : &ro_perms[i];

	return end ? p->end : p->start;
}
}
