/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Whole-word reads for the string routines that scan a word at a time.
 */
#ifndef _NORVA_WORD_AT_A_TIME_H
#define _NORVA_WORD_AT_A_TIME_H

#include <norva/compiler.h>
#include <norva/types.h>

/*
 * Reads the aligned word at addr. The caller knows only that the word's
 * first byte is valid (a string whose NUL may come before the word's end):
 * an aligned word never spans two pages, so the read cannot fault, but the
 * bytes after the object are not its own, so the address checker must not
 * see the read. (Under the checker the compiler keeps it out of line.)
 */
static inline __attribute__((__no_sanitize_address__)) u32
read_word_at_a_time(const void *addr)
{
	return *(const u32 *)addr;
}

#endif
