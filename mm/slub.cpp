// SPDX-License-Identifier: GPL-2.0
/*
 * The object allocator's core: the encoding of free pointers, the lock-free
 * fast paths of allocation and freeing, the slow paths that move slabs
 * between a CPU and the node lists, and the opening of a cache (layout,
 * order, tuning).
 */
#include <norva/bug.h>
#include <norva/gfp.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/log2.h>
#include <norva/mm.h>
#include <norva/page-flags.h>
#include <norva/printk.h>
#include <norva/random.h>
#include <norva/export.h>
#include <norva/jiffies.h>
#include <norva/string.h>
#include <asm/barrier.h>
#include <asm/bitops.h>

#include "slab.h"

extern "C" {

unsigned int slub_min_order;
unsigned int slub_max_order = 3;
unsigned int slub_min_objects;

/* --- Free pointers ---------------------------------------------------- */

/*
 * A stored free pointer is the next object's address mixed with the
 * cache's random word and the byte-swapped address of the word itself, so
 * that an overwrite does not yield a usable pointer.
 */
static inline void *freelist_ptr(const struct kmem_cache *s, void *ptr, unsigned long ptr_addr)
{
	return (void *)((unsigned long)ptr ^ s->random ^ __builtin_bswap32((u32)ptr_addr));
}

void *get_freepointer(struct kmem_cache *s, void *object)
{
	unsigned long addr = (unsigned long)object + s->offset;

	return freelist_ptr(s, *(void **)addr, addr);
}

void set_freepointer(struct kmem_cache *s, void *object, void *fp)
{
	unsigned long addr = (unsigned long)object + s->offset;

	*(void **)addr = freelist_ptr(s, fp, addr);
}

static inline void prefetch_freepointer(const struct kmem_cache *s, void *object)
{
	if (object)
		__builtin_prefetch((char *)object + s->offset);
}

/* --- The slab lock and the page's (freelist, counters) pair ---------- */

/* Interrupts are disabled by the caller. */
static bool __cmpxchg_double_slab(struct kmem_cache *s, struct page *page, void *freelist_old,
				  unsigned long counters_old, void *freelist_new,
				  unsigned long counters_new)
{
	slab_lock(page);
	if (page->freelist == freelist_old && page->counters == counters_old) {
		page->freelist = freelist_new;
		page->counters = counters_new;
		slab_unlock(page);
		return true;
	}
	slab_unlock(page);
	cpu_relax();
	return false;
}

bool cmpxchg_double_slab(struct kmem_cache *s, struct page *page, void *freelist_old,
			 unsigned long counters_old, void *freelist_new, unsigned long counters_new)
{
	unsigned long flags;
	bool ok;

	local_irq_save(flags);
	ok = __cmpxchg_double_slab(s, page, freelist_old, counters_old, freelist_new, counters_new);
	local_irq_restore(flags);
	return ok;
}

/* The counters word with its three fields, built outside any page. */
union slab_counters {
	unsigned long counters;
	struct {
		unsigned inuse : 16;
		unsigned objects : 15;
		unsigned frozen : 1;
	};
};
static_assert(sizeof(union slab_counters) == sizeof(unsigned long));

/* --- Per-CPU fast paths ---------------------------------------------- */

/*
 * The fast paths pop and push the head of this CPU's free list with local
 * interrupts masked: the kernel is not preemptible and nothing else touches
 * a CPU's record, so with interrupts off nothing can come between the read
 * and the update, and no exchange is needed. The transaction number still
 * advances with every change of the list.
 */
static inline unsigned long next_tid(unsigned long tid) { return tid + 1; }

/* --- Node partial lists ---------------------------------------------- */

/* Before the node is in use: nobody else looks at its lists yet. */
void init_kmem_cache_node(struct kmem_cache_node *n) __no_thread_safety_analysis
{
	n->nr_partial = 0;
	spin_lock_init(&n->list_lock);
	INIT_LIST_HEAD(&n->partial);
	atomic_long_set(&n->nr_slabs, 0);
	atomic_long_set(&n->total_objects, 0);
	INIT_LIST_HEAD(&n->full);
}

static void add_full(struct kmem_cache *s, struct kmem_cache_node *n, struct page *page)
{
	if (s->flags & SLAB_STORE_USER)
		list_add(&page->slab_list, &n->full);
}

static void remove_full(struct kmem_cache *s, struct kmem_cache_node *n, struct page *page)
{
	if (s->flags & SLAB_STORE_USER)
		list_del(&page->slab_list);
}

/* --- Reserve (pfmemalloc) slabs --------------------------------------- */

static inline bool slab_pfmemalloc(struct page *page) { return PageActive(page); }

/*
 * Whether the caller may use memory taken from the reserves. Tasks that
 * reclaim memory do not exist yet, so only the flags decide.
 */
static inline bool slab_pfmemalloc_allowed(gfp_t flags)
{
	return (flags & __GFP_MEMALLOC) && !(flags & __GFP_NOMEMALLOC);
}

static inline bool pfmemalloc_match(struct page *page, gfp_t gfpflags)
{
	if (unlikely(slab_pfmemalloc(page)))
		return slab_pfmemalloc_allowed(gfpflags);
	return true;
}

/* --- Per-CPU partial chains ------------------------------------------ */

/* Holds the list lock of the node of the slab at hand, switching between nodes. */
void unfreeze_partials(struct kmem_cache *s, struct kmem_cache_cpu *c) __no_thread_safety_analysis
{
	struct kmem_cache_node *n = NULL, *n2;
	struct page *page, *discard_page = NULL;

	while ((page = c->partial)) {
		union slab_counters old, nw;

		c->partial = page->next;
		n2 = get_node(s, 0);
		if (n != n2) {
			if (n)
				spin_unlock(&n->list_lock);
			n = n2;
			spin_lock(&n->list_lock);
		}

		void *freelist;
		do {
			freelist = page->freelist;
			old.counters = page->counters;
			VM_BUG_ON(!old.frozen);
			nw.counters = old.counters;
			nw.frozen = 0;
		} while (!__cmpxchg_double_slab(s, page, freelist, old.counters, freelist,
						nw.counters));

		if (unlikely(!nw.inuse && n->nr_partial >= s->min_partial)) {
			page->next = discard_page;
			discard_page = page;
		} else {
			add_partial(n, page, true);
		}
	}
	if (n)
		spin_unlock(&n->list_lock);

	while (discard_page) {
		page = discard_page;
		discard_page = discard_page->next;
		discard_slab(s, page);
	}
}

/*
 * Pushes a frozen slab on this CPU's partial chain; with drain, a chain
 * holding more than cpu_partial free objects first goes to the node.
 */
static void put_cpu_partial(struct kmem_cache *s, struct page *page, int drain)
{
	struct page *oldpage;
	int pages, pobjects;
	unsigned long flags;

	do {
		struct kmem_cache_cpu *c = this_cpu_slab(s);

		pages = 0;
		pobjects = 0;
		oldpage = READ_ONCE(c->partial);
		if (oldpage) {
			pobjects = oldpage->pobjects;
			pages = oldpage->pages;
			if (drain && pobjects > (int)s->cpu_partial) {
				local_irq_save(flags);
				unfreeze_partials(s, this_cpu_slab(s));
				local_irq_restore(flags);
				oldpage = NULL;
				pobjects = 0;
				pages = 0;
			}
		}
		pages++;
		pobjects += page->objects - page->inuse;
		page->pages = (short)pages;
		page->pobjects = (short)pobjects;
		page->next = oldpage;

		local_irq_save(flags);
		c = this_cpu_slab(s);
		bool done = c->partial == oldpage;
		if (done)
			c->partial = page;
		local_irq_restore(flags);
		if (done)
			break;
	} while (true);

	if (unlikely(!s->cpu_partial)) {
		local_irq_save(flags);
		unfreeze_partials(s, this_cpu_slab(s));
		local_irq_restore(flags);
	}
}

/* --- Giving a CPU slab back ------------------------------------------ */

enum slab_modes { M_NONE, M_PARTIAL, M_FULL, M_FREE };

/* Takes the list lock only when the slab changes lists: a condition the analysis cannot follow. */
void deactivate_slab(struct kmem_cache *s, struct page *page, void *freelist,
		     struct kmem_cache_cpu *c)
	__no_thread_safety_analysis
{
	struct kmem_cache_node *n = get_node(s, 0);
	enum slab_modes mode = M_NONE, l = M_NONE;
	bool lock = false;
	bool tail = page->freelist != NULL; /* remote frees arrived: file at the tail */
	void *nextfree;
	union slab_counters old, nw;

	/* Stage one: every object but the last goes back on the page freelist. */
	while (freelist && (nextfree = get_freepointer(s, freelist))) {
		void *prior;
		unsigned long counters;

		do {
			prior = page->freelist;
			counters = page->counters;
			BUG_ON(freelist == prior);
			set_freepointer(s, freelist, prior);
			nw.counters = counters;
			nw.inuse--;
			VM_BUG_ON(!nw.frozen);
		} while (!__cmpxchg_double_slab(s, page, prior, counters, freelist, nw.counters));
		freelist = nextfree;
	}

	/* Stage two: unfreeze, filing the slab by its new state. */
	do {
		void *old_freelist = page->freelist;
		void *new_freelist;

		old.counters = page->counters;
		VM_BUG_ON(!old.frozen);
		nw.counters = old.counters;
		if (freelist) {
			nw.inuse--;
			set_freepointer(s, freelist, old_freelist);
			new_freelist = freelist;
		} else {
			new_freelist = old_freelist;
		}
		nw.frozen = 0;

		if (!nw.inuse && n->nr_partial >= s->min_partial) {
			mode = M_FREE;
		} else if (new_freelist) {
			mode = M_PARTIAL;
			if (!lock) {
				lock = true;
				spin_lock(&n->list_lock);
			}
		} else {
			mode = M_FULL;
			if (kmem_cache_debug(s) && !lock) {
				lock = true;
				spin_lock(&n->list_lock);
			}
		}

		if (l != mode) {
			if (l == M_PARTIAL)
				remove_partial(n, page);
			else if (l == M_FULL)
				remove_full(s, n, page);

			if (mode == M_PARTIAL)
				add_partial(n, page, tail);
			else if (mode == M_FULL)
				add_full(s, n, page);
		}
		l = mode;
		if (__cmpxchg_double_slab(s, page, old_freelist, old.counters, new_freelist,
					  nw.counters))
			break;
	} while (true);

	if (lock)
		spin_unlock(&n->list_lock);
	if (mode == M_FREE)
		discard_slab(s, page);

	c->page = NULL;
	c->freelist = NULL;
	c->tid = next_tid(c->tid);
}

/* --- Allocation slow path -------------------------------------------- */

/* Acquires a node partial slab; mode: its objects go to the CPU. */
static inline void *acquire_slab(struct kmem_cache *s, struct kmem_cache_node *n,
				 struct page *page, int mode, int *objects) __requires(n->list_lock)
{
	void *freelist;
	union slab_counters old, nw;

	freelist = page->freelist;
	old.counters = page->counters;
	nw.counters = old.counters;
	*objects = nw.objects - nw.inuse;
	void *new_freelist = freelist;
	if (mode) {
		nw.inuse = page->objects;
		new_freelist = NULL;
	}
	VM_BUG_ON(nw.frozen);
	nw.frozen = 1;

	if (!__cmpxchg_double_slab(s, page, freelist, old.counters, new_freelist, nw.counters))
		return NULL;
	remove_partial(n, page);
	WARN_ON(!freelist);
	return freelist;
}

static void *get_partial_node(struct kmem_cache *s, struct kmem_cache_node *n,
			      struct kmem_cache_cpu *c, gfp_t flags)
{
	struct page *page, *page2;
	void *object = NULL;
	unsigned int available = 0;
	int objects;

	if (!n || !node_nr_partial(n))
		return NULL;

	spin_lock(&n->list_lock);
	list_for_each_entry_safe(page, page2, &n->partial, slab_list) {
		void *t;

		if (!pfmemalloc_match(page, flags))
			continue;
		t = acquire_slab(s, n, page, object == NULL, &objects);
		if (!t)
			break;
		available += objects;
		if (!object) {
			c->page = page;
			object = t;
		} else {
			put_cpu_partial(s, page, 0);
		}
		if (kmem_cache_debug(s) || available > s->cpu_partial / 2)
			break;
	}
	spin_unlock(&n->list_lock);
	return object;
}

static inline void *new_slab_objects(struct kmem_cache *s, gfp_t flags, int node,
				     struct kmem_cache_cpu **pc)
{
	void *freelist;
	struct kmem_cache_cpu *c = *pc;
	struct page *page;

	WARN_ON_ONCE(s->ctor && (flags & __GFP_ZERO));

	freelist = get_partial_node(s, get_node(s, 0), c, flags);
	if (freelist)
		return freelist;

	page = new_slab(s, flags, node);
	if (page) {
		c = this_cpu_slab(s);
		if (c->page)
			deactivate_slab(s, c->page, c->freelist, c);
		freelist = page->freelist;
		page->freelist = NULL;
		c->page = page;
		*pc = c;
	}
	return freelist;
}

/* Takes the page's whole freelist for the CPU; the slab stays frozen only if it had any. */
static inline void *get_freelist(struct kmem_cache *s, struct page *page)
{
	union slab_counters nw;
	unsigned long counters;
	void *freelist;

	do {
		freelist = page->freelist;
		counters = page->counters;
		nw.counters = counters;
		VM_BUG_ON(!nw.frozen);
		nw.inuse = page->objects;
		nw.frozen = freelist != NULL;
	} while (!__cmpxchg_double_slab(s, page, freelist, counters, NULL, nw.counters));
	return freelist;
}

static void slab_out_of_memory(struct kmem_cache *s, gfp_t gfpflags, int nid);

void *___slab_alloc(struct kmem_cache *s, gfp_t gfpflags, unsigned long addr,
		    struct kmem_cache_cpu *c)
{
	void *freelist;
	struct page *page;

	page = c->page;
	if (!page)
		goto new_slab;

	if (unlikely(!pfmemalloc_match(page, gfpflags))) {
		deactivate_slab(s, page, c->freelist, c);
		goto new_slab;
	}

	freelist = c->freelist;
	if (freelist)
		goto load_freelist;

	freelist = get_freelist(s, page);
	if (!freelist) {
		c->page = NULL;
		c->tid = next_tid(c->tid);
		goto new_slab;
	}

load_freelist:
	VM_BUG_ON(!c->page->frozen);
	c->freelist = (void **)get_freepointer(s, freelist);
	c->tid = next_tid(c->tid);
	return freelist;

new_slab:
	if (c->partial) {
		page = c->page = c->partial;
		c->partial = page->next;
		c->freelist = NULL;
		c->tid = next_tid(c->tid);
		goto redo;
	}

	freelist = new_slab_objects(s, gfpflags, -1, &c);
	if (unlikely(!freelist)) {
		slab_out_of_memory(s, gfpflags, -1);
		return NULL;
	}

	page = c->page;
	if (likely(!kmem_cache_debug(s) && pfmemalloc_match(page, gfpflags)))
		goto load_freelist;

	/*
	 * A debug cache, or a reserve slab for a caller that may not use the
	 * reserves: one object only. The debug checks are not built, so every
	 * object passes.
	 */
	deactivate_slab(s, page, get_freepointer(s, freelist), c);
	return freelist;

redo:
	if (unlikely(!pfmemalloc_match(page, gfpflags))) {
		deactivate_slab(s, page, c->freelist, c);
		goto new_slab;
	}
	freelist = get_freelist(s, page);
	if (!freelist) {
		c->page = NULL;
		c->tid = next_tid(c->tid);
		goto new_slab;
	}
	goto load_freelist;
}

static void *__slab_alloc(struct kmem_cache *s, gfp_t gfpflags, unsigned long addr)
{
	unsigned long flags;
	void *p;

	local_irq_save(flags);
	p = ___slab_alloc(s, gfpflags, addr, this_cpu_slab(s));
	local_irq_restore(flags);
	return p;
}

/* The failure-injection point: nothing is injected in this system. */
int should_failslab(struct kmem_cache *s, gfp_t gfpflags) { return 0; }

static inline struct kmem_cache *slab_pre_alloc_hook(struct kmem_cache *s, gfp_t flags)
{
	/*
	 * A caller that may sleep would pass a rescheduling point here; the
	 * scheduler does not exist yet, so there is none to pass.
	 */
	flags &= gfp_allowed_mask;
	if (should_failslab(s, flags))
		return NULL;
	/* Kernel-memory accounting to memory cgroups is never on. */
	return s;
}

void *slab_alloc(struct kmem_cache *s, gfp_t gfpflags, unsigned long addr)
{
	struct kmem_cache_cpu *c;
	unsigned long flags;
	void *object;

	s = slab_pre_alloc_hook(s, gfpflags);
	if (!s)
		return NULL;

	local_irq_save(flags);
	c = this_cpu_slab(s);
	object = c->freelist;
	if (likely(object && c->page)) {
		void *next_object = get_freepointer(s, object);

		c->freelist = (void **)next_object;
		c->tid = next_tid(c->tid);
		local_irq_restore(flags);
		prefetch_freepointer(s, next_object);
	} else {
		local_irq_restore(flags);
		object = __slab_alloc(s, gfpflags, addr);
	}

	if (unlikely(gfpflags & __GFP_ZERO) && object)
		memset(object, 0, s->object_size);
	return object;
}

/* --- Freeing --------------------------------------------------------- */

/* Takes the list lock only when the slab changes lists: a condition the analysis cannot follow. */
static void __slab_free(struct kmem_cache *s, struct page *page, void *head, void *tail, int cnt,
			unsigned long addr) __no_thread_safety_analysis
{
	void *prior;
	int was_frozen;
	union slab_counters nw;
	unsigned long counters;
	struct kmem_cache_node *n = NULL;
	unsigned long flags = 0;

	/* The debug checks on free are not built: every free is accepted. */
	do {
		if (unlikely(n)) {
			spin_unlock_irqrestore(&n->list_lock, flags);
			n = NULL;
		}
		prior = page->freelist;
		counters = page->counters;
		BUG_ON(tail == prior);
		set_freepointer(s, tail, prior);
		nw.counters = counters;
		was_frozen = nw.frozen;
		nw.inuse -= cnt;
		if ((!nw.inuse || !prior) && !was_frozen) {
			if (!kmem_cache_debug(s) && !prior) {
				/* A full slab: it goes to this CPU's partial chain. */
				nw.frozen = 1;
			} else {
				n = get_node(s, 0);
				spin_lock_irqsave(&n->list_lock, flags);
			}
		}
	} while (!cmpxchg_double_slab(s, page, prior, counters, head, nw.counters));

	if (likely(!n)) {
		if (nw.frozen && !was_frozen)
			put_cpu_partial(s, page, 1);
		return;
	}

	if (unlikely(!nw.inuse && n->nr_partial >= s->min_partial))
		goto slab_empty;

	if (kmem_cache_debug(s) && unlikely(!prior)) {
		remove_full(s, n, page);
		add_partial(n, page, true);
	}
	spin_unlock_irqrestore(&n->list_lock, flags);
	return;

slab_empty:
	if (prior)
		remove_partial(n, page);
	else
		remove_full(s, n, page);
	spin_unlock_irqrestore(&n->list_lock, flags);
	discard_slab(s, page);
}

static __always_inline void do_slab_free(struct kmem_cache *s, struct page *page, void *head,
					 void *tail, int cnt, unsigned long addr)
{
	void *tail_obj = tail ? tail : head;
	struct kmem_cache_cpu *c;
	unsigned long flags;

	local_irq_save(flags);
	c = this_cpu_slab(s);
	if (likely(page == c->page)) {
		void *freelist = c->freelist;

		BUG_ON(tail_obj == freelist);
		set_freepointer(s, tail_obj, freelist);
		c->freelist = (void **)head;
		c->tid = next_tid(c->tid);
		local_irq_restore(flags);
	} else {
		local_irq_restore(flags);
		__slab_free(s, page, head, tail_obj, cnt, addr);
	}
}

void slab_free(struct kmem_cache *s, struct page *page, void *head, void *tail, int cnt,
	       unsigned long addr)
{
	do_slab_free(s, page, head, tail, cnt, addr);
}

/* --- Entry points ---------------------------------------------------- */

void *kmem_cache_alloc(struct kmem_cache *s, gfp_t gfpflags)
{
	return slab_alloc(s, gfpflags, _RET_IP_);
}
EXPORT_SYMBOL(kmem_cache_alloc);

/*
 * The cache an object really belongs to. Only consulted with
 * SLAB_SANITY_CHECKS (memory-cgroup accounting is never on). An object of
 * another cache is reported and, as the free checks would, not freed:
 * NULL tells the caller to keep it.
 */
struct kmem_cache *cache_from_obj(struct kmem_cache *s, void *x)
{
	struct kmem_cache *cachep;

	if (!(s->flags & SLAB_SANITY_CHECKS))
		return s;
	cachep = slab_head_page(x)->slab_cache;
	if (cachep == s || (cachep && cachep->memcg_params.root_cache == s))
		return cachep;
	pr_err("%s: Wrong slab cache. %s but object is from %s\n", "cache_from_obj", s->name,
	       cachep ? cachep->name : "(none)");
	WARN_ON_ONCE(1);
	return NULL;
}

void kmem_cache_free(struct kmem_cache *s, void *x)
{
	s = cache_from_obj(s, x);
	if (!s)
		return;
	slab_free(s, slab_head_page(x), x, NULL, 1, _RET_IP_);
}
EXPORT_SYMBOL(kmem_cache_free);

unsigned int kmem_cache_size(struct kmem_cache *s) { return s->object_size; }
EXPORT_SYMBOL(kmem_cache_size);

bool slab_is_available(void) { return slab_state >= UP; }

/* --- Out-of-memory report -------------------------------------------- */

/* At most 10 reports in 5 seconds, shared by all caches. */
static bool slab_oom_ratelimit(void)
{
	static unsigned long begin;
	static int printed;

	if (!begin || time_after(jiffies, begin + 5 * HZ)) {
		begin = jiffies ? jiffies : 1;
		printed = 0;
	}
	return printed++ < 10;
}

/* The smallest order whose pages hold size bytes (above MAX_ORDER for huge sizes). */
static inline unsigned int page_order_of(unsigned long size) { return (unsigned int)get_order(size); }

static void slab_out_of_memory(struct kmem_cache *s, gfp_t gfpflags, int nid)
{
	struct kmem_cache_node *n = get_node(s, 0);

	if ((gfpflags & __GFP_NOWARN) || !slab_oom_ratelimit())
		return;
	pr_warn("SLUB: Unable to allocate memory on node %d, gfp=%#x(%pGg)\n", nid, gfpflags,
		&gfpflags);
	pr_warn("  cache: %s, object size: %u, buffer size: %u, default order: %u, min order: %u\n",
		s->name, s->object_size, s->size, oo_order(s->oo), oo_order(s->min));
	if (oo_order(s->min) > page_order_of(s->object_size))
		pr_warn("  %s debugging increased min order, use slub_debug=O to disable.\n",
			s->name);
	if (n)
		pr_warn("  node %d: slabs: %ld, objs: %ld, free: %ld\n", 0,
			(long)atomic_long_read(&n->nr_slabs), (long)atomic_long_read(&n->total_objects),
			(long)count_partial_free(n));
}

/* --- Opening a cache: layout, order, tuning -------------------------- */

static inline struct kmem_cache_order_objects oo_make(unsigned int order, unsigned int size)
{
	struct kmem_cache_order_objects x = {(order << 16) + (unsigned int)((PAGE_SIZE << order) / size)};

	return x;
}

static inline unsigned int slab_order(unsigned int size, unsigned int min_objects,
				      unsigned int max_order, unsigned int fract_leftover)
{
	unsigned int min_order = slub_min_order;
	unsigned int order;

	if ((PAGE_SIZE << min_order) / size > 32767)
		return page_order_of(size * 32767) - 1;

	for (order = max(min_order, page_order_of(min_objects * size)); order <= max_order; order++) {
		unsigned int slab_size = (unsigned int)PAGE_SIZE << order;
		unsigned int rem = slab_size % size;

		if (rem <= slab_size / fract_leftover)
			break;
	}
	return order;
}

int calculate_order(unsigned int size)
{
	unsigned int order, min_objects, max_objects;

	min_objects = slub_min_objects;
	if (!min_objects)
		min_objects = 4 * (fls(nr_cpu_ids) + 1);
	max_objects = (unsigned int)((PAGE_SIZE << slub_max_order) / size);
	min_objects = min(min_objects, max_objects);

	while (min_objects > 1) {
		for (unsigned int fraction = 16; fraction >= 4; fraction /= 2) {
			order = slab_order(size, min_objects, slub_max_order, fraction);
			if (order <= slub_max_order)
				return (int)order;
		}
		min_objects--;
	}

	order = slab_order(size, 1, slub_max_order, 1);
	if (order <= slub_max_order)
		return (int)order;
	order = slab_order(size, 1, 12, 1);
	if (order < 12)
		return (int)order;
	return -ENOSYS;
}

/* Bytes of one allocation or free track (address, 16 stack entries, CPU, PID, time). */
#define SLAB_TRACK_SIZE (sizeof(unsigned long) * 18 + 2 * sizeof(int))

bool calculate_sizes(struct kmem_cache *s, int forced_order)
{
	slab_flags_t flags = s->flags;
	unsigned int size = s->object_size;
	int order;

	size = ALIGN(size, sizeof(void *));

	if ((flags & SLAB_POISON) && !(flags & SLAB_DESTROY_BY_RCU) && !s->ctor)
		s->flags |= SLAB_OBJECT_POISON;
	else
		s->flags &= ~SLAB_OBJECT_POISON;

	if ((flags & SLAB_RED_ZONE) && size == s->object_size)
		size += sizeof(void *);

	s->inuse = size;

	if ((flags & (SLAB_DESTROY_BY_RCU | SLAB_POISON)) || s->ctor) {
		s->offset = size;
		size += sizeof(void *);
	} else {
		s->offset = 0;
	}

	if (flags & SLAB_STORE_USER)
		size += 2 * SLAB_TRACK_SIZE;

	if (flags & SLAB_RED_ZONE) {
		size += sizeof(void *);
		s->red_left_pad = sizeof(void *);
		s->red_left_pad = ALIGN(s->red_left_pad, s->align);
		size += s->red_left_pad;
	} else {
		s->red_left_pad = 0;
	}

	size = ALIGN(size, s->align);
	s->size = size;
	if (forced_order >= 0)
		order = forced_order;
	else
		order = calculate_order(size);
	if (order < 0)
		return false;

	s->allocflags = 0;
	if (order)
		s->allocflags |= __GFP_COMP;
	if (s->flags & SLAB_CACHE_DMA)
		s->allocflags |= GFP_DMA;
	if (s->flags & SLAB_CACHE_DMA32)
		s->allocflags |= GFP_DMA32;
	if (s->flags & SLAB_RECLAIM_ACCOUNT)
		s->allocflags |= __GFP_RECLAIMABLE;

	s->oo = oo_make((unsigned int)order, size);
	s->min = oo_make(page_order_of(size), size);
	if (oo_objects(s->oo) > oo_objects(s->max))
		s->max = s->oo;
	return oo_objects(s->oo) != 0;
}

static void set_min_partial(struct kmem_cache *s, unsigned long min)
{
	if (min < 5)
		min = 5;
	else if (min > 10)
		min = 10;
	s->min_partial = min;
}

static void set_cpu_partial(struct kmem_cache *s)
{
	if (kmem_cache_debug(s))
		s->cpu_partial = 0;
	else if (s->size >= PAGE_SIZE)
		s->cpu_partial = 2;
	else if (s->size >= 1024)
		s->cpu_partial = 6;
	else if (s->size >= 256)
		s->cpu_partial = 13;
	else
		s->cpu_partial = 30;
}

/* The node structure of the first cache, carved out of its own first slab, at boot, alone. */
static void early_kmem_cache_node_alloc(struct kmem_cache *s) __no_thread_safety_analysis
{
	struct page *page;
	struct kmem_cache_node *n;

	BUG_ON(s->size < sizeof(struct kmem_cache_node));
	page = new_slab(s, GFP_NOWAIT, -1);
	BUG_ON(!page);

	n = (struct kmem_cache_node *)page->freelist;
	BUG_ON(!n);
	page->freelist = get_freepointer(s, n);
	page->inuse = 1;
	page->frozen = 0;
	s->node[0] = n;
	init_kmem_cache_node(n);
	atomic_long_inc(&n->nr_slabs);
	atomic_long_add(page->objects, &n->total_objects);
	add_partial(n, page, false);
}

static int init_kmem_cache_nodes(struct kmem_cache *s)
{
	struct kmem_cache_node *n;

	if (slab_state == DOWN) {
		early_kmem_cache_node_alloc(s);
		return 1;
	}
	n = (struct kmem_cache_node *)kmem_cache_alloc(kmem_cache_node, GFP_KERNEL);
	if (!n)
		return 0;
	init_kmem_cache_node(n);
	s->node[0] = n;
	return 1;
}

static void init_kmem_cache_cpus(struct kmem_cache *s)
{
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++) {
		struct kmem_cache_cpu *c = &s->cpu_slab[cpu];

		c->freelist = NULL;
		c->page = NULL;
		c->partial = NULL;
		c->tid = cpu;
	}
}

int __kmem_cache_create(struct kmem_cache *s, slab_flags_t flags)
{
	s->flags = kmem_cache_flags(s->size, flags, s->name, s->ctor);
	s->random = get_random_u32();

	if (!calculate_sizes(s, -1))
		goto error;

	set_min_partial(s, ilog2(s->size) / 2);
	set_cpu_partial(s);

	if (slab_state >= UP) {
		if (init_cache_random_seq(s))
			goto error;
	}
	if (!init_kmem_cache_nodes(s))
		goto error;
	init_kmem_cache_cpus(s);

	if (slab_state <= UP)
		return 0;
	return sysfs_slab_add(s);

error:
	if (flags & SLAB_PANIC)
		panic("Cannot create slab %s size=%u realsize=%u order=%u offset=%u flags=%lx\n",
		      s->name, s->size, s->size, oo_order(s->oo), s->offset, (unsigned long)flags);
	cache_random_seq_destroy(s);
	return -EINVAL;
}

struct kmem_cache *__kmem_cache_alias(const char *name, unsigned int size, unsigned int align,
				      slab_flags_t flags, void (*ctor)(void *))
{
	struct kmem_cache *s = find_mergeable(size, align, flags, name, ctor);

	if (s) {
		s->refcount++;
		s->object_size = max(s->object_size, size);
		s->inuse = max(s->inuse, ALIGN(size, sizeof(void *)));
		if (sysfs_slab_alias(s, name)) {
			s->refcount--;
			s = NULL;
		}
	}
	return s;
}

/* --- Sizes of blocks --------------------------------------------------- */

size_t __ksize(const void *object)
{
	struct page *page;
	struct kmem_cache *s;

	if (unlikely(object == ZERO_SIZE_PTR))
		return 0;
	page = slab_head_page(object);
	if (unlikely(!PageSlab(page))) {
		WARN_ON(!PageCompound(page));
		return PAGE_SIZE << compound_order(page);
	}
	s = page->slab_cache;
	if (s->flags & (SLAB_RED_ZONE | SLAB_POISON))
		return s->object_size;
	if (s->flags & (SLAB_DESTROY_BY_RCU | SLAB_STORE_USER))
		return s->inuse;
	return s->size;
}

size_t ksize(const void *object)
{
	return __ksize(object);
}
EXPORT_SYMBOL(ksize);

} /* extern "C" */
