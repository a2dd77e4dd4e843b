/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Exception tables: each entry names a kernel instruction that may fault
 * (a user-memory access) and the address to resume at. Tables are sorted
 * by instruction address.
 */
#ifndef _NORVA_EXTABLE_H
#define _NORVA_EXTABLE_H

#include <norva/compiler.h>
#include <norva/types.h>

struct exception_table_entry {
	unsigned long insn, fixup;
};
static_assert(sizeof(struct exception_table_entry) == 8, "two 32-bit words");

__BEGIN_DECLS
extern struct exception_table_entry __start___ex_table[], __stop___ex_table[];

void sort_extable(struct exception_table_entry *start, struct exception_table_entry *finish);
/* The entry whose insn equals value in a sorted table of num entries, or NULL. */
const struct exception_table_entry *search_extable(const struct exception_table_entry *base,
						   size_t num, unsigned long value);

/* 1 until the image's table is sorted (at boot, by sort_main_extable). */
extern int main_extable_sort_needed;
void sort_main_extable(void);
/* The entry for the faulting instruction addr, or NULL. */
const struct exception_table_entry *search_exception_tables(unsigned long addr);
__END_DECLS

#endif
