// The kernel's general allocator in host tests: the host's malloc, with a
// count of live blocks for leak checks and a way to make the next N
// allocations fail.
#include <cstdlib>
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
	void *p = (flags & __GFP_ZERO) ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
	if (p)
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

extern "C" void *krealloc(const void *p, size_t new_size, unsigned int flags)
{
	if (!p)
		return __kmalloc(new_size, flags);
	if (should_fail())
		return nullptr;
	return std::realloc(const_cast<void *>(p), new_size ? new_size : 1);
}

extern "C" void *kmemdup(const void *src, size_t len, unsigned int gfp)
{
	void *p = __kmalloc(len, gfp);
	if (p)
		std::memcpy(p, src, len);
	return p;
}

extern "C" char *kstrndup(const char *s, size_t max, unsigned int gfp)
{
	if (!s)
		return nullptr;
	size_t len = strnlen(s, max);
	char *p = (char *)__kmalloc(len + 1, gfp);
	if (p) {
		std::memcpy(p, s, len);
		p[len] = '\0';
	}
	return p;
}

extern "C" char *kstrdup(const char *s, unsigned int gfp)
{
	return kstrndup(s, (size_t)-1, gfp);
}

// A host process has no kernel read-only section: every string is copied.
extern "C" const char *kstrdup_const(const char *s, unsigned int gfp) { return kstrdup(s, gfp); }
extern "C" void kfree_const(const void *p) { kfree(p); }
