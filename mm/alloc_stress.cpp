// SPDX-License-Identifier: GPL-2.0
/*
 * The allocator stress test of the boot option "alloc_stress=ROUNDS": once
 * the page allocator, the object caches and the vmalloc space are up, it
 * allocates and frees random sizes from every kmalloc class, blocks of every
 * page order and vmalloc areas, in a random order, with a bounded number of
 * blocks alive. Every block is filled with a pattern of its own and checked
 * before it is freed, so a block handed out twice shows up as a damaged
 * pattern. The first half of the rounds uses pages and objects only, and
 * afterwards the free page count must be back exactly where it was; the
 * second half adds vmalloc areas, after which the pages mapped by busy
 * vmalloc areas must be back where they were. (A freed vmalloc area keeps
 * its record until a grace period passes, and the vmalloc space keeps its
 * page tables, so the free page count is not exact there.) The shared zero
 * page must exist, never be handed out and still be zero at the end.
 */
#include <norva/cmdline.h>
#include <norva/gfp.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/printk.h>
#include <norva/random.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/vmalloc.h>
#include <asm/pgtable.h>

#include "slab.h"

static unsigned int alloc_stress_rounds __initdata;

static int __init alloc_stress_setup(char *str)
{
	int rounds;

	if (!get_option(&str, &rounds) || rounds <= 0) {
		pr_warn("alloc_stress: expects a number of rounds\n");
		return 0;
	}
	alloc_stress_rounds = (unsigned int)rounds;
	return 1;
}
__setup("alloc_stress=", alloc_stress_setup);

enum stress_kind { STRESS_PAGES, STRESS_KMALLOC, STRESS_VMALLOC, STRESS_KINDS };

struct stress_block {
	void *addr;
	unsigned long size;
	enum stress_kind kind;
	unsigned int order; /* pages only */
	u32 tag;
};

#define STRESS_LIVE 48
#define STRESS_STEPS 64            /* allocations per round */
#define STRESS_MAX_ORDER 6         /* highest page order taken most rounds */
#define STRESS_VMALLOC_MAX (256UL << 10)

struct stress_state {
	struct rnd_state rnd;
	struct stress_block live[STRESS_LIVE];
	unsigned int nr_live;
	u32 next_tag;
	unsigned int kinds; /* how many of the kinds this phase uses */
	unsigned long allocs[STRESS_KINDS];
	unsigned long failures;
	const char *error;
};

/* Free pages of every populated zone, counted from the buddy lists themselves. */
/* A count for the boot-time self-test, which runs alone: read without the zone locks. */
static unsigned long __init stress_free_pages(void) __no_thread_safety_analysis
{
	unsigned long sum = 0;
	struct zone *zone;

	drain_local_pages(NULL);
	for_each_populated_zone(zone)
		for (unsigned int order = 0; order < MAX_ORDER; order++)
			sum += zone->free_area[order].nr_free << order;
	return sum;
}

/* Empties the per-CPU slabs and releases the empty slabs of every size class. */
static void __init stress_shrink_kmalloc(void)
{
	for (unsigned int i = 0; i < KMALLOC_CACHES; i++)
		if (kmalloc_caches[i])
			kmem_cache_shrink(kmalloc_caches[i]);
}

/* Pages mapped by the busy vmalloc areas. */
static unsigned long __init stress_vmalloc_pages(void)
{
	struct vmap_area *va;
	unsigned long sum = 0;

	list_for_each_entry(va, &vmap_area_list, list)
		if (va->vm && !(va->flags & VMAP_AREA_LAZY_FREE))
			sum += va->vm->nr_pages;
	return sum;
}

/*
 * The word at byte offset off of a block: kmalloc objects are filled
 * whole, page-sized blocks at the first and last word of every page.
 */
static u32 __init stress_word(const struct stress_block *b, unsigned long off)
{
	return b->tag * 0x9e3779b1u ^ (u32)off;
}

template <typename Fn>
static void __init stress_each_word(const struct stress_block *b, Fn fn)
{
	if (b->kind == STRESS_KMALLOC) {
		for (unsigned long off = 0; off + 4 <= b->size; off += 4)
			fn(off);
		return;
	}
	for (unsigned long page = 0; page < b->size; page += PAGE_SIZE) {
		fn(page);
		fn(page + PAGE_SIZE - 4);
	}
}

static void __init stress_fill(const struct stress_block *b)
{
	stress_each_word(b, [b](unsigned long off) {
		*(u32 *)((char *)b->addr + off) = stress_word(b, off);
	});
}

static bool __init stress_intact(const struct stress_block *b)
{
	bool ok = true;

	stress_each_word(b, [b, &ok](unsigned long off) {
		if (*(u32 *)((char *)b->addr + off) != stress_word(b, off))
			ok = false;
	});
	return ok;
}

static u32 __init stress_random(struct stress_state *st, u32 bound)
{
	return prandom_u32_state(&st->rnd) % bound;
}

/* A size within one randomly chosen size class, so every class is used. */
static unsigned long __init stress_kmalloc_size(struct stress_state *st)
{
	static const unsigned int classes[] = {8,   16,  32,   64,   96,   128,  192,
					       256, 512, 1024, 2048, 4096, 8192};
	unsigned int i = stress_random(st, ARRAY_SIZE(classes));
	unsigned int low = i ? classes[i - 1] + 1 : 1;

	return low + stress_random(st, classes[i] - low + 1);
}

static bool __init stress_alloc(struct stress_state *st, struct stress_block *b)
{
	b->kind = (enum stress_kind)stress_random(st, st->kinds);
	b->tag = ++st->next_tag;
	switch (b->kind) {
	case STRESS_PAGES: {
		/* Low orders most of the time; now and then up to the largest. */
		unsigned int top = stress_random(st, 8) ? STRESS_MAX_ORDER : MAX_ORDER - 1;
		struct page *page;

		b->order = stress_random(st, top + 1);
		b->size = PAGE_SIZE << b->order;
		page = alloc_pages(stress_random(st, 2) ? GFP_KERNEL : GFP_KERNEL | __GFP_MOVABLE,
				   b->order);
		if (page && page <= empty_zero_page && empty_zero_page < page + (1UL << b->order)) {
			st->error = "the zero page was handed out";
			__free_pages(page, b->order);
			return false;
		}
		b->addr = page ? page_address(page) : NULL;
		break;
	}
	case STRESS_KMALLOC:
		b->size = stress_kmalloc_size(st);
		b->addr = kmalloc(b->size, GFP_KERNEL);
		if (b->addr && ksize(b->addr) < b->size) {
			st->error = "ksize below the requested size";
			return false;
		}
		break;
	default:
		b->size = PAGE_ALIGN(1 + stress_random(st, STRESS_VMALLOC_MAX));
		b->addr = vmalloc(b->size);
		break;
	}
	if (!b->addr) {
		/* Memory may run short for a large order; that is no fault. */
		st->failures++;
		return false;
	}
	st->allocs[b->kind]++;
	stress_fill(b);
	return true;
}

static void __init stress_free(struct stress_state *st, struct stress_block *b)
{
	if (!stress_intact(b) && !st->error)
		st->error = b->kind == STRESS_PAGES	  ? "a page block was handed out twice"
			    : b->kind == STRESS_KMALLOC ? "a kmalloc object was handed out twice"
							: "a vmalloc area was handed out twice";
	switch (b->kind) {
	case STRESS_PAGES:
		free_pages((unsigned long)b->addr, b->order);
		break;
	case STRESS_KMALLOC:
		kfree(b->addr);
		break;
	default:
		vfree(b->addr);
		break;
	}
}

static void __init stress_round(struct stress_state *st)
{
	for (unsigned int step = 0; step < STRESS_STEPS && !st->error; step++) {
		/* Free a random live block when full, and now and then anyway. */
		if (st->nr_live == STRESS_LIVE || (st->nr_live && !stress_random(st, 3))) {
			unsigned int i = stress_random(st, st->nr_live);

			stress_free(st, &st->live[i]);
			st->live[i] = st->live[--st->nr_live];
		}
		if (stress_alloc(st, &st->live[st->nr_live]))
			st->nr_live++;
	}
}

/* Runs rounds with the first kinds kinds, then frees what is still alive. */
static void __init stress_phase(struct stress_state *st, unsigned int rounds, unsigned int kinds)
{
	st->kinds = kinds;
	for (unsigned int round = 0; round < rounds && !st->error; round++)
		stress_round(st);
	while (st->nr_live)
		stress_free(st, &st->live[--st->nr_live]);
	stress_shrink_kmalloc();
	vm_unmap_aliases();
}

void __init alloc_stress_run(void)
{
	static struct stress_state st __initdata;
	unsigned long free_before, free_after, vm_before, vm_after;
	unsigned int half = (alloc_stress_rounds + 1) / 2;

	if (!alloc_stress_rounds)
		return;
	if (!empty_zero_page) {
		pr_err("alloc_stress: FAILED: there is no zero page\n");
		return;
	}

	st.rnd = {0x12345678, 0x9abcdef0, 0x0fedcba9, 0x87654321};
	stress_shrink_kmalloc();
	vm_unmap_aliases();
	free_before = stress_free_pages();
	stress_phase(&st, half, STRESS_VMALLOC);
	free_after = stress_free_pages();
	if (!st.error && free_after != free_before)
		st.error = "pages or objects were not returned";

	vm_before = stress_vmalloc_pages();
	stress_phase(&st, alloc_stress_rounds - half, STRESS_KINDS);
	vm_after = stress_vmalloc_pages();
	if (!st.error && vm_after != vm_before)
		st.error = "vmalloc areas still map pages";
	if (!st.error && memchr_inv(page_address(empty_zero_page), 0, PAGE_SIZE))
		st.error = "the zero page is not zero";

	if (st.error) {
		pr_err("alloc_stress: FAILED: %s (free pages %lu before, %lu after)\n", st.error,
		       free_before, free_after);
		return;
	}
	pr_info("alloc_stress: %u rounds: %lu page blocks, %lu kmalloc objects, %lu vmalloc areas, %lu refused: balanced\n",
		alloc_stress_rounds, st.allocs[STRESS_PAGES], st.allocs[STRESS_KMALLOC],
		st.allocs[STRESS_VMALLOC], st.failures);
}
