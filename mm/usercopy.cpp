// SPDX-License-Identifier: GPL-2.0
/*
 * Checks of the kernel side of a user copy whose size is not known in
 * advance: the range must not wrap, must not be a null or zero-size
 * pointer, must stay inside the current stack when it touches it, must stay
 * inside the user-copy region of a slab object, and must not touch the
 * kernel's code. A rejected copy is reported and stops with a BUG.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/mm.h>
#include <norva/page-flags.h>
#include <norva/printk.h>
#include <asm/sections.h>
#include <asm/thread_info.h>

#include "slab.h"

extern "C" {

/* On once the boot option turned the checks off (from the late initcall on). */
static bool bypass_usercopy_checks __ro_after_init;
static bool enable_checks __initdata = true;
/*
 * Whether a slab copy outside the cache's region but inside the object only
 * warns. The built-in parameter "slab_common.usercopy_fallback" that sets
 * it needs module parameters, which are not built: it stays off.
 */
static bool usercopy_fallback __ro_after_init;

enum {
	BAD_STACK = -1,
	NOT_STACK = 0,
	GOOD_FRAME,
	GOOD_STACK,
};

/*
 * Where the range lies relative to the current task's 8 KiB stack (the
 * thread_info sits at its lowest address).
 */
static noinline int check_stack_object(const void *obj, unsigned long len)
{
	unsigned long stack = (unsigned long)current_thread_info();
	unsigned long stackend = stack + THREAD_SIZE;
	unsigned long p = (unsigned long)obj;

	if (p + len <= stack || stackend <= p)
		return NOT_STACK;
	if (p < stack || stackend < p + len)
		return BAD_STACK;
	return GOOD_STACK;
}

void __noreturn usercopy_abort(const char *name, const char *detail, bool to_user,
			       unsigned long offset, unsigned long len)
{
	pr_emerg("usercopy: Kernel memory %s attempt detected %s %s%s%s%s (offset %lu, size %lu)!\n",
		 to_user ? "exposure" : "overwrite", to_user ? "from" : "to",
		 name ? name : "unknown?!", detail ? " '" : "", detail ? detail : "",
		 detail ? "'" : "", offset, len);
	BUG();
}

void usercopy_warn(const char *name, const char *detail, bool to_user, unsigned long offset,
		   unsigned long len)
{
	WARN_ONCE(1,
		  "Bad or missing usercopy whitelist? Kernel memory %s attempt detected %s %s%s%s%s (offset %lu, size %lu)!\n",
		  to_user ? "exposure" : "overwrite", to_user ? "from" : "to",
		  name ? name : "unknown?!", detail ? " '" : "", detail ? detail : "",
		  detail ? "'" : "", offset, len);
}

/* The slab part of the check: the range must lie in the cache's user-copy region. */
void __check_heap_object(const void *ptr, unsigned long n, struct page *page, bool to_user)
{
	struct kmem_cache *s = page->slab_cache;
	unsigned long start = (unsigned long)page_address(page);
	unsigned int offset;
	size_t object_size;

	if ((unsigned long)ptr < start)
		usercopy_abort("SLUB object not in SLUB page?!", NULL, to_user, 0, n);

	offset = (unsigned int)(((unsigned long)ptr - start) % s->size);
	if (kmem_cache_debug(s) && (s->flags & SLAB_RED_ZONE)) {
		if (offset < s->red_left_pad)
			usercopy_abort("SLUB object in left red zone", s->name, to_user, offset, n);
		offset -= s->red_left_pad;
	}

	if (offset >= s->useroffset && offset - s->useroffset <= s->usersize &&
	    n <= s->useroffset - offset + s->usersize)
		return;

	object_size = __ksize(ptr);
	if (usercopy_fallback && offset <= object_size && n <= object_size - offset) {
		usercopy_warn("SLUB object", s->name, to_user, offset, n);
		return;
	}
	usercopy_abort("SLUB object", s->name, to_user, offset, n);
}

static inline void check_heap_object(const void *ptr, unsigned long n, bool to_user)
{
	unsigned long addr = (unsigned long)ptr;
	struct page *page;

	if (addr < PAGE_OFFSET || addr >= (unsigned long)high_memory || !pfn_valid(virt_to_pfn(ptr)))
		return;
	page = compound_head(virt_to_page(ptr));
	if (PageSlab(page))
		__check_heap_object(ptr, n, page, to_user);
}

/* Whether [ptr, ptr + n) overlaps [low, high). */
static inline bool overlaps(unsigned long ptr, unsigned long n, unsigned long low,
			    unsigned long high)
{
	return !(ptr >= high || ptr + n <= low);
}

static inline void check_kernel_text_object(unsigned long ptr, unsigned long n, bool to_user)
{
	/* Code only: read-only data (names, constant tables) may be copied out. */
	unsigned long textlow = (unsigned long)_stext;
	unsigned long texthigh = (unsigned long)__start_rodata;

	/* The code lies inside the linear map: it has no second alias to test. */
	if (overlaps(ptr, n, textlow, texthigh))
		usercopy_abort("kernel text", NULL, to_user, ptr - textlow, n);
}

void __check_object_size(const void *ptr, unsigned long n, bool to_user)
{
	if (bypass_usercopy_checks || !n)
		return;

	if ((unsigned long)ptr + (n - 1) < (unsigned long)ptr)
		usercopy_abort("wrapped address", NULL, to_user, 0, (unsigned long)ptr + n);
	if (ZERO_OR_NULL_PTR(ptr))
		usercopy_abort("null address", NULL, to_user, (unsigned long)ptr, n);

	switch (check_stack_object(ptr, n)) {
	case NOT_STACK:
		break;
	case GOOD_FRAME:
	case GOOD_STACK:
		return;
	default:
		usercopy_abort("process stack", NULL, to_user, 0, n);
	}

	check_heap_object(ptr, n, to_user);
	check_kernel_text_object((unsigned long)ptr, n, to_user);
}
EXPORT_SYMBOL(__check_object_size);

static int __init parse_hardened_usercopy(char *str)
{
	bool v;

	if (kstrtobool(str, &v))
		pr_warn("usercopy: Invalid option string for hardened_usercopy: '%s'\n", str);
	else
		enable_checks = v;
	return 1;
}
__setup("hardened_usercopy=", parse_hardened_usercopy);

static int __init set_hardened_usercopy(void)
{
	if (!enable_checks)
		bypass_usercopy_checks = true;
	return 1;
}
late_initcall(set_hardened_usercopy);

} /* extern "C" */
