// SPDX-License-Identifier: GPL-2.0
/*
 * Page poisoning: with "page_poison" on, every freed page is filled with
 * PAGE_POISON so that a use after free reads a recognisable pattern.
 * Allocation maps the pages again but checks nothing.
 */
#include <norva/errno.h>
#include <norva/highmem.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/mm.h>
#include <norva/mmdebug.h>
#include <norva/string.h>

static bool want_page_poisoning;

extern "C" {

/* "page_poison=<bool>"; a missing value is -EINVAL and leaves poisoning off. */
int __init early_page_poison_param(char *buf)
{
	if (!buf)
		return -EINVAL;
	return kstrtobool(buf, &want_page_poisoning);
}
early_param("page_poison", early_page_poison_param);

bool page_poisoning_enabled(void)
{
	return want_page_poisoning;
}

static void poison_page(struct page *page)
{
	void *addr = kmap_atomic(page);

	memset(addr, PAGE_POISON, PAGE_SIZE);
	kunmap_atomic(addr);
}

/* Allocation maps each page once; the contents are not examined. */
static void unpoison_page(struct page *page)
{
	void *addr = kmap_atomic(page);

	kunmap_atomic(addr);
}

void kernel_poison_pages(struct page *page, int numpages, int enable)
{
	if (!page_poisoning_enabled())
		return;
	for (int i = 0; i < numpages; i++) {
		if (enable)
			unpoison_page(page + i);
		else
			poison_page(page + i);
	}
}

void __kernel_map_pages(struct page *page, int numpages, int enable)
{
}

} /* extern "C" */
