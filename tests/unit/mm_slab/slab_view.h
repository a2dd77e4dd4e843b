// The object allocator and the memory utilities as the host tests call
// them. view_check.cpp compiles this file after the kernel's own headers,
// so a prototype here that differs from the kernel's does not build.
#ifndef MM_SLAB_SLAB_VIEW_H
#define MM_SLAB_SLAB_VIEW_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>

#include "kconsts.h"
#endif

typedef unsigned int gfp_t;
typedef unsigned int slab_flags_t;

struct kmem_cache;

extern "C" {
void kmem_cache_init(void);
bool slab_is_available(void);
void *__kmalloc(size_t size, gfp_t flags);
void kfree(const void *p);
void kzfree(const void *p);
size_t ksize(const void *p);
void *krealloc(const void *p, size_t new_size, gfp_t flags);
struct kmem_cache *kmalloc_slab(size_t size, gfp_t flags);
struct kmem_cache *kmem_cache_create(const char *name, unsigned int size, unsigned int align,
				     slab_flags_t flags, void (*ctor)(void *));
struct kmem_cache *kmem_cache_create_usercopy(const char *name, unsigned int size,
					      unsigned int align, slab_flags_t flags,
					      unsigned int useroffset, unsigned int usersize,
					      void (*ctor)(void *));
void kmem_cache_destroy(struct kmem_cache *s);
int kmem_cache_shrink(struct kmem_cache *s);
void *kmem_cache_alloc(struct kmem_cache *s, gfp_t flags);
void kmem_cache_free(struct kmem_cache *s, void *obj);
int kmem_cache_alloc_bulk(struct kmem_cache *s, gfp_t flags, size_t size, void **p);
void kmem_cache_free_bulk(struct kmem_cache *s, size_t size, void **p);
int calculate_order(unsigned int size);
int slabinfo_text(char *buf, size_t size);
long slabinfo_write(const char *buf, size_t count);
void dump_unreclaimable_slab(void);
long slab_attr_show(struct kmem_cache *s, const char *name, char *buf);
long slab_attr_store(struct kmem_cache *s, const char *name, const char *buf, size_t len);
char *create_unique_id(struct kmem_cache *s);
void __check_object_size(const void *ptr, unsigned long n, bool to_user);

const char *kstrdup_const(const char *s, gfp_t gfp);
void kfree_const(const void *p);
char *kstrndup(const char *s, size_t max, gfp_t gfp);
char *kmemdup_nul(const char *s, size_t len, gfp_t gfp);
void *memdup_user(const void *src, size_t len);
void *memdup_user_nul(const void *src, size_t len);
char *strndup_user(const char *s, long n);
void *kvmalloc_node(size_t size, gfp_t flags, int node);
void kvfree(const void *addr);
unsigned long randomize_page(unsigned long start, unsigned long range);

extern unsigned int nr_cpu_ids;
}

#endif
