// SPDX-License-Identifier: GPL-2.0
/*
 * Bringing the object allocator up at boot (the two bootstrap caches, the
 * size classes, the random sequences), its boot options, the aliases kept
 * until sysfs exists, and the text of /proc/slabinfo.
 */
#include <norva/bug.h>
#include <norva/cmdline.h>
#include <norva/cpumask.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/page-flags.h>
#include <norva/printk.h>
#include <norva/sprintf.h>
#include <norva/string.h>

#include "slab.h"

extern "C" {

/* --- Boot options of the order calculation --------------------------- */

/* One integer into *var, at most max; an unparsable value leaves it. */
static int __init set_uint_option(char *str, unsigned int *var, unsigned int max)
{
	int v;

	if (get_option(&str, &v))
		*var = min((unsigned int)v, max);
	return 1;
}

static int __init setup_slub_min_order(char *str)
{
	return set_uint_option(str, &slub_min_order, ~0u);
}
__setup("slub_min_order=", setup_slub_min_order);

static int __init setup_slub_max_order(char *str)
{
	return set_uint_option(str, &slub_max_order, 11);
}
__setup("slub_max_order=", setup_slub_max_order);

static int __init setup_slub_min_objects(char *str)
{
	return set_uint_option(str, &slub_min_objects, ~0u);
}
__setup("slub_min_objects=", setup_slub_min_objects);

/* --- Aliases until sysfs exists -------------------------------------- */

struct saved_alias {
	struct kmem_cache *s;
	const char *name;
	struct saved_alias *next;
};

static struct saved_alias *alias_list;

/*
 * The sysfs directories of caches are not built yet: slab_state stays below
 * FULL, creation adds no directory, and every alias is recorded for the
 * time the slab directory appears.
 */
int sysfs_slab_add(struct kmem_cache *s) { return 0; }

int sysfs_slab_alias(struct kmem_cache *s, const char *name)
{
	struct saved_alias *al;

	al = (struct saved_alias *)kmalloc(sizeof(*al), GFP_KERNEL);
	if (!al)
		return -ENOMEM;
	al->s = s;
	al->name = name;
	al->next = alias_list;
	alias_list = al;
	return 0;
}

/* Forgets the recorded aliases of a cache going away. */
void sysfs_slab_unlink(struct kmem_cache *s)
{
	struct saved_alias **pp = &alias_list;

	while (*pp) {
		struct saved_alias *al = *pp;

		if (al->s == s) {
			*pp = al->next;
			kfree(al);
		} else {
			pp = &al->next;
		}
	}
}

void sysfs_slab_release(struct kmem_cache *s) {}

/* --- Boot -------------------------------------------------------------- */

/*
 * Moves a static boot record into an object of the kmem_cache cache and
 * points its slabs at the copy.
 */
static struct kmem_cache *__init bootstrap(struct kmem_cache *static_cache)
{
	struct kmem_cache *s = (struct kmem_cache *)kmem_cache_zalloc(kmem_cache, GFP_NOWAIT);
	struct kmem_cache_node *n;
	struct page *p;

	BUG_ON(!s);
	memcpy(s, static_cache, kmem_cache->object_size);

	/* No CPU may keep a slab that still names the static record. */
	flush_cpu_slab_on(s, slab_cpu());

	n = get_node(s, 0);
	list_for_each_entry(p, &n->partial, slab_list)
		p->slab_cache = s;
	list_for_each_entry(p, &n->full, slab_list)
		p->slab_cache = s;

	slab_init_memcg_params(s);
	list_add(&s->list, &slab_caches);
	memcg_link_cache(s);
	return s;
}

void __init kmem_cache_init(void)
{
	static struct kmem_cache boot_kmem_cache, boot_kmem_cache_node;

	kmem_cache_node = &boot_kmem_cache_node;
	kmem_cache = &boot_kmem_cache;

	create_boot_cache(kmem_cache_node, "kmem_cache_node", sizeof(struct kmem_cache_node),
			  SLAB_HWCACHE_ALIGN, 0, 0);
	slab_state = PARTIAL;

	create_boot_cache(kmem_cache, "kmem_cache",
			  offsetof(struct kmem_cache, node) + sizeof(struct kmem_cache_node *),
			  SLAB_HWCACHE_ALIGN, 0, 0);

	kmem_cache = bootstrap(&boot_kmem_cache);
	kmem_cache_node = bootstrap(&boot_kmem_cache_node);

	setup_kmalloc_cache_index_table();
	create_kmalloc_caches(0);

	/* Caches made before random sequences could be allocated get theirs now. */
	struct kmem_cache *s;
	mutex_lock(&slab_mutex);
	list_for_each_entry(s, &slab_caches, list) {
		if (init_cache_random_seq(s))
			pr_err("SLUB: Unable to initialize free list for %s\n", s->name);
	}
	mutex_unlock(&slab_mutex);

	/*
	 * The CPU-hotplug state "slub:dead" with slub_cpu_dead as teardown
	 * joins when CPU hotplug exists; no CPU can go away before that.
	 */
	pr_info("SLUB: HWalign=%d, Order=%u-%u, MinObjects=%u, CPUs=%u, Nodes=%d\n",
		SLAB_CACHE_LINE, slub_min_order, slub_max_order, slub_min_objects, nr_cpu_ids, 1);
}

void __init kmem_cache_init_late(void) {}

/* --- Counters and /proc/slabinfo text -------------------------------- */

unsigned long count_partial_free(struct kmem_cache_node *n)
{
	unsigned long flags, x = 0;
	struct page *page;

	spin_lock_irqsave(&n->list_lock, flags);
	list_for_each_entry(page, &n->partial, slab_list)
		x += page->objects - page->inuse;
	spin_unlock_irqrestore(&n->list_lock, flags);
	return x;
}

unsigned long count_partial_inuse(struct kmem_cache_node *n)
{
	unsigned long flags, x = 0;
	struct page *page;

	spin_lock_irqsave(&n->list_lock, flags);
	list_for_each_entry(page, &n->partial, slab_list)
		x += page->inuse;
	spin_unlock_irqrestore(&n->list_lock, flags);
	return x;
}

void get_slabinfo(struct kmem_cache *s, struct slabinfo *sinfo)
{
	struct kmem_cache_node *n = get_node(s, 0);
	unsigned long nr_slabs = 0, nr_objs = 0, nr_free = 0;

	if (n) {
		nr_slabs = atomic_long_read(&n->nr_slabs);
		nr_objs = atomic_long_read(&n->total_objects);
		nr_free = count_partial_free(n);
	}
	memset(sinfo, 0, sizeof(*sinfo));
	sinfo->active_objs = nr_objs - nr_free;
	sinfo->num_objs = nr_objs;
	sinfo->active_slabs = nr_slabs;
	sinfo->num_slabs = nr_slabs;
	sinfo->objects_per_slab = oo_objects(s->oo);
	sinfo->cache_order = oo_order(s->oo);
}

/* The header of /proc/slabinfo, written into buf; the length. */
int slabinfo_header(char *buf, size_t size)
{
	return snprintf(buf, size,
			"slabinfo - version: 2.1\n"
			"# name            <active_objs> <num_objs> <objsize> <objperslab> "
			"<pagesperslab> : tunables <limit> <batchcount> <sharedfactor>"
			" : slabdata <active_slabs> <num_slabs> <sharedavail>\n");
}

/* One cache's line of /proc/slabinfo, written into buf; the length. */
int slabinfo_cache_line(struct kmem_cache *s, char *buf, size_t size)
{
	struct slabinfo sinfo;

	get_slabinfo(s, &sinfo);
	return snprintf(buf, size,
			"%-17s %6lu %6lu %6u %4u %4d : tunables %4u %4u %4u : slabdata %6lu %6lu %6lu\n",
			s->name, sinfo.active_objs, sinfo.num_objs, s->size, sinfo.objects_per_slab,
			1 << sinfo.cache_order, sinfo.limit, sinfo.batchcount, sinfo.shared,
			sinfo.active_slabs, sinfo.num_slabs, sinfo.shared_avail);
}

/*
 * The whole text of /proc/slabinfo: the header, then one line per root
 * cache, oldest last. Returns the length it needs (as snprintf).
 */
int slabinfo_text(char *buf, size_t size)
{
	struct kmem_cache *s;
	int len;

	mutex_lock(&slab_mutex);
	len = slabinfo_header(buf, size);
	list_for_each_entry(s, &slab_root_caches, memcg_params.__root_caches_node) {
		size_t off = min((size_t)len, size);

		len += slabinfo_cache_line(s, buf + off, size - off);
	}
	mutex_unlock(&slab_mutex);
	return len;
}

/*
 * The unreclaimable caches for an out-of-memory report. It runs where
 * sleeping on slab_mutex is not possible, so it only tries the mutex.
 */
void dump_unreclaimable_slab(void)
{
	struct kmem_cache *s;
	struct slabinfo sinfo;

	if (!mutex_trylock(&slab_mutex)) {
		pr_warn("excessive unreclaimable slab but cannot dump stats\n");
		return;
	}
	pr_info("Unreclaimable slab info:\n");
	pr_info("Name                      Used          Total\n");
	list_for_each_entry(s, &slab_root_caches, memcg_params.__root_caches_node) {
		if (s->flags & SLAB_RECLAIM_ACCOUNT)
			continue;
		get_slabinfo(s, &sinfo);
		if (sinfo.num_objs > 0)
			pr_info("%-17s %10luKB %10luKB\n", s->name, (sinfo.active_objs * s->size) / 1024,
				(sinfo.num_objs * s->size) / 1024);
	}
	mutex_unlock(&slab_mutex);
}

/* /proc/slabinfo cannot be written. */
long slabinfo_write(const char *buf, size_t count) { return -EIO; }

} /* extern "C" */
