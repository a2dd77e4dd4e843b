/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Formatting into new buffers of exactly the right size from kmalloc.
 * Every result is NULL when memory runs out.
 */
#ifndef _NORVA_KASPRINTF_H
#define _NORVA_KASPRINTF_H

#include <norva/compiler.h>
#include <norva/stdarg.h>
#include <norva/types.h>

__BEGIN_DECLS
/* A new string, freed with kfree, charged to the caller's call site. */
__printf(2, 0) __malloc char *kvasprintf(gfp_t gfp, const char *fmt, va_list args);
__printf(2, 3) __malloc char *kasprintf(gfp_t gfp, const char *fmt, ...);
/*
 * As kvasprintf, but a format without '%' (or exactly "%s") is duplicated
 * with kstrdup_const, which may return read-only text itself: freed with
 * kfree_const.
 */
__printf(2, 0) const char *kvasprintf_const(gfp_t gfp, const char *fmt, va_list args);
__END_DECLS

#endif /* _NORVA_KASPRINTF_H */
