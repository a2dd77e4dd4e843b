// The kernel's general allocator in host tests: the host's malloc, with a
// count of live blocks for leak checks and a way to make the next N
// allocations fail.
#include <cstdlib>
#include <malloc.h>
#include <cstring>

#define __GFP_ZERO 0x8000u

static int skip_before_fail, fail_next;
static long live_blocks;

// After skip more allocations succeed, the next n return NULL.
extern "C" void host_kmalloc_fail(int skip, int n)
{
	skip_before_fail = skip;
	fail_next = n;
}
// The next n allocations return NULL.
extern "C" void host_kmalloc_fail_next(int n) { host_kmalloc_fail(0, n); }
// Blocks allocated and not yet freed.
extern "C" long host_kmalloc_live() { return live_blocks; }

// Whether this allocation is one a test asked to fail.
static bool should_fail()
{
	if (fail_next <= 0)
		return false;
	if (skip_before_fail > 0) {
		skip_before_fail--;
		return false;
	}
	fail_next--;
	return true;
}

extern "C" void *__kmalloc(size_t size, unsigned int flags)
{
	if (should_fail())
		return nullptr;
	// Blocks of 64 bytes or more are aligned to their power-of-two size
	// class (up to a page), as the kernel's size classes are.
	size_t align = 16;
	if (size >= 64)
		for (align = 64; align < size && align < 4096; align <<= 1)
			;
	size_t rounded = ((size ? size : 1) + align - 1) & ~(align - 1);
	void *p = std::aligned_alloc(align, rounded);
	if (!p)
		return nullptr;
	if (flags & __GFP_ZERO)
		std::memset(p, 0, rounded);
	live_blocks++;
	return p;
}

extern "C" void *__kmalloc_track_caller(size_t size, unsigned int flags, unsigned long)
{
	return __kmalloc(size, flags);
}

extern "C" void kfree(const void *p)
{
	if (!p)
		return;
	live_blocks--;
	std::free(const_cast<void *>(p));
}

// The usable size of a block, as the allocator reports it.
extern "C" size_t ksize(const void *p)
{
	return p ? malloc_usable_size(const_cast<void *>(p)) : 0;
}

extern "C" void *krealloc(const void *p, size_t new_size, unsigned int flags)
{
	if (!p)
		return __kmalloc(new_size, flags);
	if (should_fail())
		return nullptr;
	return std::realloc(const_cast<void *>(p), new_size ? new_size : 1);
}
