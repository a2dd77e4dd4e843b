/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Per-CPU memory: the static per-CPU section, the first-chunk set-up that
 * copies it for every possible CPU, and the allocator of further per-CPU
 * areas (one copy per possible CPU at the same offset from each CPU's base).
 */
#ifndef _NORVA_PERCPU_H
#define _NORVA_PERCPU_H

#include <norva/compiler.h>
#include <norva/cpumask.h>
#include <norva/gfp.h>
#include <norva/percpu-defs.h>
#include <norva/types.h>

#define PCPU_MIN_ALLOC_SHIFT 2
#define PCPU_MIN_ALLOC_SIZE (1 << PCPU_MIN_ALLOC_SHIFT) /* bytes per bitmap bit */
#define PCPU_BITMAP_BLOCK_SIZE 4096                      /* bytes per bitmap block */
#define PCPU_BITMAP_BLOCK_BITS (PCPU_BITMAP_BLOCK_SIZE >> PCPU_MIN_ALLOC_SHIFT)
#define PCPU_MIN_UNIT_SIZE (32 << 10)         /* also the largest allocation */
#define PERCPU_MODULE_RESERVE (8 << 10)       /* modules' static per-CPU data */
#define PERCPU_DYNAMIC_RESERVE (20 << 10)     /* dynamic part requested at boot */
#define PERCPU_DYNAMIC_EARLY_SIZE (12 << 10)  /* least dynamic part */

/* One group of units placed together (CPUs near each other). */
struct pcpu_group_info {
	int nr_units;              /* units, a multiple of the units per allocation */
	unsigned long base_offset; /* from the chunk base */
	unsigned int *cpu_map;     /* CPU of each unit; NR_CPUS when unused */
};

/* The layout plan of the first chunk. */
struct pcpu_alloc_info {
	size_t static_size;
	size_t reserved_size;
	size_t dyn_size;
	size_t unit_size;
	size_t atom_size;
	size_t alloc_size;
	size_t __ai_size; /* of this block, to free it */
	int nr_groups;
	struct pcpu_group_info groups[];
};

#if !defined(NORVA_HOST)
static_assert(sizeof(struct pcpu_alloc_info) == 32 && sizeof(struct pcpu_group_info) == 12);
#endif

enum pcpu_fc {
	PCPU_FC_AUTO,
	PCPU_FC_EMBED,
	PCPU_FC_PAGE,
	PCPU_FC_NR,
};

typedef void *(*pcpu_fc_alloc_fn_t)(unsigned int cpu, size_t size, size_t align);
typedef void (*pcpu_fc_free_fn_t)(void *ptr, size_t size);
typedef int(pcpu_fc_cpu_distance_fn_t)(unsigned int from, unsigned int to);

__BEGIN_DECLS
/* The image's per-CPU section (run from where it is loaded). */
extern char __per_cpu_load[], __per_cpu_start[], __per_cpu_end[];

/* Added to a per-CPU address, entry c gives CPU c's copy. */
extern unsigned long __per_cpu_offset[NR_CPUS];

extern void *pcpu_base_addr;
extern const char *const pcpu_fc_names[PCPU_FC_NR];
extern enum pcpu_fc pcpu_chosen_fc;

struct pcpu_alloc_info *pcpu_alloc_alloc_info(int nr_groups, int nr_units);
void pcpu_free_alloc_info(struct pcpu_alloc_info *ai);
int pcpu_setup_first_chunk(const struct pcpu_alloc_info *ai, void *base_addr);
int pcpu_embed_first_chunk(size_t reserved_size, size_t dyn_size, size_t atom_size,
			   pcpu_fc_cpu_distance_fn_t *cpu_distance_fn,
			   pcpu_fc_alloc_fn_t alloc_fn, pcpu_fc_free_fn_t free_fn);
void pcpu_dump_alloc_info(const char *lvl, const struct pcpu_alloc_info *ai);
void setup_per_cpu_areas(void);

void __percpu *__alloc_percpu_gfp(size_t size, size_t align, gfp_t gfp);
void __percpu *__alloc_percpu(size_t size, size_t align);
void __percpu *__alloc_reserved_percpu(size_t size, size_t align);
void free_percpu(void __percpu *ptr);
unsigned long pcpu_nr_pages(void);

bool __is_kernel_percpu_address(unsigned long addr, unsigned long *can_addr);
bool is_kernel_percpu_address(unsigned long addr);
phys_addr_t per_cpu_ptr_to_phys(void *addr);
__END_DECLS

#define per_cpu_offset(x) (__per_cpu_offset[x])

#define alloc_percpu_gfp(type, gfp) \
	((__typeof__(type) __percpu *)__alloc_percpu_gfp(sizeof(type), __alignof__(type), gfp))
#define alloc_percpu(type) \
	((__typeof__(type) __percpu *)__alloc_percpu(sizeof(type), __alignof__(type)))

#endif /* _NORVA_PERCPU_H */
