/* SPDX-License-Identifier: GPL-2.0 */
/* Strings of 16-bit UCS-2 characters ended by a 0, as firmware stores them. */
#ifndef _NORVA_UCS2_STRING_H
#define _NORVA_UCS2_STRING_H

#include <norva/compiler.h>
#include <norva/types.h>

typedef u16 ucs2_char_t;

__BEGIN_DECLS
/* Characters before the 0, at most maxlength; reads no character beyond those. */
unsigned long ucs2_strnlen(const ucs2_char_t *s, size_t maxlength);
unsigned long ucs2_strlen(const ucs2_char_t *s);
/* The size in bytes, without the terminator, within maxlength bytes. */
unsigned long ucs2_strsize(const ucs2_char_t *data, unsigned long maxlength);
/* -1, 0 or 1 over up to len characters as unsigned values. */
int ucs2_strncmp(const ucs2_char_t *a, const ucs2_char_t *b, size_t len);
/* The length in bytes of the UTF-8 form. */
unsigned long ucs2_utf8size(const ucs2_char_t *src);
/*
 * Converts whole characters into UTF-8, writing at most maxlength bytes
 * and a NUL when room remains; returns the bytes written before the NUL.
 */
unsigned long ucs2_as_utf8(u8 *dest, const ucs2_char_t *src, unsigned long maxlength);
__END_DECLS

#endif /* _NORVA_UCS2_STRING_H */
