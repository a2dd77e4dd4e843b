// SPDX-License-Identifier: GPL-2.0
/*
 * The attributes of a cache's directory under /sys/kernel/slab: their
 * names, modes, texts and writes, and the unique identifier that names the
 * directory of a mergeable cache. The directories themselves join when
 * sysfs exists; until then these are reached through slab_attr_show and
 * slab_attr_store.
 */
#include <norva/bug.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/mm.h>
#include <norva/page-flags.h>
#include <norva/sprintf.h>
#include <norva/string.h>

#include "slab.h"

extern "C" {

typedef long ssize_t_slab;

struct slab_attribute {
	const char *name;
	unsigned short mode;
	ssize_t_slab (*show)(struct kmem_cache *s, char *buf);
	ssize_t_slab (*store)(struct kmem_cache *s, const char *buf, size_t length);
};

/* --- Counters ---------------------------------------------------------- */

enum slab_stat_type {
	SL_ALL = 1,      /* all slabs */
	SL_PARTIAL = 2,  /* partial slabs */
	SL_CPU = 4,      /* CPU slabs */
	SL_OBJECTS = 8,  /* objects rather than slabs */
	SL_TOTAL = 16,   /* object slots rather than allocated objects */
};

static ssize_t_slab show_slab_objects(struct kmem_cache *s, char *buf, unsigned long flags)
{
	struct kmem_cache_node *n = get_node(s, 0);
	unsigned long total = 0;

	if (flags & SL_CPU) {
		for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++) {
			struct kmem_cache_cpu *c = &s->cpu_slab[cpu];
			struct page *page = READ_ONCE(c->page);

			if (!page)
				continue;
			total++;
			page = READ_ONCE(c->partial);
			if (page)
				total += page->pages;
		}
	}
	if (n && (flags & SL_ALL)) {
		if (flags & SL_TOTAL)
			total += atomic_long_read(&n->total_objects);
		else if (flags & SL_OBJECTS)
			total += atomic_long_read(&n->total_objects) - count_partial_free(n);
		else
			total += atomic_long_read(&n->nr_slabs);
	} else if (n && (flags & SL_PARTIAL)) {
		if (flags & SL_OBJECTS)
			total += count_partial_inuse(n);
		else
			total += node_nr_partial(n);
	}
	return sprintf(buf, "%lu\n", total);
}

/* --- Show and store functions ------------------------------------------ */

#define SHOW_U(field_name, expr)                                                                \
	static ssize_t_slab field_name##_show(struct kmem_cache *s, char *buf)                 \
	{                                                                                      \
		return sprintf(buf, "%u\n", (unsigned int)(expr));                             \
	}
#define SHOW_FLAG(field_name, flag)                                                             \
	static ssize_t_slab field_name##_show(struct kmem_cache *s, char *buf)                 \
	{                                                                                      \
		return sprintf(buf, "%d\n", !!(s->flags & (flag)));                            \
	}
#define SHOW_OBJECTS(field_name, sel)                                                           \
	static ssize_t_slab field_name##_show(struct kmem_cache *s, char *buf)                 \
	{                                                                                      \
		return show_slab_objects(s, buf, (sel));                                       \
	}

SHOW_U(slab_size, s->size)
SHOW_U(object_size, s->object_size)
SHOW_U(objs_per_slab, oo_objects(s->oo))
SHOW_U(order, oo_order(s->oo))
SHOW_U(cpu_partial, s->cpu_partial)
SHOW_U(align, s->align)
SHOW_U(usersize, s->usersize)
SHOW_FLAG(hwcache_align, SLAB_HWCACHE_ALIGN)
SHOW_FLAG(reclaim_account, SLAB_RECLAIM_ACCOUNT)
SHOW_FLAG(destroy_by_rcu, SLAB_DESTROY_BY_RCU)
SHOW_FLAG(sanity_checks, SLAB_SANITY_CHECKS)
SHOW_FLAG(trace, SLAB_TRACE)
SHOW_FLAG(red_zone, SLAB_RED_ZONE)
SHOW_FLAG(poison, SLAB_POISON)
SHOW_FLAG(store_user, SLAB_STORE_USER)
SHOW_FLAG(cache_dma, SLAB_CACHE_DMA)
SHOW_OBJECTS(objects, SL_ALL | SL_OBJECTS)
SHOW_OBJECTS(objects_partial, SL_PARTIAL | SL_OBJECTS)
SHOW_OBJECTS(partial, SL_PARTIAL)
SHOW_OBJECTS(cpu_slabs, SL_CPU)
SHOW_OBJECTS(total_objects, SL_ALL | SL_TOTAL)
SHOW_OBJECTS(slabs, SL_ALL)

static ssize_t_slab min_partial_show(struct kmem_cache *s, char *buf)
{
	return sprintf(buf, "%lu\n", s->min_partial);
}

static ssize_t_slab ctor_show(struct kmem_cache *s, char *buf)
{
	if (!s->ctor)
		return 0;
	return sprintf(buf, "%pS\n", s->ctor);
}

static ssize_t_slab aliases_show(struct kmem_cache *s, char *buf)
{
	return sprintf(buf, "%d\n", s->refcount < 0 ? 0 : s->refcount - 1);
}

static ssize_t_slab empty_show(struct kmem_cache *s, char *buf)
{
	return 0;
}

static ssize_t_slab slabs_cpu_partial_show(struct kmem_cache *s, char *buf)
{
	int objects = 0, pages = 0, len;
	unsigned int cpu;

	for_each_online_cpu(cpu) {
		struct page *page = READ_ONCE(s->cpu_slab[cpu].partial);

		if (page) {
			pages += page->pages;
			objects += page->pobjects;
		}
	}
	len = sprintf(buf, "%d(%d)", objects, pages);
	for_each_online_cpu(cpu) {
		struct page *page = READ_ONCE(s->cpu_slab[cpu].partial);

		if (page && len < (int)PAGE_SIZE - 20)
			len += sprintf(buf + len, " C%d=%d(%d)", cpu, page->pobjects, page->pages);
	}
	return len + sprintf(buf + len, "\n");
}

/* Tracks are kept only with SLAB_STORE_USER, whose listing is not built. */
static ssize_t_slab calls_show(struct kmem_cache *s, char *buf)
{
	return -ENOSYS;
}

/*
 * Computes the layout again (with order, or the cache's own choice for -1).
 * The random sequence holds offsets of the old geometry: it is drawn anew,
 * or slabs of the new geometry would link objects at wrong offsets.
 */
static void relayout(struct kmem_cache *s, int order)
{
	calculate_sizes(s, order);
	cache_random_seq_destroy(s);
	if (slab_state >= UP)
		init_cache_random_seq(s);
}

static ssize_t_slab order_store(struct kmem_cache *s, const char *buf, size_t length)
{
	unsigned int order;
	int err = kstrtouint(buf, 10, &order);

	if (err)
		return err;
	if (order > slub_max_order || order < slub_min_order)
		return -EINVAL;
	relayout(s, (int)order);
	return (ssize_t_slab)length;
}

static ssize_t_slab min_partial_store(struct kmem_cache *s, const char *buf, size_t length)
{
	unsigned long min;
	int err = kstrtoul(buf, 10, &min);

	if (err)
		return err;
	s->min_partial = clamp(min, 5UL, 10UL);
	return (ssize_t_slab)length;
}

static ssize_t_slab cpu_partial_store(struct kmem_cache *s, const char *buf, size_t length)
{
	unsigned int objects;
	int err = kstrtouint(buf, 10, &objects);

	if (err)
		return err;
	if (objects && kmem_cache_debug(s))
		return -EINVAL;
	s->cpu_partial = objects;
	flush_all(s);
	return (ssize_t_slab)length;
}


static ssize_t_slab shrink_store(struct kmem_cache *s, const char *buf, size_t length)
{
	if (buf[0] != '1')
		return -EINVAL;
	kmem_cache_shrink(s);
	return (ssize_t_slab)length;
}

/*
 * The flag switches. Toggling one on a cache whose slabs exist would mix
 * slabs of two layouts, change the paths under active CPU slabs, or count
 * a slab's pages under one counter and uncount them under the other, so
 * every switch answers -EBUSY while the cache has object slots.
 */
static ssize_t_slab debug_flag_store(struct kmem_cache *s, const char *buf, size_t length,
				     slab_flags_t flag, bool new_layout)
{
	if (atomic_long_read(&get_node(s, 0)->total_objects))
		return -EBUSY;
	s->flags &= ~flag;
	if (buf[0] == '1')
		s->flags |= flag;
	if (new_layout)
		relayout(s, -1);
	return (ssize_t_slab)length;
}

static ssize_t_slab reclaim_account_store(struct kmem_cache *s, const char *buf, size_t length)
{
	return debug_flag_store(s, buf, length, SLAB_RECLAIM_ACCOUNT, true);
}

static ssize_t_slab sanity_checks_store(struct kmem_cache *s, const char *buf, size_t length)
{
	return debug_flag_store(s, buf, length, SLAB_SANITY_CHECKS, false);
}

static ssize_t_slab trace_store(struct kmem_cache *s, const char *buf, size_t length)
{
	if (s->refcount > 1)
		return -EINVAL;
	return debug_flag_store(s, buf, length, SLAB_TRACE, false);
}

static ssize_t_slab red_zone_store(struct kmem_cache *s, const char *buf, size_t length)
{
	return debug_flag_store(s, buf, length, SLAB_RED_ZONE, true);
}

static ssize_t_slab poison_store(struct kmem_cache *s, const char *buf, size_t length)
{
	return debug_flag_store(s, buf, length, SLAB_POISON, true);
}

static ssize_t_slab store_user_store(struct kmem_cache *s, const char *buf, size_t length)
{
	return debug_flag_store(s, buf, length, SLAB_STORE_USER, true);
}

/* Validation belongs to the debug checks, which are not built. */
static ssize_t_slab validate_store(struct kmem_cache *s, const char *buf, size_t length)
{
	if (buf[0] != '1')
		return -EINVAL;
	return -ENOSYS;
}

#define RO(n) {#n, 0400, n##_show, NULL}
#define RW(n) {#n, 0600, n##_show, n##_store}

static const struct slab_attribute slab_attrs[] = {
	RO(slab_size),
	RO(object_size),
	RO(objs_per_slab),
	RW(order),
	RW(min_partial),
	RW(cpu_partial),
	RO(objects),
	RO(objects_partial),
	RO(partial),
	RO(cpu_slabs),
	RO(ctor),
	RO(aliases),
	RO(align),
	RO(hwcache_align),
	RW(reclaim_account),
	RO(destroy_by_rcu),
	{"shrink", 0600, empty_show, shrink_store},
	RO(slabs_cpu_partial),
	RO(total_objects),
	RO(slabs),
	RW(sanity_checks),
	RW(trace),
	RW(red_zone),
	RW(poison),
	RW(store_user),
	{"validate", 0600, empty_show, validate_store},
	{"alloc_calls", 0400, calls_show, NULL},
	{"free_calls", 0400, calls_show, NULL},
	RO(cache_dma),
	RO(usersize),
};
static_assert(ARRAY_SIZE(slab_attrs) == 30);

static const struct slab_attribute *find_attr(const char *name)
{
	for (const struct slab_attribute &a : slab_attrs)
		if (!strcmp(a.name, name))
			return &a;
	return NULL;
}

/* An attribute's text in buf (a page); its length, or a negative error. */
long slab_attr_show(struct kmem_cache *s, const char *name, char *buf)
{
	const struct slab_attribute *a = find_attr(name);

	if (!a)
		return -ENOENT;
	if (!a->show)
		return -EIO;
	return a->show(s, buf);
}

/* Writes len bytes of buf to an attribute; len, or a negative error. */
long slab_attr_store(struct kmem_cache *s, const char *name, const char *buf, size_t len)
{
	const struct slab_attribute *a = find_attr(name);
	long err;

	if (!a)
		return -ENOENT;
	if (!a->store)
		return -EIO;
	err = a->store(s, buf, len);
	if (err >= 0 && s->max_attr_size < len)
		s->max_attr_size = (unsigned int)len;
	return err;
}

/*
 * The directory name of a mergeable cache: ":" and a letter per flag that
 * must match for merging, "-" after any letter, and the slot size.
 */
char *create_unique_id(struct kmem_cache *s)
{
	char *name = (char *)kmalloc(64, GFP_KERNEL);
	char *p = name;

	if (!name)
		return NULL;
	*p++ = ':';
	if (s->flags & SLAB_CACHE_DMA)
		*p++ = 'd';
	if (s->flags & SLAB_CACHE_DMA32)
		*p++ = 'D';
	if (s->flags & SLAB_RECLAIM_ACCOUNT)
		*p++ = 'a';
	if (s->flags & SLAB_SANITY_CHECKS)
		*p++ = 'F';
	if (s->flags & SLAB_ACCOUNT)
		*p++ = 'A';
	if (p != name + 1)
		*p++ = '-';
	p += sprintf(p, "%07u", s->size);
	BUG_ON(p > name + 64 - 1);
	return name;
}

} /* extern "C" */
