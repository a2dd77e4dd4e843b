/* SPDX-License-Identifier: GPL-2.0 */
/*
 * EXPORT_SYMBOL for assembly: the same {value, name} record in __ksymtab and
 * version-CRC reference in __kcrctab as the C++ form in <norva/export.h>.
 */
#ifndef _ARM_LIB_EXPORT_H
#define _ARM_LIB_EXPORT_H

	.macro export_symbol sym
	.weak	__crc_\sym
	.pushsection "___kcrctab+\sym", "a"
	.balign	4
	.long	__crc_\sym
	.popsection
	.pushsection "__ksymtab_strings", "a"
__kstrtab_\sym:
	.asciz	"\sym"
	.popsection
	.pushsection "___ksymtab+\sym", "a"
	.balign	4
	.long	\sym, __kstrtab_\sym
	.popsection
	.endm

#endif
