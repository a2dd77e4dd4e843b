// The user-page cache flush of a host build: the host's caches need no help.
struct vm_area_struct;
extern "C" __attribute__((weak)) void flush_cache_page(struct vm_area_struct *vma, unsigned long user_addr,
						      unsigned long pfn)
{
}
