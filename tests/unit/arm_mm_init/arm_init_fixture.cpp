// Kernel-side stand-ins for the memory set-up's neighbours: the image's
// section bounds over a host buffer, the page-table and device-tree
// reservations (each logs its name and reserves a recognisable range), and
// machine descriptors built on request.
#include <norva/memblock.h>
#include <norva/string.h>
#include <asm/mach/arch.h>

extern "C" {
/* The fake image: section bounds (asm/sections.h) at fixed offsets into it. */
__aligned(4096) char fixture_image[0x40000];
void *high_memory;
char fixture_events[256];

void arm_mm_memblock_reserve(void);
void early_init_fdt_reserve_self(void);
void early_init_fdt_scan_reserved_mem(void);
const struct machine_desc *fixture_machine(u64 dma_zone_size, void (*reserve)(void));
}

__asm__(".globl norva_text\n.set norva_text, fixture_image\n"
	".globl norva_stext\n.set norva_stext, fixture_image + 0x100\n"
	".globl norva_etext\n.set norva_etext, fixture_image + 0x1234f\n"
	".globl norva_init_begin\n.set norva_init_begin, fixture_image + 0x20000\n"
	".globl norva_init_end\n.set norva_init_end, fixture_image + 0x28000\n"
	".globl norva_sdata\n.set norva_sdata, fixture_image + 0x28000\n"
	".globl norva_edata\n.set norva_edata, fixture_image + 0x30001\n"
	".globl norva_bss_start\n.set norva_bss_start, fixture_image + 0x30400\n"
	".globl norva_bss_stop\n.set norva_bss_stop, fixture_image + 0x32000\n"
	".globl norva_end\n.set norva_end, fixture_image + 0x32000\n");

static void fixture_event(const char *name)
{
	strcat(fixture_events, name);
	strcat(fixture_events, " ");
}

/* Physical addresses the stand-ins reserve (RAM at 0x40000000). */
#define FIXTURE_PGD 0x40203000ULL
#define FIXTURE_FDT 0x48000000ULL
#define FIXTURE_FDT_RSV 0x4f000000ULL

void arm_mm_memblock_reserve(void)
{
	fixture_event("pgd");
	memblock_reserve(FIXTURE_PGD, 0x5000);
}

void early_init_fdt_reserve_self(void)
{
	fixture_event("fdt");
	memblock_reserve(FIXTURE_FDT, 0x2000);
}

void early_init_fdt_scan_reserved_mem(void)
{
	fixture_event("fdt-reserved");
	memblock_reserve(FIXTURE_FDT_RSV, 0x100000);
}

static struct machine_desc fixture_desc;

const struct machine_desc *fixture_machine(u64 dma_zone_size, void (*reserve)(void))
{
	memset(&fixture_desc, 0, sizeof(fixture_desc));
	fixture_desc.name = "fixture";
	fixture_desc.dma_zone_size = dma_zone_size;
	fixture_desc.reserve = reserve;
	return &fixture_desc;
}
