/* SPDX-License-Identifier: GPL-2.0 */
/*
 * memblock: the boot-time map of physical memory and the first allocator.
 *
 * Two sorted tables of non-overlapping ranges: `memory` (all RAM the
 * architecture and the firmware described) and `reserved` (what is in use:
 * the kernel image, boot data, and every allocation made here). Free memory
 * is memory minus reserved; allocations carve new reservations out of it,
 * top-down below `current_limit` unless bottom-up is selected.
 *
 * Context: start-up on the boot CPU, no locking. After boot the tables stay
 * readable (pfn_valid uses memblock_is_map_memory); the callers of the
 * mutating operations serialise themselves.
 */
#ifndef _NORVA_MEMBLOCK_H
#define _NORVA_MEMBLOCK_H

#include <norva/compiler.h>
#include <norva/init.h>
#include <norva/limits.h>
#include <norva/types.h>

/* Capacity of each table's static array, before it first doubles. */
#define INIT_MEMBLOCK_REGIONS 128

#ifndef NUMA_NO_NODE
#define NUMA_NO_NODE (-1)
#endif
#ifndef MAX_NUMNODES
#define MAX_NUMNODES 1
#endif

/* Upper bounds for the finders and allocators. */
#define MEMBLOCK_ALLOC_ANYWHERE (~(phys_addr_t)0) /* any address */
#define MEMBLOCK_ALLOC_ACCESSIBLE 0		  /* below current_limit */

/* Region attributes (a bit set). */
enum memblock_flags {
	MEMBLOCK_NONE = 0x0,	/* no special request */
	MEMBLOCK_HOTPLUG = 0x1, /* hot-removable memory */
	MEMBLOCK_MIRROR = 0x2,	/* mirrored memory */
	MEMBLOCK_NOMAP = 0x4,	/* present, but kept out of the linear map */
};

/* One contiguous range [base, base + size). */
struct memblock_region {
	phys_addr_t base;
	phys_addr_t size;
	enum memblock_flags flags;
};

/*
 * One table: regions sorted by base, never overlapping, touching neighbours
 * of equal flags merged. An empty table holds one region of size 0.
 */
struct memblock_type {
	unsigned long cnt;	    /* regions in use (1 when empty) */
	unsigned long max;	    /* capacity of regions */
	phys_addr_t total_size; /* sum of all sizes */
	struct memblock_region *regions;
	const char *name; /* "memory" or "reserved" */
};

struct memblock {
	bool bottom_up;		   /* search direction; false: top-down */
	phys_addr_t current_limit; /* end of what MEMBLOCK_ALLOC_ACCESSIBLE reaches */
	struct memblock_type memory;
	struct memblock_type reserved;
};

/* The same layout in the image and in the 32-bit host build. */
static_assert(sizeof(struct memblock_region) == 24);
static_assert(sizeof(struct memblock_type) == 24);
static_assert(sizeof(struct memblock) == 64);

__BEGIN_DECLS

extern struct memblock memblock;
/* Non-zero: the operations print their debug lines ("memblock=debug"). */
extern int memblock_debug;

/*
 * Table operations. All return 0, or -ENOMEM when a table was full and
 * could not grow; the table is then unchanged.
 */
int memblock_add(phys_addr_t base, phys_addr_t size);
int memblock_add_node(phys_addr_t base, phys_addr_t size, int nid);
int memblock_remove(phys_addr_t base, phys_addr_t size);
int memblock_reserve(phys_addr_t base, phys_addr_t size);
int memblock_free(phys_addr_t base, phys_addr_t size);
int memblock_add_range(struct memblock_type *type, phys_addr_t base, phys_addr_t size, int nid,
		       enum memblock_flags flags);
int memblock_remove_range(struct memblock_type *type, phys_addr_t base, phys_addr_t size);

/* Set or clear a flag on exactly the part of `memory` the range covers. */
int memblock_mark_hotplug(phys_addr_t base, phys_addr_t size);
int memblock_clear_hotplug(phys_addr_t base, phys_addr_t size);
int memblock_mark_mirror(phys_addr_t base, phys_addr_t size);
int memblock_mark_nomap(phys_addr_t base, phys_addr_t size);
int memblock_clear_nomap(phys_addr_t base, phys_addr_t size);

/*
 * Free-range finders: the base of a free, `align`-aligned range of `size`
 * bytes inside [start, end), or 0. They do not reserve. `align` must be a
 * power of two.
 */
phys_addr_t memblock_find_in_range_node(phys_addr_t size, phys_addr_t align, phys_addr_t start,
					phys_addr_t end, int nid, enum memblock_flags flags);
phys_addr_t memblock_find_in_range(phys_addr_t start, phys_addr_t end, phys_addr_t size,
				   phys_addr_t align);

/*
 * Range cursors. *idx starts at 0 (forward) or ULLONG_MAX (reverse) and is
 * ULLONG_MAX at the end. Without type_b each region of type_a is produced;
 * with it, the parts of type_a not covered by type_b. Ends are exclusive;
 * any output pointer may be NULL.
 */
void __next_mem_range(u64 *idx, int nid, enum memblock_flags flags, struct memblock_type *type_a,
		      struct memblock_type *type_b, phys_addr_t *out_start, phys_addr_t *out_end,
		      int *out_nid);
void __next_mem_range_rev(u64 *idx, int nid, enum memblock_flags flags,
			  struct memblock_type *type_a, struct memblock_type *type_b,
			  phys_addr_t *out_start, phys_addr_t *out_end, int *out_nid);
/* Each reserved region's first and last byte (inclusive end). */
void __next_reserved_mem_region(u64 *idx, phys_addr_t *out_start, phys_addr_t *out_end);

/* Physical allocators: find and reserve; the base, or 0 when nothing fits. */
phys_addr_t memblock_alloc_range(phys_addr_t size, phys_addr_t align, phys_addr_t start,
				 phys_addr_t end, enum memblock_flags flags);
phys_addr_t memblock_alloc_base_nid(phys_addr_t size, phys_addr_t align, phys_addr_t max_addr,
				    int nid, enum memblock_flags flags);
phys_addr_t __memblock_alloc_base(phys_addr_t size, phys_addr_t align, phys_addr_t max_addr);
phys_addr_t memblock_alloc_nid(phys_addr_t size, phys_addr_t align, int nid);
/* These never return 0: they panic when nothing fits. */
phys_addr_t memblock_alloc_base(phys_addr_t size, phys_addr_t align, phys_addr_t max_addr);
phys_addr_t memblock_alloc(phys_addr_t size, phys_addr_t align);
phys_addr_t memblock_alloc_try_nid(phys_addr_t size, phys_addr_t align, int nid);

/*
 * Allocators returning linear-map addresses, searching [min_addr, max_addr)
 * (min_addr is dropped when nothing fits above it). _raw: not cleared, NULL
 * on failure; _nopanic: zeroed, NULL on failure; the plain one: zeroed,
 * panics on failure.
 */
void *memblock_virt_alloc_try_nid_raw(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
				      phys_addr_t max_addr, int nid);
void *memblock_virt_alloc_try_nid_nopanic(phys_addr_t size, phys_addr_t align,
					  phys_addr_t min_addr, phys_addr_t max_addr, int nid);
void *memblock_virt_alloc_try_nid(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
				  phys_addr_t max_addr, int nid);

/* Releases a boot reservation (memblock_free). */
void __memblock_free_early(phys_addr_t base, phys_addr_t size);

/* Queries. */
phys_addr_t memblock_phys_mem_size(void);
phys_addr_t memblock_reserved_size(void);
phys_addr_t memblock_mem_size(unsigned long limit_pfn);
phys_addr_t memblock_start_of_DRAM(void);
phys_addr_t memblock_end_of_DRAM(void); /* exclusive */
bool memblock_is_memory(phys_addr_t addr);
bool memblock_is_map_memory(phys_addr_t addr);
bool memblock_is_region_memory(phys_addr_t base, phys_addr_t size);
bool memblock_is_reserved(phys_addr_t addr);
bool memblock_is_region_reserved(phys_addr_t base, phys_addr_t size);

void memblock_set_current_limit(phys_addr_t limit);
phys_addr_t memblock_get_current_limit(void);
/* From now on a full table doubles into memory taken from memblock. */
void memblock_allow_resize(void);

/* Memory-limit trimming. */
void memblock_enforce_memory_limit(phys_addr_t limit);
void memblock_cap_memory_range(phys_addr_t base, phys_addr_t size);
void memblock_mem_limit_remove_map(phys_addr_t limit);
void memblock_trim_memory(phys_addr_t align);

/* Prints both tables at info level. */
void __memblock_dump_all(void);

/*
 * The boot allocator's wrappers: zeroed memory in the linear map from
 * memblock, the goal (lowest preferred physical address) dropped when it
 * cannot be met. The plain forms panic on failure, _nopanic ones return
 * NULL; once the slab allocator is up they warn once and use kmalloc.
 */
struct pglist_data;
void *__alloc_bootmem(unsigned long size, unsigned long align, unsigned long goal);
void *__alloc_bootmem_nopanic(unsigned long size, unsigned long align, unsigned long goal);
void *__alloc_bootmem_low(unsigned long size, unsigned long align, unsigned long goal);
void *__alloc_bootmem_low_nopanic(unsigned long size, unsigned long align, unsigned long goal);
void *__alloc_bootmem_node(struct pglist_data *pgdat, unsigned long size, unsigned long align,
			   unsigned long goal);
void *__alloc_bootmem_node_high(struct pglist_data *pgdat, unsigned long size,
				unsigned long align, unsigned long goal);
void *__alloc_bootmem_node_nopanic(struct pglist_data *pgdat, unsigned long size,
				   unsigned long align, unsigned long goal);
void *__alloc_bootmem_low_node(struct pglist_data *pgdat, unsigned long size,
			       unsigned long align, unsigned long goal);
/* Back to memblock (the node is ignored). */
void free_bootmem(unsigned long addr, unsigned long size);
void free_bootmem_node(struct pglist_data *pgdat, unsigned long addr, unsigned long size);
/* After the hand-over: the whole frames of the range go to the page allocator. */
void free_bootmem_late(unsigned long addr, unsigned long size);
/* Hands all free low memory to the page allocator; the number of frames. */
unsigned long free_all_bootmem(void);
void reset_node_managed_pages(struct pglist_data *pgdat);
void reset_all_zones_managed_pages(void);

/* Frame limits of the machine (set by the architecture). */
extern unsigned long max_low_pfn;
extern unsigned long min_low_pfn;
extern unsigned long max_pfn;
extern unsigned long long max_possible_pfn;

/* Boot-time hash tables: flags of alloc_large_system_hash. */
#define HASH_EARLY 0x00000001 /* from the boot allocator */
#define HASH_SMALL 0x00000002 /* may be smaller than a page */
#define HASH_ZERO 0x00000004  /* zeroed */
/*
 * A table of numentries buckets (0: one per 2^scale bytes of low memory),
 * a power of two within low_limit and high_limit (0: a sixteenth of
 * memory), halved until it can be had; panics when not even one page can.
 * Logs "%s hash table entries: ..." and returns the table.
 */
void *alloc_large_system_hash(const char *tablename, unsigned long bucketsize,
			      unsigned long numentries, int scale, int flags,
			      unsigned int *_hash_shift, unsigned int *_hash_mask,
			      unsigned long low_limit, unsigned long high_limit);

__END_DECLS

static inline void memblock_dump_all(void)
{
	if (memblock_debug)
		__memblock_dump_all();
}

static inline void memblock_set_bottom_up(bool enable)
{
	memblock.bottom_up = enable;
}

static inline bool memblock_bottom_up(void)
{
	return memblock.bottom_up;
}

static inline bool memblock_is_hotpluggable(const struct memblock_region *m)
{
	return m->flags & MEMBLOCK_HOTPLUG;
}

static inline bool memblock_is_mirror(const struct memblock_region *m)
{
	return m->flags & MEMBLOCK_MIRROR;
}

static inline bool memblock_is_nomap(const struct memblock_region *m)
{
	return m->flags & MEMBLOCK_NOMAP;
}

/* Frame numbers of a region: memory rounds inwards, reserved outwards. */
static inline unsigned long memblock_region_memory_base_pfn(const struct memblock_region *reg)
{
	return (unsigned long)((reg->base + 4095) >> 12);
}

static inline unsigned long memblock_region_memory_end_pfn(const struct memblock_region *reg)
{
	return (unsigned long)((reg->base + reg->size) >> 12);
}

static inline unsigned long memblock_region_reserved_base_pfn(const struct memblock_region *reg)
{
	return (unsigned long)(reg->base >> 12);
}

static inline unsigned long memblock_region_reserved_end_pfn(const struct memblock_region *reg)
{
	return (unsigned long)((reg->base + reg->size + 4095) >> 12);
}

/* Every range of type_a (minus type_b when given), lowest first. */
#define for_each_mem_range(i, type_a, type_b, nid, flags, p_start, p_end, p_nid)               \
	for (i = 0, __next_mem_range(&i, nid, flags, type_a, type_b, p_start, p_end, p_nid);   \
	     i != (u64)ULLONG_MAX;                                                             \
	     __next_mem_range(&i, nid, flags, type_a, type_b, p_start, p_end, p_nid))

/* The same, highest first. */
#define for_each_mem_range_rev(i, type_a, type_b, nid, flags, p_start, p_end, p_nid)           \
	for (i = (u64)ULLONG_MAX,                                                              \
	    __next_mem_range_rev(&i, nid, flags, type_a, type_b, p_start, p_end, p_nid);       \
	     i != (u64)ULLONG_MAX;                                                             \
	     __next_mem_range_rev(&i, nid, flags, type_a, type_b, p_start, p_end, p_nid))

/* Free ranges: memory not covered by reserved. */
#define for_each_free_mem_range(i, nid, flags, p_start, p_end, p_nid)                          \
	for_each_mem_range(i, &memblock.memory, &memblock.reserved, nid, flags, p_start, p_end, \
			   p_nid)

#define for_each_free_mem_range_reverse(i, nid, flags, p_start, p_end, p_nid)                  \
	for_each_mem_range_rev(i, &memblock.memory, &memblock.reserved, nid, flags, p_start,    \
			       p_end, p_nid)

/* Reserved regions as [first byte, last byte]. */
#define for_each_reserved_mem_region(i, p_start, p_end)                                        \
	for (i = 0UL, __next_reserved_mem_region(&i, p_start, p_end); i != (u64)ULLONG_MAX;    \
	     __next_reserved_mem_region(&i, p_start, p_end))

/* Every region record of memblock.memory or memblock.reserved. */
#define for_each_memblock(memblock_type, region)                                               \
	for (region = memblock.memblock_type.regions;                                          \
	     region < (memblock.memblock_type.regions + memblock.memblock_type.cnt); region++)

#endif /* _NORVA_MEMBLOCK_H */
