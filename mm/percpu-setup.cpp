// SPDX-License-Identifier: GPL-2.0
/*
 * The per-CPU allocator's start-up: plans how the units of every possible
 * CPU are grouped and sized (pcpu_build_alloc_info), places them in boot
 * memory inside the linear map (pcpu_embed_first_chunk) and turns the plan
 * into the first chunk, the static per-CPU section copied for every CPU,
 * the reserved part for modules and the first dynamic part
 * (pcpu_setup_first_chunk). setup_per_cpu_areas runs all three.
 */
#define pr_fmt(fmt) "percpu: " fmt

#include <norva/bitmap.h>
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/log2.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/string.h>

#include <asm/memblock.h>
#include <asm/memory.h>
#include <asm/page.h>
#include <asm/pgtable.h>

#include "percpu-internal.h"

#define LOCAL_DISTANCE 10

extern "C" {

const char *const pcpu_fc_names[PCPU_FC_NR] = { "auto", "embed", "page" };
enum pcpu_fc pcpu_chosen_fc __initdata = PCPU_FC_AUTO;

struct pcpu_alloc_info *__init pcpu_alloc_alloc_info(int nr_groups, int nr_units)
{
	struct pcpu_alloc_info *ai;
	size_t base_size, ai_size;
	char *ptr;

	base_size = ALIGN(sizeof(*ai) + nr_groups * sizeof(ai->groups[0]),
			  __alignof__(ai->groups[0].cpu_map[0]));
	ai_size = base_size + nr_units * sizeof(ai->groups[0].cpu_map[0]);

	ptr = (char *)memblock_virt_alloc_try_nid_nopanic(PCPU_PFN_ALIGN(ai_size), PAGE_SIZE, 0,
							  MEMBLOCK_ALLOC_ACCESSIBLE, NUMA_NO_NODE);
	if (!ptr)
		return NULL;
	ai = (struct pcpu_alloc_info *)ptr;
	ptr += base_size;

	ai->groups[0].cpu_map = (unsigned int *)ptr;
	for (int unit = 0; unit < nr_units; unit++)
		ai->groups[0].cpu_map[unit] = NR_CPUS;

	ai->nr_groups = nr_groups;
	ai->__ai_size = PCPU_PFN_ALIGN(ai_size);
	return ai;
}

void __init pcpu_free_alloc_info(struct pcpu_alloc_info *ai)
{
	__memblock_free_early(__pa(ai), ai->__ai_size);
}

void pcpu_dump_alloc_info(const char *lvl, const struct pcpu_alloc_info *ai)
{
	int group_width = 1, cpu_width = 1, width;
	char empty_str[] = "--------";
	int alloc = 0, alloc_end = 0;
	int group, v;
	int upa, apl; /* units per alloc, allocs per line */

	v = ai->nr_groups;
	while (v /= 10)
		group_width++;

	v = num_possible_cpus();
	while (v /= 10)
		cpu_width++;
	empty_str[min_t(int, cpu_width, sizeof(empty_str) - 1)] = '\0';

	upa = ai->alloc_size / ai->unit_size;
	width = upa * (cpu_width + 1) + group_width + 3;
	apl = rounddown_pow_of_two(max(60 / width, 1));

	printk("%spcpu-alloc: s%zu r%zu d%zu u%zu alloc=%zu*%zu", lvl, ai->static_size,
	       ai->reserved_size, ai->dyn_size, ai->unit_size, ai->alloc_size / ai->atom_size,
	       ai->atom_size);

	for (group = 0; group < ai->nr_groups; group++) {
		const struct pcpu_group_info *gi = &ai->groups[group];
		int unit = 0, unit_end = 0;

		BUG_ON(gi->nr_units % upa);
		for (alloc_end += gi->nr_units / upa; alloc < alloc_end; alloc++) {
			if (!(alloc % apl)) {
				pr_cont("\n");
				printk("%spcpu-alloc: ", lvl);
			}
			pr_cont("[%0*d] ", group_width, group);

			for (unit_end += upa; unit < unit_end; unit++)
				if (gi->cpu_map[unit] != NR_CPUS)
					pr_cont("%0*d ", cpu_width, gi->cpu_map[unit]);
				else
					pr_cont("%s ", empty_str);
		}
	}
	pr_cont("\n");
}


} /* extern "C" */

extern "C" int __init pcpu_setup_first_chunk(const struct pcpu_alloc_info *ai, void *base_addr)
{
	size_t size_sum = ai->static_size + ai->reserved_size + ai->dyn_size;
	size_t static_size, dyn_size;
	struct pcpu_chunk *chunk;
	unsigned long *group_offsets;
	size_t *group_sizes;
	unsigned long *unit_off;
	unsigned int cpu;
	unsigned int *unit_map;
	int group, unit, i;
	int map_size;
	unsigned long tmp_addr;

#define PCPU_SETUP_BUG_ON(cond)                                                         \
	do {                                                                            \
		if (unlikely(cond)) {                                                   \
			pr_emerg("failed to initialize, %s\n", #cond);                  \
			pr_emerg("cpu_possible_mask=%*pb\n", cpumask_pr_args(cpu_possible_mask)); \
			pcpu_dump_alloc_info(KERN_EMERG, ai);                           \
			BUG();                                                          \
		}                                                                       \
	} while (0)

	PCPU_SETUP_BUG_ON(ai->nr_groups <= 0);
	PCPU_SETUP_BUG_ON(!ai->static_size);
	PCPU_SETUP_BUG_ON(!base_addr);
	PCPU_SETUP_BUG_ON(offset_in_page(base_addr));
	PCPU_SETUP_BUG_ON(ai->unit_size < size_sum);
	PCPU_SETUP_BUG_ON(offset_in_page(ai->unit_size));
	PCPU_SETUP_BUG_ON(ai->unit_size < PCPU_MIN_UNIT_SIZE);
	PCPU_SETUP_BUG_ON(ai->dyn_size < PERCPU_DYNAMIC_EARLY_SIZE);
	PCPU_SETUP_BUG_ON(!IS_ALIGNED(ai->reserved_size, PCPU_MIN_ALLOC_SIZE));

	group_offsets = (unsigned long *)pcpu_boot_zalloc(ai->nr_groups * sizeof(group_offsets[0]));
	group_sizes = (size_t *)pcpu_boot_zalloc(ai->nr_groups * sizeof(group_sizes[0]));
	unit_map = (unsigned int *)pcpu_boot_zalloc(nr_cpu_ids * sizeof(unit_map[0]));
	unit_off = (unsigned long *)pcpu_boot_zalloc(nr_cpu_ids * sizeof(unit_off[0]));

	for (cpu = 0; cpu < nr_cpu_ids; cpu++)
		unit_map[cpu] = UINT_MAX;

	pcpu_low_unit_cpu = NR_CPUS;
	pcpu_high_unit_cpu = NR_CPUS;

	for (group = 0, unit = 0; group < ai->nr_groups; group++, unit += i) {
		const struct pcpu_group_info *gi = &ai->groups[group];

		group_offsets[group] = gi->base_offset;
		group_sizes[group] = gi->nr_units * ai->unit_size;

		for (i = 0; i < gi->nr_units; i++) {
			cpu = gi->cpu_map[i];
			if (cpu == NR_CPUS)
				continue;

			PCPU_SETUP_BUG_ON(cpu >= nr_cpu_ids);
			PCPU_SETUP_BUG_ON(!cpu_possible(cpu));
			PCPU_SETUP_BUG_ON(unit_map[cpu] != UINT_MAX);

			unit_map[cpu] = unit + i;
			unit_off[cpu] = gi->base_offset + i * ai->unit_size;

			if (pcpu_low_unit_cpu == NR_CPUS ||
			    unit_off[cpu] < unit_off[pcpu_low_unit_cpu])
				pcpu_low_unit_cpu = cpu;
			if (pcpu_high_unit_cpu == NR_CPUS ||
			    unit_off[cpu] > unit_off[pcpu_high_unit_cpu])
				pcpu_high_unit_cpu = cpu;
		}
	}
	pcpu_nr_units = unit;

	for_each_possible_cpu(cpu)
		PCPU_SETUP_BUG_ON(unit_map[cpu] == UINT_MAX);

#undef PCPU_SETUP_BUG_ON
	pcpu_dump_alloc_info(KERN_DEBUG, ai);

	pcpu_nr_groups = ai->nr_groups;
	pcpu_group_offsets = group_offsets;
	pcpu_group_sizes = group_sizes;
	pcpu_unit_map = (const int *)unit_map;
	pcpu_unit_offsets = unit_off;

	pcpu_unit_pages = ai->unit_size >> PAGE_SHIFT;
	pcpu_unit_size = pcpu_unit_pages << PAGE_SHIFT;
	pcpu_atom_size = ai->atom_size;
	pcpu_chunk_struct_size = sizeof(struct pcpu_chunk) +
				 BITS_TO_LONGS(pcpu_unit_pages) * sizeof(unsigned long);

	pcpu_nr_slots = __pcpu_size_to_slot(pcpu_unit_size) + 2;
	pcpu_slot = (struct list_head *)pcpu_boot_zalloc(pcpu_nr_slots * sizeof(pcpu_slot[0]));
	for (i = 0; i < pcpu_nr_slots; i++)
		INIT_LIST_HEAD(&pcpu_slot[i]);

	/* The managed area starts 4-byte aligned; the dynamic part pays for it. */
	static_size = ALIGN(ai->static_size, PCPU_MIN_ALLOC_SIZE);
	dyn_size = ai->dyn_size - (static_size - ai->static_size);

	tmp_addr = (unsigned long)base_addr + static_size;
	map_size = ai->reserved_size ? ai->reserved_size : dyn_size;
	chunk = pcpu_alloc_first_chunk(tmp_addr, map_size);

	if (ai->reserved_size) {
		pcpu_reserved_chunk = chunk;

		tmp_addr = (unsigned long)base_addr + static_size + ai->reserved_size;
		map_size = dyn_size;
		chunk = pcpu_alloc_first_chunk(tmp_addr, map_size);
	}

	pcpu_first_chunk = chunk;
	pcpu_nr_empty_pop_pages = pcpu_first_chunk->nr_empty_pop_pages;
	pcpu_chunk_relocate(pcpu_first_chunk, -1);

	pcpu_nr_populated += PCPU_PFN_DOWN(size_sum);

	pcpu_base_addr = base_addr;
	return 0;
}

static int __init percpu_alloc_setup(char *str)
{
	if (!str)
		return -EINVAL;
	/* Only the embedding allocator exists; a named choice changes nothing. */
	pr_warn("unknown allocator %s specified\n", str);
	return 0;
}
early_param("percpu_alloc", percpu_alloc_setup);

static int pcpu_group_map[NR_CPUS] __initdata;
static int pcpu_group_cnt[NR_CPUS] __initdata;

extern "C" struct pcpu_alloc_info *__init pcpu_build_alloc_info(
	size_t reserved_size, size_t dyn_size, size_t atom_size,
	pcpu_fc_cpu_distance_fn_t *cpu_distance_fn)
{
	const size_t static_size = __per_cpu_end - __per_cpu_start;
	int nr_groups = 1, nr_units = 0;
	size_t size_sum, min_unit_size, alloc_size;
	int upa, max_upa, best_upa;
	unsigned int cpu, tcpu;
	struct pcpu_alloc_info *ai;
	unsigned int *cpu_map;
	int group, unit, last_allocs;

	memset(pcpu_group_map, 0, sizeof(pcpu_group_map));
	memset(pcpu_group_cnt, 0, sizeof(pcpu_group_cnt));

	/* The page rounding goes to the dynamic part. */
	size_sum = PCPU_PFN_ALIGN(static_size + reserved_size +
				  max_t(size_t, dyn_size, PERCPU_DYNAMIC_EARLY_SIZE));
	dyn_size = size_sum - static_size - reserved_size;

	min_unit_size = max_t(size_t, size_sum, PCPU_MIN_UNIT_SIZE);

	alloc_size = roundup(min_unit_size, atom_size);
	upa = alloc_size / min_unit_size;
	while (alloc_size % upa || offset_in_page(alloc_size / upa))
		upa--;
	max_upa = upa;

	/* CPUs near each other share a group. */
	for_each_possible_cpu(cpu) {
		group = 0;
	next_group:
		for_each_possible_cpu(tcpu) {
			if (cpu == tcpu)
				break;
			if (pcpu_group_map[tcpu] == group && cpu_distance_fn &&
			    (cpu_distance_fn(cpu, tcpu) > LOCAL_DISTANCE ||
			     cpu_distance_fn(tcpu, cpu) > LOCAL_DISTANCE)) {
				group++;
				nr_groups = max(nr_groups, group + 1);
				goto next_group;
			}
		}
		pcpu_group_map[cpu] = group;
		pcpu_group_cnt[group]++;
	}

	/* The most units per allocation that waste at most a third of the CPUs' worth. */
	last_allocs = INT_MAX;
	best_upa = 1;
	for (upa = max_upa; upa; upa--) {
		int allocs = 0, wasted = 0;

		if (alloc_size % upa || offset_in_page(alloc_size / upa))
			continue;

		for (group = 0; group < nr_groups; group++) {
			int this_allocs = DIV_ROUND_UP(pcpu_group_cnt[group], upa);

			allocs += this_allocs;
			wasted += this_allocs * upa - pcpu_group_cnt[group];
		}

		if (wasted > (int)num_possible_cpus() / 3)
			continue;

		if (allocs > last_allocs)
			break;
		last_allocs = allocs;
		best_upa = upa;
	}
	upa = best_upa;

	for (group = 0; group < nr_groups; group++)
		nr_units += roundup(pcpu_group_cnt[group], upa);

	ai = pcpu_alloc_alloc_info(nr_groups, nr_units);
	if (!ai)
		return (struct pcpu_alloc_info *)ERR_PTR(-ENOMEM);
	cpu_map = ai->groups[0].cpu_map;

	for (group = 0; group < nr_groups; group++) {
		ai->groups[group].cpu_map = cpu_map;
		cpu_map += roundup(pcpu_group_cnt[group], upa);
	}

	ai->static_size = static_size;
	ai->reserved_size = reserved_size;
	ai->dyn_size = dyn_size;
	ai->unit_size = alloc_size / upa;
	ai->atom_size = atom_size;
	ai->alloc_size = alloc_size;

	for (group = 0, unit = 0; group < nr_groups && pcpu_group_cnt[group]; group++) {
		struct pcpu_group_info *gi = &ai->groups[group];

		/* As if the groups lay back to back; embedding corrects it. */
		gi->base_offset = unit * ai->unit_size;

		for_each_possible_cpu(cpu)
			if (pcpu_group_map[cpu] == group)
				gi->cpu_map[gi->nr_units++] = cpu;
		gi->nr_units = roundup(gi->nr_units, upa);
		unit += gi->nr_units;
	}
	BUG_ON(unit != nr_units);

	return ai;
}

extern "C" int __init pcpu_embed_first_chunk(size_t reserved_size, size_t dyn_size,
					     size_t atom_size,
					     pcpu_fc_cpu_distance_fn_t *cpu_distance_fn,
					     pcpu_fc_alloc_fn_t alloc_fn, pcpu_fc_free_fn_t free_fn)
{
	char *base = (char *)ULONG_MAX;
	char **areas = NULL;
	struct pcpu_alloc_info *ai;
	size_t size_sum, areas_size;
	unsigned long max_distance;
	int group, i, highest_group, rc = 0;

	ai = pcpu_build_alloc_info(reserved_size, dyn_size, atom_size, cpu_distance_fn);
	if (IS_ERR(ai))
		return PTR_ERR(ai);

	size_sum = ai->static_size + ai->reserved_size + ai->dyn_size;
	areas_size = PCPU_PFN_ALIGN(ai->nr_groups * sizeof(void *));

	areas = (char **)memblock_virt_alloc_try_nid_nopanic(areas_size, 0, 0,
							     MEMBLOCK_ALLOC_ACCESSIBLE, NUMA_NO_NODE);
	if (!areas) {
		rc = -ENOMEM;
		goto out_free;
	}

	/* Each group's memory, near its first CPU. */
	highest_group = 0;
	for (group = 0; group < ai->nr_groups; group++) {
		struct pcpu_group_info *gi = &ai->groups[group];
		unsigned int cpu = NR_CPUS;
		char *ptr;

		for (i = 0; i < gi->nr_units && cpu == NR_CPUS; i++)
			cpu = gi->cpu_map[i];
		BUG_ON(cpu == NR_CPUS);

		ptr = (char *)alloc_fn(cpu, gi->nr_units * ai->unit_size, atom_size);
		if (!ptr) {
			rc = -ENOMEM;
			goto out_free_areas;
		}
		areas[group] = ptr;

		if (ptr < base)
			base = ptr;
		if (ptr > areas[highest_group])
			highest_group = group;
	}
	max_distance = areas[highest_group] - base;
	max_distance += ai->unit_size * ai->groups[highest_group].nr_units;

	if (max_distance > (VMALLOC_END - VMALLOC_START) * 3 / 4)
		pr_warn("max_distance=0x%lx too large for vmalloc space 0x%lx\n", max_distance,
			(unsigned long)(VMALLOC_END - VMALLOC_START));

	/* Copy the static data into used units; give back unused units and tails. */
	for (group = 0; group < ai->nr_groups; group++) {
		struct pcpu_group_info *gi = &ai->groups[group];
		char *ptr = areas[group];

		for (i = 0; i < gi->nr_units; i++, ptr += ai->unit_size) {
			if (gi->cpu_map[i] == NR_CPUS) {
				free_fn(ptr, ai->unit_size);
				continue;
			}
			memcpy(ptr, __per_cpu_load, ai->static_size);
			if (ai->unit_size > size_sum)
				free_fn(ptr + size_sum, ai->unit_size - size_sum);
		}
	}

	for (group = 0; group < ai->nr_groups; group++)
		ai->groups[group].base_offset = areas[group] - base;

	pr_info("Embedded %zu pages/cpu s%zu r%zu d%zu u%zu\n", PCPU_PFN_DOWN(size_sum),
		ai->static_size, ai->reserved_size, ai->dyn_size, ai->unit_size);

	rc = pcpu_setup_first_chunk(ai, base);
	goto out_free;

out_free_areas:
	for (group = 0; group < ai->nr_groups; group++)
		if (areas[group])
			free_fn(areas[group], ai->groups[group].nr_units * ai->unit_size);
out_free:
	pcpu_free_alloc_info(ai);
	if (areas)
		__memblock_free_early(__pa(areas), areas_size);
	return rc;
}

/*
 * Boot memory for a group: above the DMA zone when the machine has one, so
 * that per-CPU data does not use up memory that devices need.
 */
static void *__init pcpu_dfl_fc_alloc(unsigned int cpu, size_t size, size_t align)
{
	unsigned long max_dma = 0xFFFFFFFFUL;

	if (arm_dma_zone_size && arm_dma_zone_size < 0x50000000)
		max_dma = PAGE_OFFSET + (unsigned long)arm_dma_zone_size;
	return memblock_virt_alloc_try_nid_nopanic(size, align, __pa(max_dma),
						   MEMBLOCK_ALLOC_ACCESSIBLE, NUMA_NO_NODE);
}

static void __init pcpu_dfl_fc_free(void *ptr, size_t size)
{
	__memblock_free_early(__pa(ptr), size);
}

extern "C" void __init setup_per_cpu_areas(void)
{
	unsigned long delta;
	unsigned int cpu;
	int rc;

	rc = pcpu_embed_first_chunk(PERCPU_MODULE_RESERVE, PERCPU_DYNAMIC_RESERVE, PAGE_SIZE, NULL,
				    pcpu_dfl_fc_alloc, pcpu_dfl_fc_free);
	if (rc < 0)
		panic("Failed to initialize percpu areas.");

	delta = (unsigned long)pcpu_base_addr - (unsigned long)__per_cpu_start;
	for_each_possible_cpu(cpu)
		__per_cpu_offset[cpu] = delta + pcpu_unit_offsets[cpu];
}

