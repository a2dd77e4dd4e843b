// The allocation slow path in host tests that link the page allocator but
// not reclaim: there is no kswapd, reclaim or OOM killer to free memory, so
// a request the fast path refused fails.
struct alloc_context;
struct page;

extern "C" struct page *__alloc_pages_slowpath(unsigned int gfp_mask, unsigned int order,
					       struct alloc_context *ac)
{
	return nullptr;
}
