/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The partial link of a module: each export table gathered into one
 * section in name order, and the placeholders of the veneer sections,
 * which the loader sizes.
 */
SECTIONS {
	/DISCARD/ : { *(.discard) *(.discard.*) *(.ARM.exidx.exit.text) *(.ARM.extab.exit.text) }

	__ksymtab 0 : { *(SORT(___ksymtab+*)) }
	__ksymtab_gpl 0 : { *(SORT(___ksymtab_gpl+*)) }
	__kcrctab 0 : { *(SORT(___kcrctab+*)) }
	__kcrctab_gpl 0 : { *(SORT(___kcrctab_gpl+*)) }

	.plt : { BYTE(0) }
	.init.plt : { BYTE(0) }
}
