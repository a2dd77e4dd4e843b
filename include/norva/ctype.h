/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Character classes from a 256-byte table (ISO 8859-1). Every test takes
 * the byte as unsigned.
 */
#ifndef _NORVA_CTYPE_H
#define _NORVA_CTYPE_H

#include <norva/compiler.h>

#define _U 0x01  /* upper case */
#define _L 0x02  /* lower case */
#define _D 0x04  /* digit */
#define _C 0x08  /* control */
#define _P 0x10  /* punctuation */
#define _S 0x20  /* white space */
#define _X 0x40  /* hexadecimal letter */
#define _SP 0x80 /* hard space */

__BEGIN_DECLS
extern const unsigned char _ctype[];
__END_DECLS

#define __ismask(x) (_ctype[(int)(unsigned char)(x)])

#define isalnum(c) ((__ismask(c) & (_U | _L | _D)) != 0)
#define isalpha(c) ((__ismask(c) & (_U | _L)) != 0)
#define iscntrl(c) ((__ismask(c) & (_C)) != 0)
#define isgraph(c) ((__ismask(c) & (_P | _U | _L | _D)) != 0)
#define islower(c) ((__ismask(c) & (_L)) != 0)
#define isprint(c) ((__ismask(c) & (_P | _U | _L | _D | _SP)) != 0)
#define ispunct(c) ((__ismask(c) & (_P)) != 0)
#define isspace(c) ((__ismask(c) & (_S)) != 0)
#define isupper(c) ((__ismask(c) & (_U)) != 0)
#define isxdigit(c) ((__ismask(c) & (_D | _X)) != 0)
#define isascii(c) (((unsigned char)(c)) <= 0x7f)
#define toascii(c) (((unsigned char)(c)) & 0x7f)

static inline int isdigit(int c)
{
	return '0' <= c && c <= '9';
}

static inline unsigned char __tolower(unsigned char c)
{
	if (isupper(c))
		c += 'a' - 'A';
	return c;
}

static inline unsigned char __toupper(unsigned char c)
{
	if (islower(c))
		c -= 'a' - 'A';
	return c;
}

#define tolower(c) __tolower(c)
#define toupper(c) __toupper(c)

/* Lower-cases an ASCII letter or digit fast; other bytes get the case bit. */
static inline char _tolower(const char c)
{
	return c | 0x20;
}

static inline int isodigit(const char c)
{
	return c >= '0' && c <= '7';
}

#endif /* _NORVA_CTYPE_H */
