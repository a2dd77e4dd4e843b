// The reservation maps and subpools as the host tests see them
// (hugetlb_fixture.cpp): the kernel's calls on opaque maps and subpools,
// read-outs of a map's regions and spare descriptors, and the global
// reservation count that stands for the pool. hugetlb_fixture.cpp
// includes it after the kernel's headers, so a prototype here that
// differs from the kernel's does not build.
#ifndef MM_VMA_HUGETLB_HOST_H
#define MM_VMA_HUGETLB_HOST_H

struct resv_map;
struct hugepage_subpool;

#ifdef __cplusplus
extern "C" {
#endif
long region_chg(struct resv_map *resv, long f, long t);
long region_add(struct resv_map *resv, long f, long t);
void region_abort(struct resv_map *resv, long f, long t);
long region_del(struct resv_map *resv, long f, long t);
long region_count(struct resv_map *resv, long f, long t);
long hugepage_subpool_get_pages(struct hugepage_subpool *spool, long delta);
long hugepage_subpool_put_pages(struct hugepage_subpool *spool, long delta);
void hugepage_put_subpool(struct hugepage_subpool *spool);

struct resv_map *fx_resv_alloc(void);
void fx_resv_put(struct resv_map *resv);
/* The regions as from, to pairs in list order; how many (at most max). */
int fx_regions(struct resv_map *resv, long *pairs, int max);
long fx_region_cache_count(struct resv_map *resv);
long fx_adds_in_progress(struct resv_map *resv);

/* Subpools over the double of the pool: reservations taken less those given back. */
extern long fx_global_resv;
/* The pool's double refuses reservations above this many (-1: none). */
extern long fx_pool_pages;
struct hugepage_subpool *fx_subpool_new(long max_hpages, long min_hpages);
long fx_subpool_used(struct hugepage_subpool *spool);
long fx_subpool_rsv(struct hugepage_subpool *spool);

void host_kmalloc_fail_next(int n);
#ifdef __cplusplus
}
#endif

#endif
