/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ARM BUG sites: the undefined instruction BUG_INSTR_VALUE, with a
 * {address, file, line, flags} record in __bug_table.
 */
#ifndef _ASM_ARM_BUG_H
#define _ASM_ARM_BUG_H

#include <norva/compiler.h>

#define BUG_INSTR_VALUE 0xe7f001f2
#define BUG_INSTR_TYPE ".word "

#define __BUG(__file, __line, __value)                                     \
	do {                                                                   \
		__asm__ __volatile__("1:\t" BUG_INSTR_TYPE #__value "\n"           \
				     ".pushsection __bug_table,\"aw\"\n\t"             \
				     ".align 2\n"                                      \
				     "2:\t.word 1b, %c0\n\t"                           \
				     ".hword %c1, 0\n\t"                               \
				     ".popsection" ::"i"(__file),                      \
				     "i"(__line));                                     \
		__builtin_unreachable();                                           \
	} while (0)

#define _BUG(file, line, value) __BUG(file, line, value)
#define BUG() _BUG(__FILE__, __LINE__, BUG_INSTR_VALUE)

#endif
