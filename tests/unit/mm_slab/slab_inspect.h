// Read-outs of the object allocator for its host tests (plain types only).
#ifndef SLAB_INSPECT_H
#define SLAB_INSPECT_H

#ifdef __cplusplus
extern "C" {
#endif

struct kmem_cache;

struct host_cache_info {
	const char *name;
	unsigned int size, object_size, offset, inuse, align, flags;
	unsigned int order, objects, min_order, min_objects, cpu_partial, usersize;
	unsigned long min_partial;
	int refcount;
	int has_random_seq;
	unsigned long nr_partial;
	long nr_slabs, total_objects;
};

struct host_slab_info {
	int is_slab, is_compound;
	unsigned int order;
	struct kmem_cache *cache;
	void *start;
	unsigned int inuse, objects, frozen;
};

struct host_cpu_info {
	void *slab;
	unsigned long tid;
	int freelist_len;
	int partial_slabs;
};

void host_set_cpu(unsigned int cpu);
void host_cache_info(struct kmem_cache *s, struct host_cache_info *info);
int host_slab_of(const void *obj, struct host_slab_info *info);
void host_cpu_info(struct kmem_cache *s, unsigned int cpu, struct host_cpu_info *info);
int host_partial_free_counts(struct kmem_cache *s, int *counts, int max);
void host_flush_cpu(struct kmem_cache *s, unsigned int cpu);

void host_pages_init(void);
unsigned long host_pages_used(void);
void host_pages_fail(int min_order, int count);
long host_node_stat(int item);

#ifdef __cplusplus
}
#endif

#endif
