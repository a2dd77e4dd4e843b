// SPDX-License-Identifier: GPL-2.0
/* Quoting of untrusted strings (names, command lines) for safe logging. */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/string_helpers.h>

extern "C" char *kstrdup_quotable(const char *src, gfp_t gfp)
{
	static const char esc[] = "\f\n\r\t\v\a\033\\\"";
	const unsigned int flags = ESCAPE_HEX;

	if (!src)
		return nullptr;
	size_t slen = strlen(src);
	size_t dlen = string_escape_mem(src, slen, nullptr, 0, flags, esc);
	char *dst = (char *)kmalloc(dlen + 1, gfp);
	if (!dst)
		return nullptr;
	/* A different second length means src changed in between. */
	WARN_ON(string_escape_mem(src, slen, dst, dlen, flags, esc) != (int)dlen);
	dst[dlen] = '\0';
	return dst;
}
EXPORT_SYMBOL_GPL(kstrdup_quotable);
