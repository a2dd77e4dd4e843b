// SPDX-License-Identifier: GPL-2.0
/* Copies of strings and memory in kmalloc'ed buffers. */
#include <norva/slab.h>
#include <norva/string.h>
#include <asm/sections.h>

extern "C" char __start_rodata[];

extern "C" {

char *kstrdup(const char *s, gfp_t gfp)
{
	if (!s)
		return NULL;
	size_t len = strlen(s) + 1;
	char *buf = (char *)kmalloc(len, gfp);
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
	char *buf = (char *)kmalloc(len + 1, gfp);
	if (buf) {
		memcpy(buf, s, len);
		buf[len] = '\0';
	}
	return buf;
}

void *kmemdup(const void *src, size_t len, gfp_t gfp)
{
	void *p = kmalloc(len, gfp);
	if (p)
		memcpy(p, src, len);
	return p;
}

} /* extern "C" */
