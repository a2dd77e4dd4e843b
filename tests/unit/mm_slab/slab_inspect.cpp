// SPDX-License-Identifier: GPL-2.0
/*
 * Read-outs of the object allocator's records for the host tests, which
 * cannot include the kernel headers: a cache's geometry and counters, the
 * slab of an object, one CPU's state, and the running CPU.
 */
#include <norva/mm.h>
#include <norva/page-flags.h>
#include <norva/string.h>

#include "../../../mm/slab.h"
#include "slab_inspect.h"

extern "C" {

union thread_union init_thread_union __aligned(THREAD_SIZE);

void host_set_cpu(unsigned int cpu) { init_thread_union.thread_info.cpu = cpu; }

void host_cache_info(struct kmem_cache *s, struct host_cache_info *info)
{
	struct kmem_cache_node *n = s->node[0];

	memset(info, 0, sizeof(*info));
	info->name = s->name;
	info->size = s->size;
	info->object_size = s->object_size;
	info->offset = s->offset;
	info->inuse = s->inuse;
	info->align = s->align;
	info->flags = s->flags;
	info->order = oo_order(s->oo);
	info->objects = oo_objects(s->oo);
	info->min_order = oo_order(s->min);
	info->min_objects = oo_objects(s->min);
	info->cpu_partial = s->cpu_partial;
	info->min_partial = s->min_partial;
	info->refcount = s->refcount;
	info->has_random_seq = s->random_seq != NULL;
	info->usersize = s->usersize;
	if (n) {
		info->nr_partial = n->nr_partial;
		info->nr_slabs = atomic_long_read(&n->nr_slabs);
		info->total_objects = atomic_long_read(&n->total_objects);
	}
}

int host_slab_of(const void *obj, struct host_slab_info *info)
{
	struct page *page = compound_head(virt_to_page(obj));

	memset(info, 0, sizeof(*info));
	info->is_slab = PageSlab(page);
	info->is_compound = PageCompound(page);
	info->order = compound_order(page);
	if (!info->is_slab)
		return 0;
	info->cache = page->slab_cache;
	info->start = page_address(page);
	info->inuse = page->inuse;
	info->objects = page->objects;
	info->frozen = page->frozen;
	return 1;
}

void host_cpu_info(struct kmem_cache *s, unsigned int cpu, struct host_cpu_info *info)
{
	struct kmem_cache_cpu *c = &s->cpu_slab[cpu];
	int n = 0;

	info->slab = c->page ? page_address(c->page) : NULL;
	info->tid = c->tid;
	for (void *p = c->freelist; p; p = get_freepointer(s, p))
		n++;
	info->freelist_len = n;
	n = 0;
	for (struct page *p = c->partial; p; p = p->next)
		n++;
	info->partial_slabs = n;
}

/* The free objects of each node partial slab, in list order; the count of slabs. */
int host_partial_free_counts(struct kmem_cache *s, int *counts, int max)
{
	struct kmem_cache_node *n = s->node[0];
	struct page *page;
	int i = 0;

	list_for_each_entry(page, &n->partial, slab_list) {
		if (i < max)
			counts[i] = page->objects - page->inuse;
		i++;
	}
	return i;
}

void host_flush_cpu(struct kmem_cache *s, unsigned int cpu) { flush_cpu_slab_on(s, cpu); }

} /* extern "C" */
