// SPDX-License-Identifier: GPL-2.0
/* Formatting into freshly allocated strings of the exact length. */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/kasprintf.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>

/* Formats twice: once to learn the length, once into the new buffer. */
static char *kvasprintf_at(gfp_t gfp, unsigned long caller, const char *fmt, va_list ap)
{
	va_list aq;

	va_copy(aq, ap);
	unsigned int first = vsnprintf(nullptr, 0, fmt, aq);
	va_end(aq);

	char *p = (char *)__kmalloc_track_caller(first + 1, gfp, caller);
	if (!p)
		return nullptr;

	unsigned int second = vsnprintf(p, first + 1, fmt, ap);
	WARN(first != second, "different return values (%u and %u) from vsnprintf(\"%s\", ...)",
	     first, second, fmt);
	return p;
}

extern "C" char *kvasprintf(gfp_t gfp, const char *fmt, va_list ap)
{
	return kvasprintf_at(gfp, _RET_IP_, fmt, ap);
}
EXPORT_SYMBOL(kvasprintf);

extern "C" const char *kvasprintf_const(gfp_t gfp, const char *fmt, va_list ap)
{
	if (!strchr(fmt, '%'))
		return kstrdup_const(fmt, gfp);
	if (!strcmp(fmt, "%s"))
		return kstrdup_const(va_arg(ap, const char *), gfp);
	return kvasprintf_at(gfp, _RET_IP_, fmt, ap);
}
EXPORT_SYMBOL(kvasprintf_const);

extern "C" char *kasprintf(gfp_t gfp, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	char *p = kvasprintf_at(gfp, _RET_IP_, fmt, ap);
	va_end(ap);
	return p;
}
EXPORT_SYMBOL(kasprintf);
