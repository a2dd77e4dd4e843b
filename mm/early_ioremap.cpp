// SPDX-License-Identifier: GPL-2.0
/*
 * Early I/O remapping: seven windows of up to 32 pages built from the
 * fixed-map slots FIX_BTMAP_END..FIX_BTMAP_BEGIN. Window i starts at index
 * FIX_BTMAP_BEGIN - 32 i and runs downwards through the indices, which is
 * upwards in address, so each window is virtually contiguous. All of it runs
 * on the boot CPU during start-up, so no locking is needed.
 */
#include <norva/bug.h>
#include <norva/early_ioremap.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <asm/fixmap.h>
#include <asm/page.h>
#include <asm/pgtable.h>

/* Device memory: 0x713 in the low word and 0xC00000 in the high word. */
static_assert(FIXMAP_PAGE_IO == 0x00C0000000000713ULL);

static int early_ioremap_debug __initdata;
static int after_paging_init __initdata;

static void __iomem *prev_map[FIX_BTMAPS_SLOTS] __initdata;
static unsigned long prev_size[FIX_BTMAPS_SLOTS] __initdata;
static unsigned long slot_virt[FIX_BTMAPS_SLOTS] __initdata;

/* "early_ioremap_debug" takes no value: its presence turns the traces on. */
static int __init early_ioremap_debug_setup(char *str)
{
	early_ioremap_debug = 1;
	return 0;
}
early_param("early_ioremap_debug", early_ioremap_debug_setup);

extern "C" {

/* This architecture keeps the requested protection for normal memory. */
static pgprot_t __init early_memremap_pgprot_adjust(phys_addr_t phys_addr, unsigned long size,
						    pgprot_t prot)
{
	return prot;
}

void __init early_ioremap_shutdown(void)
{
}

void __init early_ioremap_setup(void)
{
	for (int i = 0; i < FIX_BTMAPS_SLOTS; i++)
		if (WARN_ON_ONCE(prev_map[i]))
			break;

	for (int i = 0; i < FIX_BTMAPS_SLOTS; i++)
		slot_virt[i] = __fix_to_virt(FIX_BTMAP_BEGIN - NR_FIX_BTMAPS * i);
}

/* The architecture's early initialisation of the windows. */
void __init early_ioremap_init(void)
{
	early_ioremap_setup();
}

void __init early_ioremap_reset(void)
{
	early_ioremap_shutdown();
	after_paging_init = 1;
}

static void __iomem *__init __early_ioremap(phys_addr_t phys_addr, unsigned long size, pgprot_t prot)
{
	int slot = -1;

	for (int i = 0; i < FIX_BTMAPS_SLOTS; i++) {
		if (!prev_map[i]) {
			slot = i;
			break;
		}
	}
	if (WARN(slot < 0, "%s(%08llx, %08lx) not found slot\n", __func__,
		 (unsigned long long)phys_addr, size))
		return NULL;

	/* A zero size or a range whose last byte wraps is refused. */
	phys_addr_t last_addr = phys_addr + size - 1;
	if (WARN_ON(!size || last_addr < phys_addr))
		return NULL;

	prev_size[slot] = size;
	unsigned long offset = (unsigned long)(phys_addr & ~PAGE_MASK);
	phys_addr &= ~(phys_addr_t)~PAGE_MASK;
	size = (unsigned long)(PAGE_ALIGN(last_addr + 1) - phys_addr);
	unsigned int nrpages = size >> PAGE_SHIFT;
	if (WARN_ON(nrpages > NR_FIX_BTMAPS))
		return NULL;

	unsigned int idx = FIX_BTMAP_BEGIN - NR_FIX_BTMAPS * slot;
	while (nrpages > 0) {
		BUG_ON(after_paging_init);
		__set_fixmap((enum fixed_addresses)idx, phys_addr, prot);
		phys_addr += PAGE_SIZE;
		--idx;
		--nrpages;
	}
	WARN(early_ioremap_debug, "%s(%08llx, %08lx) [%d] => %08lx + %08lx\n", __func__,
	     (unsigned long long)phys_addr, size, slot, offset, slot_virt[slot]);

	prev_map[slot] = (void __iomem *)(offset + slot_virt[slot]);
	return prev_map[slot];
}

void __init early_iounmap(void __iomem *addr, unsigned long size)
{
	int slot = -1;

	for (int i = 0; i < FIX_BTMAPS_SLOTS; i++) {
		if (prev_map[i] == addr) {
			slot = i;
			break;
		}
	}
	if (WARN(slot < 0, "early_iounmap(%p, %08lx) not found slot\n", addr, size))
		return;
	if (WARN(prev_size[slot] != size, "early_iounmap(%p, %08lx) [%d] size not consistent %08lx\n",
		 addr, size, slot, prev_size[slot]))
		return;
	WARN(early_ioremap_debug, "early_iounmap(%p, %08lx) [%d]\n", addr, size, slot);

	unsigned long virt_addr = (unsigned long)addr;
	if (WARN_ON(virt_addr < fix_to_virt(FIX_BTMAP_BEGIN)))
		return;

	unsigned long offset = virt_addr & ~PAGE_MASK;
	unsigned int nrpages = PAGE_ALIGN(offset + size) >> PAGE_SHIFT;
	unsigned int idx = FIX_BTMAP_BEGIN - NR_FIX_BTMAPS * slot;
	while (nrpages > 0) {
		BUG_ON(after_paging_init);
		clear_fixmap((enum fixed_addresses)idx);
		--idx;
		--nrpages;
	}
	prev_map[slot] = NULL;
}

void __iomem *__init early_ioremap(phys_addr_t phys_addr, unsigned long size)
{
	return __early_ioremap(phys_addr, size, FIXMAP_PAGE_IO);
}

void *__init early_memremap(phys_addr_t phys_addr, unsigned long size)
{
	pgprot_t prot = early_memremap_pgprot_adjust(phys_addr, size, PAGE_KERNEL);

	return (void *)__early_ioremap(phys_addr, size, prot);
}

void *__init early_memremap_ro(phys_addr_t phys_addr, unsigned long size)
{
	pgprot_t prot = early_memremap_pgprot_adjust(phys_addr, size,
						     _MOD_PROT(PAGE_KERNEL, L_PTE_RDONLY));

	return (void *)__early_ioremap(phys_addr, size, prot);
}

void __init early_memunmap(void *addr, unsigned long size)
{
	early_iounmap((void __iomem *)addr, size);
}

#define MAX_MAP_CHUNK (NR_FIX_BTMAPS << PAGE_SHIFT)

/*
 * Copies through one window at a time. When no window can be taken (all
 * seven held by callers), the copy stops with -ENOMEM instead of reading
 * through a NULL window.
 */
int __init copy_from_early_mem(void *dest, phys_addr_t src, unsigned long size)
{
	while (size) {
		unsigned long slop = (unsigned long)(src & ~PAGE_MASK);
		unsigned long clen = size;
		if (clen > MAX_MAP_CHUNK - slop)
			clen = MAX_MAP_CHUNK - slop;
		char *p = (char *)early_memremap(src & PAGE_MASK, clen + slop);
		if (!p)
			return -ENOMEM;
		memcpy(dest, p + slop, clen);
		early_memunmap(p, clen + slop);
		dest = (char *)dest + clen;
		src += clen;
		size -= clen;
	}
	return 0;
}

/* Late check: windows taken during start-up and never released. */
static int __init check_early_ioremap_leak(void)
{
	int count = 0;

	for (int i = 0; i < FIX_BTMAPS_SLOTS; i++)
		if (prev_map[i])
			count++;
	if (WARN(count, "Debug warning: early ioremap leak of %d areas detected.\n"
			"please boot with early_ioremap_debug and report the dmesg.\n", count))
		return 1;
	return 0;
}
late_initcall(check_early_ioremap_leak);

} /* extern "C" */
