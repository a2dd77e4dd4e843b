// SPDX-License-Identifier: GPL-2.0
/*
 * Small services on top of the allocators: copies of strings and memory
 * (from kernel or user memory) in fresh allocations, memory that falls back
 * to virtually contiguous areas, and a random page-aligned address.
 */
#include <norva/err.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/random.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/vmalloc.h>
#include <asm/sections.h>
#include <asm/uaccess.h>

extern "C" {

char *kstrdup(const char *s, gfp_t gfp)
{
	if (!s)
		return NULL;
	size_t len = strlen(s) + 1;
	char *buf = (char *)kmalloc_track_caller(len, gfp);
	if (buf)
		memcpy(buf, s, len);
	return buf;
}

/*
 * Strings in the image's read-only data live forever: no copy is needed.
 * Read-only data and the image's tables lie from __start_rodata up to the
 * init sections.
 */
static bool is_kernel_rodata(unsigned long addr)
{
	return addr >= (unsigned long)__start_rodata && addr < (unsigned long)__init_begin;
}

const char *kstrdup_const(const char *s, gfp_t gfp)
{
	if (is_kernel_rodata((unsigned long)s))
		return s;
	return kstrdup(s, gfp);
}

void kfree_const(const void *p)
{
	if (!is_kernel_rodata((unsigned long)p))
		kfree(p);
}

char *kstrndup(const char *s, size_t max, gfp_t gfp)
{
	if (!s)
		return NULL;
	size_t len = strnlen(s, max);
	char *buf = (char *)kmalloc_track_caller(len + 1, gfp);
	if (buf) {
		memcpy(buf, s, len);
		buf[len] = '\0';
	}
	return buf;
}

void *kmemdup(const void *src, size_t len, gfp_t gfp)
{
	void *p = kmalloc_track_caller(len, gfp);
	if (p)
		memcpy(p, src, len);
	return p;
}
EXPORT_SYMBOL(kmemdup);

char *kmemdup_nul(const char *s, size_t len, gfp_t gfp)
{
	char *buf;

	if (!s)
		return NULL;
	buf = (char *)kmalloc_track_caller(len + 1, gfp);
	if (buf) {
		memcpy(buf, s, len);
		buf[len] = '\0';
	}
	return buf;
}
EXPORT_SYMBOL(kmemdup_nul);

/*
 * Copies len user bytes into buf, which holds len bytes: the destination
 * passes the hardened checks first. 0, or -EFAULT when a byte could not be
 * read (the uncopied tail is zeroed).
 */
static int copy_user_into(void *buf, const void __user *src, size_t len)
{
	__check_object_size(buf, len, false);
	return copy_from_user(buf, src, len) ? -EFAULT : 0;
}

/* Fills p (len bytes, NULL when its allocation failed) from user memory. */
static void *fill_from_user(void *p, const void __user *src, size_t len,
			    void (*release)(const void *))
{
	if (!p)
		return ERR_PTR(-ENOMEM);
	if (copy_user_into(p, src, len)) {
		release(p);
		return ERR_PTR(-EFAULT);
	}
	return p;
}

void *memdup_user(const void __user *src, size_t len)
{
	return fill_from_user(kmalloc_track_caller(len, GFP_USER), src, len, kfree);
}
EXPORT_SYMBOL(memdup_user);

void *vmemdup_user(const void __user *src, size_t len)
{
	return fill_from_user(kvmalloc_node(len, GFP_USER, -1), src, len, kvfree);
}
EXPORT_SYMBOL(vmemdup_user);

void *memdup_user_nul(const void __user *src, size_t len)
{
	char *p = (char *)fill_from_user(kmalloc_track_caller(len + 1, GFP_KERNEL), src, len, kfree);

	if (!IS_ERR(p))
		p[len] = '\0';
	return p;
}
EXPORT_SYMBOL(memdup_user_nul);

char *strndup_user(const char __user *s, long n)
{
	char *p;
	long length = strnlen_user(s, n);

	if (!length)
		return (char *)ERR_PTR(-EFAULT);
	if (length > n)
		return (char *)ERR_PTR(-EINVAL);
	p = (char *)memdup_user(s, (size_t)length);
	if (IS_ERR(p))
		return p;
	p[length - 1] = '\0';
	return p;
}
EXPORT_SYMBOL(strndup_user);

/* --- Memory that may be virtually contiguous -------------------------- */

void *kvmalloc_node(size_t size, gfp_t flags, int node)
{
	gfp_t kmalloc_flags = flags;
	void *ret;

	/* Without every GFP_KERNEL bit the vmalloc path (which may sleep) is out. */
	if ((flags & GFP_KERNEL) != GFP_KERNEL)
		return __kmalloc(size, flags);

	if (size > PAGE_SIZE) {
		kmalloc_flags |= __GFP_NOWARN;
		if (!(kmalloc_flags & __GFP_RETRY_MAYFAIL))
			kmalloc_flags |= __GFP_NORETRY;
	}
	ret = __kmalloc(size, kmalloc_flags);
	if (ret || size <= PAGE_SIZE)
		return ret;
	return __vmalloc_node_flags_caller(size, node, flags, __builtin_return_address(0));
}
EXPORT_SYMBOL(kvmalloc_node);

void kvfree(const void *addr)
{
	if (is_vmalloc_addr(addr))
		vfree(addr);
	else
		kfree(addr);
}
EXPORT_SYMBOL(kvfree);

void kvfree_sensitive(const void *addr, size_t len)
{
	if (likely(!ZERO_OR_NULL_PTR(addr))) {
		memset((void *)addr, 0, len);
		/* The erasure must happen although the memory is freed right after. */
		__asm__ __volatile__("" : : "r"(addr) : "memory");
		kvfree(addr);
	}
}
EXPORT_SYMBOL(kvfree_sensitive);

/* --- A random page in a range ------------------------------------------ */

unsigned long randomize_page(unsigned long start, unsigned long range)
{
	if (start & ~PAGE_MASK) {
		unsigned long skipped = PAGE_ALIGN(start) - start;

		/* A range that ends before the next page boundary holds no page. */
		range = range > skipped ? range - skipped : 0;
		start = PAGE_ALIGN(start);
	}
	if (start > ULONG_MAX - range)
		range = -start;
	range >>= PAGE_SHIFT;
	if (range == 0)
		return start;
	return start + ((unsigned long)(get_random_u32() % range) << PAGE_SHIFT);
}

} /* extern "C" */
