/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The kernel symbol table: the image's own symbols, linked into it at
 * build time, then those of the loaded modules.
 */
#ifndef _NORVA_KALLSYMS_H
#define _NORVA_KALLSYMS_H

#include <norva/compiler.h>

#define KSYM_NAME_LEN 128
/* A printed symbol, "name+0x1234abcd/0x1234abcd [module]": name, two offsets, a module name. */
#define KSYM_SYMBOL_LEN (KSYM_NAME_LEN + 2 * 11 + 64 + 8)

struct cred;
struct module;

__BEGIN_DECLS
/* The address of a symbol of that name, or 0. */
unsigned long kallsyms_lookup_name(const char *name);
/* fn(data, name, module, address) for every symbol until it returns non-zero. */
int kallsyms_on_each_symbol(int (*fn)(void *, const char *, struct module *, unsigned long),
			    void *data);
/* 1 when addr lies in a known symbol, with its size and addr's offset in it. */
int kallsyms_lookup_size_offset(unsigned long addr, unsigned long *symbolsize,
				unsigned long *offset);
/* The symbol containing addr (namebuf: KSYM_NAME_LEN bytes), or NULL; *modname its module. */
const char *kallsyms_lookup(unsigned long addr, unsigned long *symbolsize,
			    unsigned long *offset, char **modname, char *namebuf);
/* The name of the symbol at addr into symname (KSYM_NAME_LEN bytes): 0, or -ERANGE when none. */
int lookup_symbol_name(unsigned long addr, char *symname);
int lookup_symbol_attrs(unsigned long addr, unsigned long *size, unsigned long *offset,
			char *modname, char *name);

/* The printed forms of %pS, %ps and %pB (a return address, looked up one byte earlier). */
int sprint_symbol(char *buffer, unsigned long address);
int sprint_symbol_no_offset(char *buffer, unsigned long address);
int sprint_backtrace(char *buffer, unsigned long address);

/* 1 when holders of these credentials may see kernel addresses. */
int kallsyms_show_value(const struct cred *cred);

/* The image's table entry by entry, for the proc file. */
unsigned long kallsyms_symbol_count(void);
unsigned int kallsyms_entry_offset(unsigned long pos);
unsigned int kallsyms_read_entry(unsigned long pos, unsigned int off, unsigned long *value,
				 char *type, char *name);
__END_DECLS

#endif /* _NORVA_KALLSYMS_H */
