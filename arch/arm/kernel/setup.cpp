// SPDX-License-Identifier: GPL-2.0
/*
 * The architecture's part of start-up: identify the boot processor and
 * publish what user space learns about it, choose the machine, register
 * memory and build the page tables, unflatten the device tree, and the
 * per-CPU set-up every CPU runs.
 */
#include <norva/bug.h>
#include <norva/console.h>
#include <norva/cpumask.h>
#include <norva/crash_core.h>
#include <norva/early_ioremap.h>
#include <norva/init.h>
#include <norva/ioport.h>
#include <norva/gfp.h>
#include <norva/kasprintf.h>
#include <norva/kernel.h>
#include <norva/memblock.h>
#include <norva/of.h>
#include <norva/of_fdt.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/psci.h>
#include <norva/reboot.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
#include <norva/string.h>
#include <norva/utsname.h>

#include <asm/cacheflush.h>
#include <asm/cp15.h>
#include <asm/cputype.h>
#include <asm/fixmap.h>
#include <asm/irq.h>
#include <asm/hwcap.h>
#include <asm/mach/arch.h>
#include <asm/memblock.h>
#include <asm/memory.h>
#include <asm/pgtable.h>
#include <asm/proc-fns.h>
#include <asm/procinfo.h>
#include <asm/prom.h>
#include <asm/setup.h>
#include <asm/sections.h>
#include <asm/smp.h>
#include <asm/smp_plat.h>
#include <asm/system_info.h>
#include <asm/system_misc.h>
#include <asm/thread_info.h>
#include <asm/tlbflush.h>
#include <asm/virt.h>

#include "atags.h"
#include "smp_tlb.h"
#include "cpu_features.h"



unsigned int system_rev;
unsigned int system_serial_low;
unsigned int system_serial_high;
const char *system_serial;

unsigned int elf_hwcap __ro_after_init;
unsigned int elf_hwcap2 __ro_after_init;
char elf_platform[8];
unsigned int cacheid __ro_after_init;
int __cpu_architecture __ro_after_init = CPU_ARCH_UNKNOWN;
const char *cpu_name;
const char *machine_name;
const struct machine_desc *machine_desc __initdata;
struct mpidr_hash mpidr_hash;

/* The matched record's processor and TLB tables, copied once at boot. */
struct processor processor __ro_after_init;
struct cpu_tlb_fns cpu_tlb __ro_after_init;

static char cmd_line[COMMAND_LINE_SIZE];

/* The words each exception mode saves before switching to supervisor mode. */
struct pt_regs;

struct stack {
	u32 irq[3];
	u32 abt[3];
	u32 und[3];
	u32 fiq[3];
} __aligned(64);

static struct stack stacks[NR_CPUS];

extern "C" void early_print(const char *str, ...)
{
	char buf[256];
	va_list ap;

	va_start(ap, str);
	vsnprintf(buf, sizeof(buf), str, ap);
	va_end(ap);
	printk("%s", buf);
}

extern "C" int cpu_architecture(void)
{
	BUG_ON(__cpu_architecture == CPU_ARCH_UNKNOWN);
	return __cpu_architecture;
}

static inline u32 read_ccsidr_icache(void)
{
	u32 ccsidr;

	/* Select the level-1 instruction cache, then read its geometry. */
	asm volatile("mcr p15, 2, %1, c0, c0, 0\n\tisb\n\tmrc p15, 1, %0, c0, c0, 0"
		     : "=r"(ccsidr)
		     : "r"(1));
	return ccsidr;
}

/* The logical number of the CPU running this code. */
static inline u32 smp_processor_id_raw(void)
{
	return current_thread_info()->cpu;
}

extern "C" void __init smp_setup_processor_id(void)
{
	u32 mpidr = is_smp() ? read_cpuid_mpidr() & MPIDR_HWID_BITMASK : 0;

	arm_logical_map_init(__cpu_logical_map, nr_cpu_ids, mpidr);

	/* Early per-CPU accesses go to the static copy until cpu_init. */
	asm volatile("mcr p15, 0, %0, c13, c0, 4" : : "r"(0) : "memory");

	pr_info("Booting Norva on physical CPU 0x%x\n", mpidr);
}

extern "C" struct proc_info_list *lookup_processor(u32 midr)
{
	struct proc_info_list *list = lookup_processor_type(midr);

	if (!list) {
		pr_err("CPU%u: configuration botched (ID %08x), CPU halted\n",
		       smp_processor_id_raw(), midr);
		while (1)
			;
	}
	return list;
}

extern "C" void cpu_init(void)
{
	unsigned int cpu = smp_processor_id_raw();
	struct stack *stk = &stacks[cpu];

	if (cpu >= NR_CPUS) {
		pr_crit("CPU%u: bad primary CPU number\n", cpu);
		BUG();
	}

	/* The per-CPU offset of this CPU (0, the static copy, until the areas exist). */
	set_my_cpu_offset(per_cpu_offset(cpu));

	cpu_proc_init();

	/* Each exception mode's stack points at its save area; back to SVC, IRQ/FIQ off. */
	asm volatile("msr cpsr_c, %1\n\t"
		     "add r14, %0, %2\n\t"
		     "mov sp, r14\n\t"
		     "msr cpsr_c, %3\n\t"
		     "add r14, %0, %4\n\t"
		     "mov sp, r14\n\t"
		     "msr cpsr_c, %5\n\t"
		     "add r14, %0, %6\n\t"
		     "mov sp, r14\n\t"
		     "msr cpsr_c, %7\n\t"
		     "add r14, %0, %8\n\t"
		     "mov sp, r14\n\t"
		     "msr cpsr_c, %9"
		     :
		     : "r"(stk), "I"(PSR_F_BIT | PSR_I_BIT | IRQ_MODE),
		       "I"(offsetof(struct stack, irq[0])), "I"(PSR_F_BIT | PSR_I_BIT | ABT_MODE),
		       "I"(offsetof(struct stack, abt[0])), "I"(PSR_F_BIT | PSR_I_BIT | UND_MODE),
		       "I"(offsetof(struct stack, und[0])), "I"(PSR_F_BIT | PSR_I_BIT | FIQ_MODE),
		       "I"(offsetof(struct stack, fiq[0])), "I"(PSR_F_BIT | PSR_I_BIT | SVC_MODE)
		     : "r14");
}

/* Rewrites the start of the EABI division routines to the hardware divide. */
extern "C" char __udivsi3[], __divsi3[];

static void __init patch_aeabi_idiv(void)
{
	static const u32 udiv_bx[2] = {0xe730f110, 0xe12fff1e}; /* udiv r0, r0, r1; bx lr */
	static const u32 sdiv_bx[2] = {0xe710f110, 0xe12fff1e}; /* sdiv r0, r0, r1; bx lr */

	pr_info("CPU: div instructions available: patching division code\n");
	memcpy(__udivsi3, udiv_bx, sizeof(udiv_bx));
	memcpy(__divsi3, sdiv_bx, sizeof(sdiv_bx));
	flush_icache_range((unsigned long)__udivsi3, (unsigned long)__udivsi3 + 8);
	flush_icache_range((unsigned long)__divsi3, (unsigned long)__divsi3 + 8);
}

static void __init setup_processor(void)
{
	unsigned int midr = read_cpuid_id();
	struct proc_info_list *list = lookup_processor(midr);
	struct arm_id_regs regs;

	cpu_name = list->cpu_name;
	__cpu_architecture = arm_architecture_from_id(midr, read_cpuid_ext(CPUID_EXT_MMFR0));

	processor = *list->proc;
	cpu_tlb = *list->tlb;

	pr_info("CPU: %s [%08x] revision %d (ARMv%s), cr=%08lx\n", cpu_name, midr, midr & 15,
		proc_arch[cpu_architecture()], get_cr());

	snprintf(init_utsname()->machine, __NEW_UTS_LEN + 1, "%s%c", list->arch_name, 'l');
	snprintf(elf_platform, sizeof(elf_platform), "%s%c", list->elf_name, 'l');
	elf_hwcap = list->elf_hwcap;

	regs.midr = midr;
	regs.id_mmfr0 = read_cpuid_ext(CPUID_EXT_MMFR0);
	regs.id_isar0 = read_cpuid_ext(CPUID_EXT_ISAR0);
	regs.id_isar3 = read_cpuid_ext(CPUID_EXT_ISAR3);
	regs.id_isar4 = read_cpuid_ext(CPUID_EXT_ISAR4);
	regs.id_isar5 = read_cpuid_ext(CPUID_EXT_ISAR5);
	regs.ctr = read_cpuid_cachetype();
	regs.icache_ccsidr = read_ccsidr_icache();
	arm_hwcaps_from_id(&regs, &elf_hwcap, &elf_hwcap2);

	if (elf_hwcap & HWCAP_IDIVA)
		patch_aeabi_idiv();

	init_default_cache_policy(list->__cpu_mm_mmu_flags);
	erratum_a15_798181_init();

	cacheid = arm_cacheid_from_id(regs.ctr, regs.icache_ccsidr);
	pr_info("CPU: %s data cache, %s instruction cache\n", arm_cache_data_str(cacheid),
		arm_cache_insn_str(cacheid));

	cpu_init();
}

extern "C" void __init arm_dt_init_cpu_maps(void)
{
	arm_dt_build_cpu_map(is_smp() ? read_cpuid_mpidr() : 0);
}

extern "C" void hyp_mode_check(void)
{
	/* Secondary CPUs wrote the word with their caches off. */
	__cpuc_flush_dcache_area(&__boot_cpu_mode, sizeof(__boot_cpu_mode));

	if (is_hyp_mode_available()) {
		pr_info("CPU: All CPU(s) started in HYP mode.\n");
		pr_info("CPU: Virtualization extensions available.\n");
	} else if (is_hyp_mode_mismatched()) {
		pr_warn("CPU: WARNING: CPU(s) started in wrong/inconsistent modes (primary CPU mode 0x%x)\n",
			__boot_cpu_mode & MODE_MASK);
		pr_warn("CPU: This may indicate a broken bootloader or firmware.\n");
	} else {
		pr_info("CPU: All CPU(s) started in SVC mode.\n");
	}
}

static struct resource mem_res[] = {
	{.start = 0, .end = 0, .name = "Video RAM", .flags = IORESOURCE_MEM},
	{.start = 0, .end = 0, .name = "Kernel code", .flags = IORESOURCE_SYSTEM_RAM},
	{.start = 0, .end = 0, .name = "Kernel data", .flags = IORESOURCE_SYSTEM_RAM},
};

#define video_ram mem_res[0]
#define kernel_code mem_res[1]
#define kernel_data mem_res[2]

static struct resource io_res[] = {
	{.start = 0x3bc, .end = 0x3be, .name = "reserved", .flags = IORESOURCE_IO | IORESOURCE_BUSY},
	{.start = 0x378, .end = 0x37f, .name = "reserved", .flags = IORESOURCE_IO | IORESOURCE_BUSY},
	{.start = 0x278, .end = 0x27f, .name = "reserved", .flags = IORESOURCE_IO | IORESOURCE_BUSY},
};

static void __init request_standard_resources(const struct machine_desc *mdesc)
{
	kernel_code.start = __pa(_text);
	kernel_code.end = __pa(__init_begin) - 1;
	kernel_data.start = __pa(_sdata);
	kernel_data.end = __pa(_end) - 1;

	struct memblock_region *region;

	for_each_memblock(memory, region) {
		/* The bank's whole pages. */
		phys_addr_t start = (region->base + 4095) & ~(phys_addr_t)4095;
		phys_addr_t end = ((region->base + region->size) & ~(phys_addr_t)4095) - 1;
		struct resource *res;

		if (end < start)
			continue;
		res = (struct resource *)memblock_virt_alloc_try_nid(sizeof(*res), 0, 0, 0, NUMA_NO_NODE);
		res->name = "System RAM";
		res->start = start;
		res->end = end;
		res->flags = IORESOURCE_SYSTEM_RAM | IORESOURCE_BUSY;

		if (request_resource(&iomem_resource, res))
			continue;
		if (kernel_code.start >= res->start && kernel_code.end <= res->end &&
		    request_resource(res, &kernel_code))
			pr_warn("Kernel code resource overlaps\n");
		if (kernel_data.start >= res->start && kernel_data.end <= res->end &&
		    request_resource(res, &kernel_data))
			pr_warn("Kernel data resource overlaps\n");
	}

	if (mdesc->video_start) {
		video_ram.start = mdesc->video_start;
		video_ram.end = mdesc->video_end;
		if (request_resource(&iomem_resource, &video_ram))
			pr_warn("Video RAM resource overlaps\n");
	}

	const bool lp[3] = {mdesc->reserve_lp0 != 0, mdesc->reserve_lp1 != 0, mdesc->reserve_lp2 != 0};
	for (int i = 0; i < 3; i++)
		if (lp[i] && request_resource(&ioport_resource, &io_res[i]))
			pr_warn("Port range %s overlaps\n", io_res[i].name);
}

struct resource crashk_res = {
	.start = 0, .end = 0, .name = "Crash kernel", .flags = IORESOURCE_MEM | IORESOURCE_BUSY,
	.desc = IORES_DESC_CRASH_KERNEL,
};

static void __init reserve_crashkernel(void)
{
	unsigned long long crash_size, crash_base;
	unsigned long long total_mem;
	unsigned long long lowmem_max = __pa((char *)high_memory - 1) + 1;
	int ret;

	total_mem = (unsigned long long)(max_low_pfn - min_low_pfn) << 12;
	ret = parse_crashkernel(boot_command_line, total_mem, &crash_size, &crash_base);
	if (ret != 0 || crash_size == 0)
		return;

	/* The identity map reaches the first 4 GiB (no machine here has a boot alias). */
	if (lowmem_max > 0xffffffffULL)
		lowmem_max = 0xffffffffULL;

	if (crash_base <= 0) {
		unsigned long long crash_max = lowmem_max;

		crash_base = memblock_find_in_range(128ULL << 20, crash_max, crash_size, 128ULL << 20);
		if (!crash_base) {
			pr_err("crashkernel reservation failed - No suitable area found.\n");
			return;
		}
	} else {
		unsigned long long start;

		start = memblock_find_in_range(crash_base, crash_base + crash_size, crash_size,
					       2ULL << 20);
		if (start != crash_base) {
			pr_err("crashkernel reservation failed - memory is in use.\n");
			return;
		}
	}

	ret = memblock_reserve(crash_base, crash_size);
	if (ret < 0) {
		pr_warn("crashkernel reservation failed - memory is in use (0x%lx)\n",
			(unsigned long)crash_base);
		return;
	}

	pr_info("Reserving %ldMB of memory at %ldMB for crashkernel (System RAM: %ldMB)\n",
		(unsigned long)(crash_size >> 20), (unsigned long)(crash_base >> 20),
		(unsigned long)(total_mem >> 20));

	crashk_res.start = crash_base;
	crashk_res.end = crash_base + crash_size - 1;
	if (insert_resource(&iomem_resource, &crashk_res))
		pr_warn("Crash kernel resource overlaps\n");
}

extern "C" void __init setup_arch(char **cmdline_p)
{
	const struct machine_desc *mdesc;

	setup_processor();

	mdesc = setup_machine_fdt(__atags_pointer);
	if (!mdesc)
		mdesc = setup_machine_tags(__atags_pointer, __machine_arch_type);
	if (!mdesc) {
		early_print("\nError: invalid dtb and unrecognized/unsupported machine ID\n");
		early_print("  r1=0x%08x, r2=0x%08x\n", __machine_arch_type, __atags_pointer);
		if (__atags_pointer)
			early_print("  r2[]=%*ph\n", 16, phys_to_virt(__atags_pointer));
		dump_machine_table();
	}

	machine_desc = mdesc;
	machine_name = mdesc->name;
	dump_stack_set_arch_desc("%s", mdesc->name);
	if (mdesc->reboot_mode != REBOOT_HARD)
		reboot_mode = mdesc->reboot_mode;

	/* Copy the command line for the full parse, at most 1,023 characters. */
	strscpy(cmd_line, boot_command_line, COMMAND_LINE_SIZE);
	*cmdline_p = cmd_line;

	early_fixmap_init();
	early_ioremap_init();
	parse_early_param();

	early_mm_init(mdesc);
	setup_dma_zone(mdesc);

	adjust_lowmem_bounds();
	arm_memblock_init(mdesc);
	adjust_lowmem_bounds();
	early_ioremap_reset();

	paging_init(mdesc);
	request_standard_resources(mdesc);

	if (mdesc->restart)
		arm_pm_restart = mdesc->restart;

	unflatten_device_tree();
	arm_dt_init_cpu_maps();
	psci_dt_init();

	if (is_smp()) {
		/* The descriptor's own choice, else PSCI, else the descriptor's table. */
		if (!mdesc->smp_init || !mdesc->smp_init()) {
			if (psci_smp_available())
				smp_set_ops(&psci_smp_ops);
			else if (mdesc->smp)
				smp_set_ops(mdesc->smp);
		}
		smp_init_cpus();
		arm_mpidr_hash_compute(&mpidr_hash, __cpu_logical_map, nr_cpu_ids);
		/* Resuming CPUs read the hash with their caches off. */
		__cpuc_flush_dcache_area(&mpidr_hash, sizeof(mpidr_hash));
	} else {
		hyp_mode_check();
	}

	reserve_crashkernel();

	handle_arch_irq = mdesc->handle_irq;
	conswitchp = &dummy_con;

	if (mdesc->init_early)
		mdesc->init_early();
}

static int __init customize_machine(void)
{
	if (machine_desc->init_machine)
		machine_desc->init_machine();
	return 0;
}
arch_initcall(customize_machine);

static int __init init_machine_late(void)
{
	struct device_node *root;
	int ret;

	if (machine_desc->init_late)
		machine_desc->init_late();

	root = of_find_node_by_path("/");
	if (root) {
		ret = of_property_read_string(root, "serial-number", &system_serial);
		if (ret)
			system_serial = NULL;
	}
	if (!system_serial)
		system_serial = kasprintf(GFP_KERNEL, "%08x%08x", system_serial_high,
					  system_serial_low);
	return 0;
}
late_initcall(init_machine_late);

extern "C" __noreturn void dump_machine_table(void)
{
	const struct machine_desc *p;

	early_print("Available machine support:\n\nID (hex)\tNAME\n");
	for_each_machine_desc(p)
		early_print("%08x\t%s\n", p->nr, p->name);

	early_print("\nPlease check your kernel config and/or bootloader.\n");

	while (true)
		;
}
