// SPDX-License-Identifier: GPL-2.0
/*
 * Slab pages and cache maintenance: allocating and formatting the pages of
 * a new slab (in address order or in a random order drawn once per cache),
 * returning empty slabs, flushing CPU state, shrinking, and the teardown of
 * a cache.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/page-flags.h>
#include <norva/printk.h>
#include <norva/random.h>
#include <norva/rcupdate.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
#include <norva/string.h>
#include <norva/vmstat.h>

#include <norva/sched.h>
#include <norva/swap.h>

#include "slab.h"

extern "C" {

/* Caller flags a slab may carry: the reclaim and constraint bits. */
#define SLAB_GFP_KEEP 0x006F3EE0u
/* Caller flags a slab may never carry: high memory, DMA32, unknown bits. */
#define GFP_SLAB_BUG_MASK (__GFP_HIGHMEM | GFP_DMA32 | ~0x7fffffu)

void *fixup_red_left(struct kmem_cache *s, void *p)
{
	if (s->flags & SLAB_RED_ZONE)
		p = (char *)p + s->red_left_pad;
	return p;
}

/* --- Random order of objects ----------------------------------------- */

int init_cache_random_seq(struct kmem_cache *s)
{
	unsigned int count = oo_objects(s->oo);
	struct rnd_state state;
	u32 r, i;

	if (count < 2 || s->random_seq)
		return 0;

	s->random_seq = (unsigned int *)kcalloc(count, sizeof(unsigned int), GFP_KERNEL);
	if (!s->random_seq) {
		pr_err("SLUB: Unable to initialize free list for %s\n", s->name);
		return -ENOMEM;
	}

	/* A four-word Tausworthe state from one random word, each word above its minimum. */
	r = get_random_u32();
	i = r ^ (r << 10);
	state.s1 = i < 2 ? i + 2 : i;
	state.s2 = i < 8 ? i + 8 : i;
	state.s3 = i < 16 ? i + 16 : i;
	state.s4 = i < 128 ? i + 128 : i;

	for (unsigned int k = 0; k < count; k++)
		s->random_seq[k] = k;
	for (unsigned int k = count - 1; k > 0; k--) {
		unsigned int j = prandom_u32_state(&state) % (k + 1);
		unsigned int t = s->random_seq[k];

		s->random_seq[k] = s->random_seq[j];
		s->random_seq[j] = t;
	}
	for (unsigned int k = 0; k < count; k++)
		s->random_seq[k] *= s->size;
	return 0;
}

void cache_random_seq_destroy(struct kmem_cache *s)
{
	kfree(s->random_seq);
	s->random_seq = NULL;
}

/* Prepares a new object: the debug set-up is not built, the constructor runs. */
static void setup_object(struct kmem_cache *s, struct page *page, void *object)
{
	if (unlikely(s->ctor))
		s->ctor(object);
}

/* The next offset of the sequence inside this slab (a fallback slab is shorter). */
static void *next_freelist_entry(struct kmem_cache *s, unsigned long *pos, void *start,
				 unsigned long page_limit, unsigned long freelist_count)
{
	unsigned int idx;

	do {
		idx = s->random_seq[*pos];
		*pos += 1;
		if (*pos >= freelist_count)
			*pos = 0;
	} while (unlikely(idx >= page_limit));
	return (char *)start + idx;
}

/* Links the objects in the cache's random order; false when there is none. */
static bool shuffle_freelist(struct kmem_cache *s, struct page *page)
{
	void *start, *cur, *next;
	unsigned long idx, pos, page_limit, freelist_count;

	if (page->objects < 2 || !s->random_seq)
		return false;

	freelist_count = oo_objects(s->oo);
	pos = get_random_u32() % freelist_count;
	page_limit = page->objects * s->size;
	start = fixup_red_left(s, page_address(page));

	cur = next_freelist_entry(s, &pos, start, page_limit, freelist_count);
	setup_object(s, page, cur);
	page->freelist = cur;

	for (idx = 1; idx < page->objects; idx++) {
		next = next_freelist_entry(s, &pos, start, page_limit, freelist_count);
		setup_object(s, page, next);
		set_freepointer(s, cur, next);
		cur = next;
	}
	set_freepointer(s, cur, NULL);
	return true;
}

/* --- Slab pages ------------------------------------------------------ */

static inline struct page *alloc_slab_page(struct kmem_cache *s, gfp_t flags,
					   struct kmem_cache_order_objects oo)
{
	return alloc_pages(flags, oo_order(oo));
}

static struct page *allocate_slab(struct kmem_cache *s, gfp_t flags, int node)
{
	struct page *page;
	struct kmem_cache_order_objects oo = s->oo;
	gfp_t alloc_gfp;
	void *start, *p, *next;
	bool irqs_were_on = false;
	unsigned long irqflags;

	flags &= gfp_allowed_mask;
	if (flags & __GFP_DIRECT_RECLAIM) {
		local_save_flags(irqflags);
		irqs_were_on = true;
		local_irq_enable();
	}

	flags |= s->allocflags;
	alloc_gfp = (flags | __GFP_NOWARN | __GFP_NORETRY) & ~__GFP_NOFAIL;
	if ((alloc_gfp & __GFP_DIRECT_RECLAIM) && oo_order(oo) > oo_order(s->min))
		alloc_gfp = (alloc_gfp | __GFP_NOMEMALLOC) & ~(__GFP_RECLAIM | __GFP_NOFAIL);

	page = alloc_slab_page(s, alloc_gfp, oo);
	if (unlikely(!page)) {
		oo = s->min;
		alloc_gfp = flags;
		page = alloc_slab_page(s, alloc_gfp, oo);
		if (unlikely(!page))
			goto out;
	}

	page->objects = oo_objects(oo);
	page->slab_cache = s;
	__SetPageSlab(page);
	if (page_is_pfmemalloc(page))
		SetPageActive(page);

	start = page_address(page);
	if (unlikely(s->flags & SLAB_POISON))
		memset(start, 0x5a, PAGE_SIZE << oo_order(oo));

	if (!shuffle_freelist(s, page)) {
		start = fixup_red_left(s, start);
		setup_object(s, page, start);
		page->freelist = start;
		p = start;
		for (unsigned int idx = 0; idx < page->objects - 1; idx++) {
			next = (char *)p + s->size;
			setup_object(s, page, next);
			set_freepointer(s, p, next);
			p = next;
		}
		set_freepointer(s, p, NULL);
	}

	page->inuse = page->objects;
	page->frozen = 1;

out:
	if (irqs_were_on)
		local_irq_restore(irqflags);
	if (!page)
		return NULL;

	mod_node_page_state(page_pgdat(page),
			    (s->flags & SLAB_RECLAIM_ACCOUNT) ? NR_SLAB_RECLAIMABLE
							      : NR_SLAB_UNRECLAIMABLE,
			    1L << oo_order(oo));
	struct kmem_cache_node *n = get_node(s, 0);
	if (likely(n)) {
		atomic_long_inc(&n->nr_slabs);
		atomic_long_add(page->objects, &n->total_objects);
	}
	return page;
}

struct page *new_slab(struct kmem_cache *s, gfp_t flags, int node)
{
	if (unlikely(flags & GFP_SLAB_BUG_MASK)) {
		gfp_t invalid_mask = flags & GFP_SLAB_BUG_MASK;

		flags &= ~GFP_SLAB_BUG_MASK;
		pr_warn("Unexpected gfp: %#x (%pGg). Fixing up to gfp: %#x (%pGg). Fix your code!\n",
			invalid_mask, &invalid_mask, flags, &flags);
	}
	return allocate_slab(s, flags & SLAB_GFP_KEEP, node);
}

static void __free_slab(struct kmem_cache *s, struct page *page)
{
	unsigned int order = compound_order(page);
	int pages = 1 << order;

	mod_node_page_state(page_pgdat(page),
			    (s->flags & SLAB_RECLAIM_ACCOUNT) ? NR_SLAB_RECLAIMABLE
							      : NR_SLAB_UNRECLAIMABLE,
			    -pages);
	__ClearPageActive(page);
	__ClearPageSlab(page);
	page->mapping = NULL;
	/* A reclaiming task counts the pages its shrinkers gave back. */
	if (current->reclaim_state)
		current->reclaim_state->reclaimed_slab += (unsigned long)pages;
	__free_pages(page, order);
}

static void rcu_free_slab(struct rcu_head *h)
{
	struct page *page = container_of(h, struct page, rcu_head);

	__free_slab(page->slab_cache, page);
}

void discard_slab(struct kmem_cache *s, struct page *page)
{
	struct kmem_cache_node *n = get_node(s, 0);

	atomic_long_dec(&n->nr_slabs);
	atomic_long_sub(page->objects, &n->total_objects);
	if (unlikely(s->flags & SLAB_DESTROY_BY_RCU))
		call_rcu_sched(&page->rcu_head, rcu_free_slab);
	else
		__free_slab(s, page);
}

/* --- Flushing -------------------------------------------------------- */

/* Gives back a CPU's slab and partial chain; interrupts are disabled. */
static void __flush_cpu_slab(struct kmem_cache *s, unsigned int cpu)
{
	struct kmem_cache_cpu *c = &s->cpu_slab[cpu];

	if (c->page)
		deactivate_slab(s, c->page, c->freelist, c);
	unfreeze_partials(s, c);
}

static bool has_cpu_slab(unsigned int cpu, struct kmem_cache *s)
{
	struct kmem_cache_cpu *c = &s->cpu_slab[cpu];

	return c->page || c->partial;
}

void flush_cpu_slab_on(struct kmem_cache *s, unsigned int cpu)
{
	unsigned long flags;

	local_irq_save(flags);
	__flush_cpu_slab(s, cpu);
	local_irq_restore(flags);
}

/*
 * Flushes every CPU that holds slabs of s. Secondary CPUs are not brought
 * up yet, so only the running CPU can hold any; the state of a CPU that is
 * not online is flushed from here, as when a CPU dies.
 */
void flush_all(struct kmem_cache *s)
{
	unsigned int self = slab_cpu();

	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++) {
		if (!has_cpu_slab(cpu, s))
			continue;
		WARN_ON_ONCE(cpu != self && cpu_online(cpu));
		flush_cpu_slab_on(s, cpu);
	}
}

int slub_cpu_dead(unsigned int cpu)
{
	struct kmem_cache *s;

	mutex_lock(&slab_mutex);
	list_for_each_entry(s, &slab_caches, list)
		flush_cpu_slab_on(s, cpu);
	mutex_unlock(&slab_mutex);
	return 0;
}

/* --- Shrinking and teardown ------------------------------------------ */

#define SHRINK_PROMOTE_MAX 32

int __kmem_cache_shrink(struct kmem_cache *s)
{
	struct kmem_cache_node *n = get_node(s, 0);
	struct list_head discard;
	struct list_head promote[SHRINK_PROMOTE_MAX];
	struct page *page, *t;
	unsigned long flags;

	flush_all(s);
	INIT_LIST_HEAD(&discard);
	for (int i = 0; i < SHRINK_PROMOTE_MAX; i++)
		INIT_LIST_HEAD(promote + i);

	spin_lock_irqsave(&n->list_lock, flags);
	list_for_each_entry_safe(page, t, &n->partial, slab_list) {
		int free = page->objects - page->inuse;

		barrier();
		BUG_ON(free <= 0);
		if (free == (int)page->objects) {
			list_move(&page->slab_list, &discard);
			n->nr_partial--;
		} else if (free <= SHRINK_PROMOTE_MAX) {
			list_move(&page->slab_list, promote + free - 1);
		}
	}
	/* Fewest free objects first: those slabs fill up and leave the list. */
	for (int i = SHRINK_PROMOTE_MAX - 1; i >= 0; i--)
		list_splice(promote + i, &n->partial);
	spin_unlock_irqrestore(&n->list_lock, flags);

	list_for_each_entry_safe(page, t, &discard, slab_list)
		discard_slab(s, page);

	return atomic_long_read(&n->nr_slabs) ? 1 : 0;
}

int kmem_cache_shrink(struct kmem_cache *s)
{
	return __kmem_cache_shrink(s);
}
EXPORT_SYMBOL(kmem_cache_shrink);

void get_map(struct kmem_cache *s, struct page *page, unsigned long *map)
{
	void *addr = page_address(page);
	unsigned int n = 0;

	for (void *p = page->freelist; p && n < page->objects; p = get_freepointer(s, p), n++)
		set_bit(((char *)p - (char *)fixup_red_left(s, addr)) / s->size, map);
}

/*
 * The report header of a slab problem: the cache, the taint state and the
 * text, framed, then the slab's own line. The kernel is tainted.
 */
static __printf(3, 4) void slab_err_header(struct kmem_cache *s, struct page *page,
					   const char *fmt, ...)
{
	char buf[100];
	va_list args;

	va_start(args, fmt);
	vsnprintf(buf, sizeof(buf), fmt, args);
	va_end(args);
	pr_err("=============================================================================\n");
	pr_err("BUG %s (%s): %s\n", s->name, print_tainted(), buf);
	pr_err("-----------------------------------------------------------------------------\n\n");
	add_taint(TAINT_BAD_PAGE, LOCKDEP_NOW_UNRELIABLE);
	pr_err("INFO: Slab 0x%p objects=%u used=%u fp=0x%p flags=0x%04lx\n", page, page->objects,
	       page->inuse, page->freelist, page->flags);
}

/* Reports the objects still allocated in a slab at teardown. */
static void list_slab_objects(struct kmem_cache *s, struct page *page, const char *text)
{
	void *addr = page_address(page);
	unsigned long *map;
	void *p;

	map = (unsigned long *)kcalloc(BITS_TO_LONGS(page->objects), sizeof(long), GFP_ATOMIC);
	if (!map)
		return;
	slab_err_header(s, page, text, s->name);
	slab_lock(page);
	get_map(s, page, map);
	slab_unlock(page);
	for (unsigned int i = 0; i < page->objects; i++) {
		p = fixup_red_left(s, (char *)addr + i * s->size);
		if (!test_bit(i, map))
			pr_err("INFO: Object 0x%p @offset=%tu\n", p, (char *)p - (char *)addr);
	}
	kfree(map);
}

/* Frees the empty partial slabs; reports the others. Interrupts must be enabled. */
static void free_partial(struct kmem_cache *s, struct kmem_cache_node *n)
{
	struct list_head discard;
	struct page *page, *h;

	BUG_ON(irqs_disabled());
	INIT_LIST_HEAD(&discard);
	spin_lock_irq(&n->list_lock);
	list_for_each_entry_safe(page, h, &n->partial, slab_list) {
		if (!page->inuse) {
			remove_partial(n, page);
			list_add(&page->slab_list, &discard);
		} else {
			list_slab_objects(s, page, "Objects remaining in %s on __kmem_cache_shutdown()");
		}
	}
	spin_unlock_irq(&n->list_lock);

	list_for_each_entry_safe(page, h, &discard, slab_list)
		discard_slab(s, page);
}

bool __kmem_cache_empty(struct kmem_cache *s)
{
	struct kmem_cache_node *n = get_node(s, 0);

	return !n || (!node_nr_partial(n) && !atomic_long_read(&n->nr_slabs));
}

int __kmem_cache_shutdown(struct kmem_cache *s)
{
	struct kmem_cache_node *n = get_node(s, 0);

	flush_all(s);
	if (n) {
		free_partial(s, n);
		if (node_nr_partial(n) || atomic_long_read(&n->nr_slabs))
			return 1;
	}
	return 0;
}

void __kmem_cache_release(struct kmem_cache *s)
{
	cache_random_seq_destroy(s);
	if (s->node[0]) {
		kmem_cache_free(kmem_cache_node, s->node[0]);
		s->node[0] = NULL;
	}
}

} /* extern "C" */
