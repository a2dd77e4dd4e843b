// The kernel's copying allocation helpers in host tests, on the kernel
// allocator (the slab double or a real one). A host process has no kernel
// read-only section, so kstrdup_const always copies.
#include <cstddef>
#include <cstring>
#include "host.h"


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

extern "C" const char *kstrdup_const(const char *s, unsigned int gfp) { return kstrdup(s, gfp); }
extern "C" void kfree_const(const void *p) { kfree(p); }
