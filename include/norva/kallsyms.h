/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The kernel symbol table's lookups. Bound weakly until the symbol table is
 * built: callers test the function before calling it.
 */
#ifndef _NORVA_KALLSYMS_H
#define _NORVA_KALLSYMS_H

#include <norva/compiler.h>

#define KSYM_NAME_LEN 128

__BEGIN_DECLS
/* The name of the symbol at addr into symname (KSYM_NAME_LEN bytes): 0, or -ERANGE when none. */
/* Provided by the kernel symbol table, bound weakly until it is built. */
int lookup_symbol_name(unsigned long addr, char *symname) __weak;
__END_DECLS

#endif /* _NORVA_KALLSYMS_H */
