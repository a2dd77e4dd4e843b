// SPDX-License-Identifier: GPL-2.0
/*
 * memblock: the boot memory map and the first allocator.
 *
 * Both tables start in static arrays of INIT_MEMBLOCK_REGIONS entries. Once
 * memblock_allow_resize() has run, a full table doubles into pages taken
 * from memblock itself (or from kmalloc once the slab allocator is up).
 * Every operation that may need room grows the table before it changes
 * anything, so a failure leaves the table as it was. The allocators, the
 * memory-limit operations and the resize switch are start-up code; the
 * table operations, the finders and the queries stay after boot.
 */
#include <norva/errno.h>
#include <norva/gfp.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/memblock.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <asm/memory.h>

#define MEMBLOCK_PAGE_SIZE ((phys_addr_t)4096)
#define MEMBLOCK_PAGE_SHIFT 12
/* Default alignment of the allocators: the cache-line size. */
#define MEMBLOCK_CACHE_BYTES ((phys_addr_t)64)


static struct memblock_region memblock_memory_init_regions[INIT_MEMBLOCK_REGIONS];
static struct memblock_region memblock_reserved_init_regions[INIT_MEMBLOCK_REGIONS];

struct memblock memblock = {
	.bottom_up = false,
	.current_limit = MEMBLOCK_ALLOC_ANYWHERE,
	.memory = {.cnt = 1,
		   .max = INIT_MEMBLOCK_REGIONS,
		   .total_size = 0,
		   .regions = memblock_memory_init_regions,
		   .name = "memory"},
	.reserved = {.cnt = 1,
		     .max = INIT_MEMBLOCK_REGIONS,
		     .total_size = 0,
		     .regions = memblock_reserved_init_regions,
		     .name = "reserved"},
};

int memblock_debug;
/* Written only during start-up; not static so that tests can reset them. */
int memblock_can_resize;
int memblock_memory_in_slab;
int memblock_reserved_in_slab;
bool system_has_some_mirror;

#define memblock_dbg(fmt, ...)                                  \
	do {                                                    \
		if (memblock_debug)                             \
			printk(KERN_INFO fmt, ##__VA_ARGS__);   \
	} while (0)

#define RET_IP ((void *)__builtin_return_address(0))

static inline bool memblock_slab_up(void)
{
	return slab_is_available();
}

static inline enum memblock_flags memblock_flags_or(enum memblock_flags a, enum memblock_flags b)
{
	return (enum memblock_flags)((unsigned int)a | (unsigned int)b);
}

static inline enum memblock_flags memblock_flags_clear(enum memblock_flags a,
						       enum memblock_flags b)
{
	return (enum memblock_flags)((unsigned int)a & ~(unsigned int)b);
}

static enum memblock_flags choose_memblock_flags(void)
{
	return system_has_some_mirror ? MEMBLOCK_MIRROR : MEMBLOCK_NONE;
}

/* Shortens *size so that base + *size does not wrap; returns the new size. */
static inline phys_addr_t memblock_cap_size(phys_addr_t base, phys_addr_t *size)
{
	if (*size > PHYS_ADDR_MAX - base)
		*size = PHYS_ADDR_MAX - base;
	return *size;
}

static inline bool memblock_addrs_overlap(phys_addr_t base1, phys_addr_t size1,
					  phys_addr_t base2, phys_addr_t size2)
{
	return base1 < base2 + size2 && base2 < base1 + size1;
}

static bool memblock_overlaps_region(struct memblock_type *type, phys_addr_t base,
				     phys_addr_t size)
{
	for (unsigned long i = 0; i < type->cnt; i++)
		if (memblock_addrs_overlap(base, size, type->regions[i].base,
					   type->regions[i].size))
			return true;
	return false;
}

static void memblock_remove_region(struct memblock_type *type, unsigned long r)
{
	type->total_size -= type->regions[r].size;
	memmove(&type->regions[r], &type->regions[r + 1],
		(type->cnt - (r + 1)) * sizeof(type->regions[r]));
	type->cnt--;

	if (type->cnt == 0) {
		WARN_ON(type->total_size != 0);
		type->cnt = 1;
		type->regions[0].base = 0;
		type->regions[0].size = 0;
		type->regions[0].flags = MEMBLOCK_NONE;
	}
}

/*
 * Doubles a full table. For `reserved` the new array is kept off
 * [new_area_start, new_area_start + new_area_size), the range the caller is
 * about to reserve. Returns 0 or -1.
 */
static int memblock_double_array(struct memblock_type *type, phys_addr_t new_area_start,
				 phys_addr_t new_area_size)
{
	struct memblock_region *new_array, *old_array;
	phys_addr_t old_alloc_size, new_alloc_size;
	phys_addr_t old_size, new_size, addr, new_end;
	bool use_slab = memblock_slab_up();
	int *in_slab;

	if (!memblock_can_resize)
		return -1;

	old_size = type->max * sizeof(struct memblock_region);
	new_size = old_size << 1;
	old_alloc_size = ALIGN(old_size, MEMBLOCK_PAGE_SIZE);
	new_alloc_size = ALIGN(new_size, MEMBLOCK_PAGE_SIZE);

	in_slab = type == &memblock.memory ? &memblock_memory_in_slab : &memblock_reserved_in_slab;

	if (use_slab) {
		new_array = (struct memblock_region *)__kmalloc((size_t)new_size, GFP_KERNEL);
		addr = new_array ? __pa(new_array) : 0;
	} else {
		if (type != &memblock.reserved)
			new_area_start = new_area_size = 0;

		addr = memblock_find_in_range(new_area_start + new_area_size,
					      memblock.current_limit, new_alloc_size,
					      MEMBLOCK_PAGE_SIZE);
		if (!addr && new_area_size)
			addr = memblock_find_in_range(
				0, min_t(phys_addr_t, new_area_start, memblock.current_limit),
				new_alloc_size, MEMBLOCK_PAGE_SIZE);

		new_array = addr ? (struct memblock_region *)__va(addr) : NULL;
	}
	if (!addr) {
		pr_err("memblock: Failed to double %s array from %ld to %ld entries !\n",
		       type->name, (long)type->max, (long)(type->max * 2));
		return -1;
	}

	new_end = addr + new_size - 1;
	memblock_dbg("memblock: %s is doubled to %ld at [%pa-%pa]", type->name,
		     (long)(type->max * 2), &addr, &new_end);

	memcpy(new_array, type->regions, (size_t)old_size);
	memset(new_array + type->max, 0, (size_t)old_size);
	old_array = type->regions;
	type->regions = new_array;
	type->max <<= 1;

	if (*in_slab) {
		kfree(old_array);
	} else if (old_array != memblock_memory_init_regions &&
		   old_array != memblock_reserved_init_regions) {
		memblock_free(__pa(old_array), old_alloc_size);
	}

	/* Only now, with the new array in place, can the reservation find room. */
	if (!use_slab)
		BUG_ON(memblock_reserve(addr, new_alloc_size));

	*in_slab = use_slab;
	return 0;
}

/* Joins touching neighbours of equal flags. */
static void memblock_merge_regions(struct memblock_type *type)
{
	unsigned long i = 0;

	while (i < type->cnt - 1) {
		struct memblock_region *thisr = &type->regions[i];
		struct memblock_region *next = &type->regions[i + 1];

		if (thisr->base + thisr->size != next->base || thisr->flags != next->flags) {
			BUG_ON(thisr->base + thisr->size > next->base);
			i++;
			continue;
		}

		thisr->size += next->size;
		memmove(next, next + 1, (type->cnt - (i + 2)) * sizeof(*next));
		type->cnt--;
	}
}

/* Inserts a region at idx; the caller has made room. */
static void memblock_insert_region(struct memblock_type *type, unsigned long idx,
				   phys_addr_t base, phys_addr_t size, int nid,
				   enum memblock_flags flags)
{
	struct memblock_region *rgn = &type->regions[idx];

	BUG_ON(type->cnt >= type->max);
	memmove(rgn + 1, rgn, (type->cnt - idx) * sizeof(*rgn));
	rgn->base = base;
	rgn->size = size;
	rgn->flags = flags;
	type->cnt++;
	type->total_size += size;
}

int memblock_add_range(struct memblock_type *type, phys_addr_t base, phys_addr_t size, int nid,
		       enum memblock_flags flags)
{
	bool insert = false;
	phys_addr_t obase = base;
	phys_addr_t end = base + memblock_cap_size(base, &size);
	unsigned long idx;
	int nr_new;

	if (!size)
		return 0;

	/* The empty table: its single zero region becomes this one. */
	if (type->regions[0].size == 0) {
		WARN_ON(type->cnt != 1 || type->total_size);
		type->regions[0].base = base;
		type->regions[0].size = size;
		type->regions[0].flags = flags;
		type->total_size = size;
		return 0;
	}
repeat:
	/*
	 * The first pass counts the pieces to insert, the second inserts them
	 * once the array is large enough. Existing regions are left alone.
	 */
	base = obase;
	nr_new = 0;

	for (idx = 0; idx < type->cnt; idx++) {
		struct memblock_region *rgn = &type->regions[idx];
		phys_addr_t rbase = rgn->base;
		phys_addr_t rend = rbase + rgn->size;

		if (rbase >= end)
			break;
		if (rend <= base)
			continue;
		if (rbase > base) {
			if (!insert)
				WARN_ON(flags != rgn->flags);
			nr_new++;
			if (insert)
				memblock_insert_region(type, idx++, base, rbase - base, nid, flags);
		}
		base = min_t(phys_addr_t, rend, end);
	}

	if (base < end) {
		nr_new++;
		if (insert)
			memblock_insert_region(type, idx, base, end - base, nid, flags);
	}

	if (!nr_new)
		return 0;

	if (!insert) {
		while (type->cnt + nr_new > type->max)
			if (memblock_double_array(type, obase, size) < 0)
				return -ENOMEM;
		insert = true;
		goto repeat;
	}

	memblock_merge_regions(type);
	return 0;
}

int memblock_add_node(phys_addr_t base, phys_addr_t size, int nid)
{
	return memblock_add_range(&memblock.memory, base, size, nid, MEMBLOCK_NONE);
}

int memblock_add(phys_addr_t base, phys_addr_t size)
{
	phys_addr_t end = base + size - 1;

	memblock_dbg("memblock_add: [%pa-%pa] %pF\n", &base, &end, RET_IP);
	return memblock_add_range(&memblock.memory, base, size, MAX_NUMNODES, MEMBLOCK_NONE);
}

/*
 * Splits regions so that [base, base + size) is covered by whole regions,
 * reported as the index interval [*start_rgn, *end_rgn). Nothing is merged.
 */
static int memblock_isolate_range(struct memblock_type *type, phys_addr_t base,
				  phys_addr_t size, int *start_rgn, int *end_rgn)
{
	phys_addr_t end = base + memblock_cap_size(base, &size);
	long idx;

	*start_rgn = *end_rgn = 0;

	if (!size)
		return 0;

	/* At most two regions are created. */
	while (type->cnt + 2 > type->max)
		if (memblock_double_array(type, base, size) < 0)
			return -ENOMEM;

	for (idx = 0; idx < (long)type->cnt; idx++) {
		struct memblock_region *rgn = &type->regions[idx];
		phys_addr_t rbase = rgn->base;
		phys_addr_t rend = rbase + rgn->size;

		if (rbase >= end)
			break;
		if (rend <= base)
			continue;

		if (rbase < base) {
			/* Split at base; the upper part is examined next. */
			rgn->base = base;
			rgn->size -= base - rbase;
			type->total_size -= base - rbase;
			memblock_insert_region(type, idx, rbase, base - rbase, 0, rgn->flags);
		} else if (rend > end) {
			/* Split at end; the new lower part is examined again. */
			rgn->base = end;
			rgn->size -= end - rbase;
			type->total_size -= end - rbase;
			memblock_insert_region(type, idx--, rbase, end - rbase, 0, rgn->flags);
		} else {
			if (!*end_rgn)
				*start_rgn = (int)idx;
			*end_rgn = (int)idx + 1;
		}
	}

	return 0;
}

int memblock_remove_range(struct memblock_type *type, phys_addr_t base, phys_addr_t size)
{
	int start_rgn, end_rgn;
	int ret = memblock_isolate_range(type, base, size, &start_rgn, &end_rgn);

	if (ret)
		return ret;

	for (int i = end_rgn - 1; i >= start_rgn; i--)
		memblock_remove_region(type, (unsigned long)i);
	return 0;
}

int memblock_remove(phys_addr_t base, phys_addr_t size)
{
	phys_addr_t end = base + size - 1;

	memblock_dbg("memblock_remove: [%pa-%pa] %pS\n", &base, &end, RET_IP);
	return memblock_remove_range(&memblock.memory, base, size);
}

int memblock_free(phys_addr_t base, phys_addr_t size)
{
	phys_addr_t end = base + size - 1;

	memblock_dbg("   memblock_free: [%pa-%pa] %pF\n", &base, &end, RET_IP);
	return memblock_remove_range(&memblock.reserved, base, size);
}

int memblock_reserve(phys_addr_t base, phys_addr_t size)
{
	phys_addr_t end = base + size - 1;

	memblock_dbg("memblock_reserve: [%pa-%pa] %pF\n", &base, &end, RET_IP);
	return memblock_add_range(&memblock.reserved, base, size, MAX_NUMNODES, MEMBLOCK_NONE);
}

/* Sets (set) or clears flag on the part of memory that the range covers. */
static int memblock_setclr_flag(phys_addr_t base, phys_addr_t size, bool set,
				enum memblock_flags flag)
{
	struct memblock_type *type = &memblock.memory;
	int start_rgn, end_rgn;
	int ret = memblock_isolate_range(type, base, size, &start_rgn, &end_rgn);

	if (ret)
		return ret;

	for (int i = start_rgn; i < end_rgn; i++) {
		struct memblock_region *r = &type->regions[i];

		r->flags = set ? memblock_flags_or(r->flags, flag) : memblock_flags_clear(r->flags, flag);
	}

	memblock_merge_regions(type);
	return 0;
}

int memblock_mark_hotplug(phys_addr_t base, phys_addr_t size)
{
	return memblock_setclr_flag(base, size, true, MEMBLOCK_HOTPLUG);
}

int memblock_clear_hotplug(phys_addr_t base, phys_addr_t size)
{
	return memblock_setclr_flag(base, size, false, MEMBLOCK_HOTPLUG);
}

int memblock_mark_mirror(phys_addr_t base, phys_addr_t size)
{
	system_has_some_mirror = true;
	return memblock_setclr_flag(base, size, true, MEMBLOCK_MIRROR);
}

int memblock_mark_nomap(phys_addr_t base, phys_addr_t size)
{
	return memblock_setclr_flag(base, size, true, MEMBLOCK_NOMAP);
}

int memblock_clear_nomap(phys_addr_t base, phys_addr_t size)
{
	return memblock_setclr_flag(base, size, false, MEMBLOCK_NOMAP);
}

/* Whether the range cursors should skip region m. */
static bool memblock_skip_region(const struct memblock_region *m, int nid,
				 enum memblock_flags flags)
{
	/* This system has one node: a region belongs to node 0. */
	if (nid != NUMA_NO_NODE && nid != 0)
		return true;
	if ((flags & MEMBLOCK_MIRROR) && !memblock_is_mirror(m))
		return true;
	if (!(flags & MEMBLOCK_NOMAP) && memblock_is_nomap(m))
		return true;
	return false;
}

static inline void memblock_put_range(phys_addr_t start, phys_addr_t end,
				      phys_addr_t *out_start, phys_addr_t *out_end,
				      int *out_nid)
{
	if (out_start)
		*out_start = start;
	if (out_end)
		*out_end = end;
	if (out_nid)
		*out_nid = 0;
}

static inline u64 memblock_cursor(long idx_a, long idx_b)
{
	return (u64)(u32)idx_a | ((u64)(u32)idx_b << 32);
}

/* Gap k of type_b: from the end of region k - 1 (0 for the first) to region k's base. */
static inline void memblock_gap(const struct memblock_type *type_b, long k, phys_addr_t *start,
				phys_addr_t *end)
{
	const struct memblock_region *r = &type_b->regions[k];

	*start = k ? r[-1].base + r[-1].size : 0;
	*end = k < (long)type_b->cnt ? r->base : PHYS_ADDR_MAX;
}

void __next_mem_range(u64 *idx, int nid, enum memblock_flags flags, struct memblock_type *type_a,
		      struct memblock_type *type_b, phys_addr_t *out_start, phys_addr_t *out_end,
		      int *out_nid)
{
	long idx_a = (long)(u32)(*idx & 0xffffffff);
	long idx_b = (long)(u32)(*idx >> 32);

	if (WARN_ONCE(nid == MAX_NUMNODES,
		      "Usage of MAX_NUMNODES is deprecated. Use NUMA_NO_NODE instead\n"))
		nid = NUMA_NO_NODE;

	for (; idx_a < (long)type_a->cnt; idx_a++) {
		const struct memblock_region *m = &type_a->regions[idx_a];
		phys_addr_t m_start = m->base;
		phys_addr_t m_end = m->base + m->size;

		if (memblock_skip_region(m, nid, flags))
			continue;

		if (!type_b) {
			memblock_put_range(m_start, m_end, out_start, out_end, out_nid);
			*idx = memblock_cursor(idx_a + 1, idx_b);
			return;
		}

		/* The gaps of type_b, including the one above its last region. */
		for (; idx_b < (long)type_b->cnt + 1; idx_b++) {
			phys_addr_t r_start, r_end;

			memblock_gap(type_b, idx_b, &r_start, &r_end);
			if (r_start >= m_end)
				break;
			if (m_start < r_end) {
				memblock_put_range(max_t(phys_addr_t, m_start, r_start),
						   min_t(phys_addr_t, m_end, r_end), out_start,
						   out_end, out_nid);
				if (m_end <= r_end)
					idx_a++;
				else
					idx_b++;
				*idx = memblock_cursor(idx_a, idx_b);
				return;
			}
		}
	}

	*idx = ULLONG_MAX;
}

void __next_mem_range_rev(u64 *idx, int nid, enum memblock_flags flags,
			  struct memblock_type *type_a, struct memblock_type *type_b,
			  phys_addr_t *out_start, phys_addr_t *out_end, int *out_nid)
{
	long idx_a = (long)(s32)(u32)(*idx & 0xffffffff);
	long idx_b = (long)(s32)(u32)(*idx >> 32);

	if (WARN_ONCE(nid == MAX_NUMNODES,
		      "Usage of MAX_NUMNODES is deprecated. Use NUMA_NO_NODE instead\n"))
		nid = NUMA_NO_NODE;

	if (*idx == (u64)ULLONG_MAX) {
		idx_a = (long)type_a->cnt - 1;
		idx_b = type_b ? (long)type_b->cnt : 0;
	}

	for (; idx_a >= 0; idx_a--) {
		const struct memblock_region *m = &type_a->regions[idx_a];
		phys_addr_t m_start = m->base;
		phys_addr_t m_end = m->base + m->size;

		if (memblock_skip_region(m, nid, flags))
			continue;

		if (!type_b) {
			memblock_put_range(m_start, m_end, out_start, out_end, out_nid);
			*idx = memblock_cursor(idx_a - 1, idx_b);
			return;
		}

		for (; idx_b >= 0; idx_b--) {
			phys_addr_t r_start, r_end;

			memblock_gap(type_b, idx_b, &r_start, &r_end);
			if (r_end <= m_start)
				break;
			if (m_end > r_start) {
				memblock_put_range(max_t(phys_addr_t, m_start, r_start),
						   min_t(phys_addr_t, m_end, r_end), out_start,
						   out_end, out_nid);
				if (m_start >= r_start)
					idx_a--;
				else
					idx_b--;
				*idx = memblock_cursor(idx_a, idx_b);
				return;
			}
		}
	}

	*idx = ULLONG_MAX;
}

void __next_reserved_mem_region(u64 *idx, phys_addr_t *out_start, phys_addr_t *out_end)
{
	struct memblock_type *type = &memblock.reserved;

	if (*idx < type->cnt) {
		const struct memblock_region *r = &type->regions[*idx];

		if (out_start)
			*out_start = r->base;
		if (out_end)
			*out_end = r->base + r->size - 1;
		*idx += 1;
		return;
	}

	*idx = ULLONG_MAX;
}

static phys_addr_t __memblock_find_range_bottom_up(phys_addr_t start, phys_addr_t end,
						   phys_addr_t size, phys_addr_t align, int nid,
						   enum memblock_flags flags)
{
	phys_addr_t this_start, this_end, cand;
	u64 i;

	for_each_free_mem_range(i, nid, flags, &this_start, &this_end, NULL) {
		this_start = clamp_t(phys_addr_t, this_start, start, end);
		this_end = clamp_t(phys_addr_t, this_end, start, end);

		cand = round_up(this_start, align);
		if (cand < this_end && this_end - cand >= size)
			return cand;
	}
	return 0;
}

static phys_addr_t __memblock_find_range_top_down(phys_addr_t start, phys_addr_t end,
						  phys_addr_t size, phys_addr_t align, int nid,
						  enum memblock_flags flags)
{
	phys_addr_t this_start, this_end, cand;
	u64 i;

	for_each_free_mem_range_reverse(i, nid, flags, &this_start, &this_end, NULL) {
		this_start = clamp_t(phys_addr_t, this_start, start, end);
		this_end = clamp_t(phys_addr_t, this_end, start, end);

		if (this_end < size)
			continue;

		cand = round_down(this_end - size, align);
		if (cand >= this_start)
			return cand;
	}
	return 0;
}

phys_addr_t memblock_find_in_range_node(phys_addr_t size, phys_addr_t align, phys_addr_t start,
					phys_addr_t end, int nid, enum memblock_flags flags)
{
	if (end == MEMBLOCK_ALLOC_ACCESSIBLE)
		end = memblock.current_limit;

	/* The first page of physical memory is never handed out. */
	start = max_t(phys_addr_t, start, MEMBLOCK_PAGE_SIZE);
	end = max_t(phys_addr_t, start, end);

	if (memblock_bottom_up())
		return __memblock_find_range_bottom_up(start, end, size, align, nid, flags);
	return __memblock_find_range_top_down(start, end, size, align, nid, flags);
}

phys_addr_t memblock_find_in_range(phys_addr_t start, phys_addr_t end, phys_addr_t size,
				   phys_addr_t align)
{
	enum memblock_flags flags = choose_memblock_flags();
	phys_addr_t ret;

again:
	ret = memblock_find_in_range_node(size, align, start, end, NUMA_NO_NODE, flags);

	if (!ret && (flags & MEMBLOCK_MIRROR)) {
		pr_warn("Could not allocate %pap bytes of mirrored memory\n", &size);
		flags = memblock_flags_clear(flags, MEMBLOCK_MIRROR);
		goto again;
	}
	return ret;
}

static phys_addr_t __init memblock_alloc_range_nid(phys_addr_t size, phys_addr_t align,
					    phys_addr_t start, phys_addr_t end, int nid,
					    enum memblock_flags flags)
{
	phys_addr_t found;

	if (!align)
		align = MEMBLOCK_CACHE_BYTES;

	found = memblock_find_in_range_node(size, align, start, end, nid, flags);
	if (found && !memblock_reserve(found, size))
		return found;
	return 0;
}

phys_addr_t __init memblock_alloc_range(phys_addr_t size, phys_addr_t align, phys_addr_t start,
				 phys_addr_t end, enum memblock_flags flags)
{
	return memblock_alloc_range_nid(size, align, start, end, NUMA_NO_NODE, flags);
}

phys_addr_t __init memblock_alloc_base_nid(phys_addr_t size, phys_addr_t align, phys_addr_t max_addr,
				    int nid, enum memblock_flags flags)
{
	return memblock_alloc_range_nid(size, align, 0, max_addr, nid, flags);
}

phys_addr_t __init memblock_alloc_nid(phys_addr_t size, phys_addr_t align, int nid)
{
	enum memblock_flags flags = choose_memblock_flags();
	phys_addr_t ret;

again:
	ret = memblock_alloc_base_nid(size, align, MEMBLOCK_ALLOC_ACCESSIBLE, nid, flags);
	if (!ret && (flags & MEMBLOCK_MIRROR)) {
		flags = memblock_flags_clear(flags, MEMBLOCK_MIRROR);
		goto again;
	}
	return ret;
}

phys_addr_t __init __memblock_alloc_base(phys_addr_t size, phys_addr_t align, phys_addr_t max_addr)
{
	return memblock_alloc_base_nid(size, align, max_addr, NUMA_NO_NODE, MEMBLOCK_NONE);
}

phys_addr_t __init memblock_alloc_base(phys_addr_t size, phys_addr_t align, phys_addr_t max_addr)
{
	phys_addr_t alloc = __memblock_alloc_base(size, align, max_addr);

	if (alloc == 0)
		panic("ERROR: Failed to allocate %pa bytes below %pa.\n", &size, &max_addr);
	return alloc;
}

phys_addr_t __init memblock_alloc(phys_addr_t size, phys_addr_t align)
{
	return memblock_alloc_base(size, align, MEMBLOCK_ALLOC_ACCESSIBLE);
}

phys_addr_t __init memblock_alloc_try_nid(phys_addr_t size, phys_addr_t align, int nid)
{
	phys_addr_t res = memblock_alloc_nid(size, align, nid);

	if (res)
		return res;
	return memblock_alloc_base(size, align, MEMBLOCK_ALLOC_ACCESSIBLE);
}

/*
 * Finds and reserves boot memory for the linear-map allocators, dropping
 * first the node, then min_addr, then the mirror requirement.
 */
static void *__init memblock_virt_alloc_internal(phys_addr_t size, phys_addr_t align,
					  phys_addr_t min_addr, phys_addr_t max_addr, int nid)
{
	enum memblock_flags flags = choose_memblock_flags();
	phys_addr_t alloc;

	if (WARN_ONCE(nid == MAX_NUMNODES,
		      "Usage of MAX_NUMNODES is deprecated. Use NUMA_NO_NODE instead\n"))
		nid = NUMA_NO_NODE;

	/* Too late for boot memory: the slab allocator serves the caller. */
	if (WARN_ON_ONCE(memblock_slab_up()))
		return __kmalloc((size_t)size, GFP_NOWAIT | __GFP_ZERO);

	if (!align)
		align = MEMBLOCK_CACHE_BYTES;

	if (max_addr > memblock.current_limit)
		max_addr = memblock.current_limit;
again:
	alloc = memblock_find_in_range_node(size, align, min_addr, max_addr, nid, flags);
	if (alloc && !memblock_reserve(alloc, size))
		return __va(alloc);

	if (nid != NUMA_NO_NODE) {
		alloc = memblock_find_in_range_node(size, align, min_addr, max_addr, NUMA_NO_NODE,
						    flags);
		if (alloc && !memblock_reserve(alloc, size))
			return __va(alloc);
	}

	if (min_addr) {
		min_addr = 0;
		goto again;
	}

	if (flags & MEMBLOCK_MIRROR) {
		flags = memblock_flags_clear(flags, MEMBLOCK_MIRROR);
		pr_warn("Could not allocate %pap bytes of mirrored memory\n", &size);
		goto again;
	}

	return NULL;
}

#define memblock_virt_dbg(name, size, align, nid, min_addr, max_addr, caller)                 \
	memblock_dbg("%s: %llu bytes align=0x%llx nid=%d from=%pa max_addr=%pa %pF\n", name,   \
		     (unsigned long long)(size), (unsigned long long)(align), nid, &(min_addr), \
		     &(max_addr), caller)

void *__init memblock_virt_alloc_try_nid_raw(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
				      phys_addr_t max_addr, int nid)
{
	memblock_virt_dbg("memblock_virt_alloc_try_nid_raw", size, align, nid, min_addr, max_addr,
			  RET_IP);
	return memblock_virt_alloc_internal(size, align, min_addr, max_addr, nid);
}

void *__init memblock_virt_alloc_try_nid_nopanic(phys_addr_t size, phys_addr_t align,
					  phys_addr_t min_addr, phys_addr_t max_addr, int nid)
{
	void *ptr;

	memblock_virt_dbg("memblock_virt_alloc_try_nid_nopanic", size, align, nid, min_addr,
			  max_addr, RET_IP);
	ptr = memblock_virt_alloc_internal(size, align, min_addr, max_addr, nid);
	if (ptr)
		memset(ptr, 0, (size_t)size);
	return ptr;
}

void *__init memblock_virt_alloc_try_nid(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
				  phys_addr_t max_addr, int nid)
{
	void *ptr;

	memblock_virt_dbg("memblock_virt_alloc_try_nid", size, align, nid, min_addr, max_addr,
			  RET_IP);
	ptr = memblock_virt_alloc_internal(size, align, min_addr, max_addr, nid);
	if (ptr) {
		memset(ptr, 0, (size_t)size);
		return ptr;
	}

	panic("%s: Failed to allocate %llu bytes align=0x%llx nid=%d from=%pa max_addr=%pa\n",
	      "memblock_virt_alloc_try_nid", (unsigned long long)size, (unsigned long long)align,
	      nid, &min_addr, &max_addr);
}

void __init __memblock_free_early(phys_addr_t base, phys_addr_t size)
{
	memblock_free(base, size);
}

phys_addr_t memblock_phys_mem_size(void)
{
	return memblock.memory.total_size;
}

phys_addr_t memblock_reserved_size(void)
{
	return memblock.reserved.total_size;
}

phys_addr_t __init memblock_mem_size(unsigned long limit_pfn)
{
	unsigned long pages = 0;
	struct memblock_region *r;

	for_each_memblock(memory, r) {
		unsigned long start_pfn = memblock_region_memory_base_pfn(r);
		unsigned long end_pfn = memblock_region_memory_end_pfn(r);

		start_pfn = min_t(unsigned long, start_pfn, limit_pfn);
		end_pfn = min_t(unsigned long, end_pfn, limit_pfn);
		pages += end_pfn - start_pfn;
	}

	return (phys_addr_t)pages << MEMBLOCK_PAGE_SHIFT;
}

phys_addr_t memblock_start_of_DRAM(void)
{
	return memblock.memory.regions[0].base;
}

phys_addr_t memblock_end_of_DRAM(void)
{
	const struct memblock_region *last = &memblock.memory.regions[memblock.memory.cnt - 1];

	return last->base + last->size;
}

/*
 * The address reached after `limit` bytes of memory, counted region by
 * region from the lowest; PHYS_ADDR_MAX when memory holds no more than that.
 */
static phys_addr_t __init __find_max_addr(phys_addr_t limit)
{
	phys_addr_t max_addr = PHYS_ADDR_MAX;
	struct memblock_region *r;

	for_each_memblock(memory, r) {
		if (limit <= r->size) {
			max_addr = r->base + limit;
			break;
		}
		limit -= r->size;
	}

	return max_addr;
}

void __init memblock_enforce_memory_limit(phys_addr_t limit)
{
	phys_addr_t max_addr;

	if (!limit)
		return;

	max_addr = __find_max_addr(limit);
	if (max_addr == PHYS_ADDR_MAX)
		return;

	memblock_remove_range(&memblock.memory, max_addr, PHYS_ADDR_MAX);
	memblock_remove_range(&memblock.reserved, max_addr, PHYS_ADDR_MAX);
}

void __init memblock_cap_memory_range(phys_addr_t base, phys_addr_t size)
{
	int start_rgn, end_rgn;

	if (!size)
		return;

	if (memblock_isolate_range(&memblock.memory, base, size, &start_rgn, &end_rgn))
		return;

	/* Outside the range only NOMAP memory stays. */
	for (long i = (long)memblock.memory.cnt - 1; i >= end_rgn; i--)
		if (!memblock_is_nomap(&memblock.memory.regions[i]))
			memblock_remove_region(&memblock.memory, (unsigned long)i);

	for (long i = start_rgn - 1; i >= 0; i--)
		if (!memblock_is_nomap(&memblock.memory.regions[i]))
			memblock_remove_region(&memblock.memory, (unsigned long)i);

	memblock_remove_range(&memblock.reserved, 0, base);
	memblock_remove_range(&memblock.reserved, base + size, PHYS_ADDR_MAX);
}

void __init memblock_mem_limit_remove_map(phys_addr_t limit)
{
	phys_addr_t max_addr;

	if (!limit)
		return;

	max_addr = __find_max_addr(limit);
	if (max_addr == PHYS_ADDR_MAX)
		return;

	memblock_cap_memory_range(0, max_addr);
}

/* Binary search: the index of the region holding addr, or -1. */
static long memblock_search(struct memblock_type *type, phys_addr_t addr)
{
	unsigned long left = 0, right = type->cnt;

	while (left < right) {
		unsigned long mid = (right + left) / 2;

		if (addr < type->regions[mid].base)
			right = mid;
		else if (addr >= type->regions[mid].base + type->regions[mid].size)
			left = mid + 1;
		else
			return (long)mid;
	}
	return -1;
}

bool memblock_is_reserved(phys_addr_t addr)
{
	return memblock_search(&memblock.reserved, addr) != -1;
}

bool memblock_is_memory(phys_addr_t addr)
{
	return memblock_search(&memblock.memory, addr) != -1;
}

bool memblock_is_map_memory(phys_addr_t addr)
{
	long i = memblock_search(&memblock.memory, addr);

	if (i == -1)
		return false;
	return !memblock_is_nomap(&memblock.memory.regions[i]);
}

bool memblock_is_region_memory(phys_addr_t base, phys_addr_t size)
{
	long idx = memblock_search(&memblock.memory, base);
	phys_addr_t end = base + memblock_cap_size(base, &size);

	if (idx == -1)
		return false;
	return memblock.memory.regions[idx].base + memblock.memory.regions[idx].size >= end;
}

bool memblock_is_region_reserved(phys_addr_t base, phys_addr_t size)
{
	memblock_cap_size(base, &size);
	return memblock_overlaps_region(&memblock.reserved, base, size);
}

/*
 * Shrinks every memory region to align boundaries at both ends; a region
 * that vanishes is deleted. total_size follows the trimmed sizes.
 */
void memblock_trim_memory(phys_addr_t align)
{
	struct memblock_type *type = &memblock.memory;
	unsigned long i = 0;

	while (i < type->cnt) {
		struct memblock_region *r = &type->regions[i];
		phys_addr_t orig_start = r->base;
		phys_addr_t orig_end = r->base + r->size;
		phys_addr_t start = round_up(orig_start, align);
		phys_addr_t end = round_down(orig_end, align);

		if (start == orig_start && end == orig_end) {
			i++;
			continue;
		}

		if (start < end) {
			type->total_size -= r->size - (end - start);
			r->base = start;
			r->size = end - start;
			i++;
		} else {
			memblock_remove_region(type, i);
		}
	}
}

void memblock_set_current_limit(phys_addr_t limit)
{
	memblock.current_limit = limit;
}

phys_addr_t memblock_get_current_limit(void)
{
	return memblock.current_limit;
}

void __init memblock_allow_resize(void)
{
	memblock_can_resize = 1;
}

static void memblock_dump(struct memblock_type *type)
{
	pr_info(" %s.cnt  = 0x%lx\n", type->name, type->cnt);

	for (unsigned long idx = 0; idx < type->cnt; idx++) {
		const struct memblock_region *rgn = &type->regions[idx];
		phys_addr_t base = rgn->base;
		phys_addr_t size = rgn->size;
		phys_addr_t end = base + size - 1;

		pr_info(" %s[%#x]\t[%pa-%pa], %pa bytes%s flags: %#x\n", type->name,
			(unsigned int)idx, &base, &end, &size, "", (unsigned int)rgn->flags);
	}
}

void __memblock_dump_all(void)
{
	pr_info("MEMBLOCK configuration:\n");
	pr_info(" memory size = %pa reserved size = %pa\n", &memblock.memory.total_size,
		&memblock.reserved.total_size);

	memblock_dump(&memblock.memory);
	memblock_dump(&memblock.reserved);
}

/* "memblock=debug": the operations print what they do. */
static int __init early_memblock(char *p)
{
	if (p && strstr(p, "debug"))
		memblock_debug = 1;
	return 0;
}
early_param("memblock", early_memblock);
