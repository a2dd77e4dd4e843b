/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Loadable modules: the parts of the module record that the bug and
 * exception tables use. The module loader's own fields join these.
 */
#ifndef _NORVA_MODULE_H
#define _NORVA_MODULE_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <uapi/norva/elf.h>

#define Elf_Ehdr Elf32_Ehdr
#define Elf_Shdr Elf32_Shdr

struct bug_entry;
struct exception_table_entry;

/* A module's memory region: core (kept) or init (freed after init). */
struct module_layout {
	void *base;
	unsigned int size;
};

struct module {
	struct module_layout core_layout;
	struct module_layout init_layout;

	/* The exception table, sorted by instruction address. */
	unsigned int num_exentries;
	struct exception_table_entry *extable;

	/* The bug table, and the link in module_bug_list. */
	struct list_head bug_list;
	struct bug_entry *bug_table;
	unsigned int num_bugs;
};

__BEGIN_DECLS
/*
 * Provided by the module loader, bound weakly until it is built: a caller
 * checks the address first (a built-in owner needs no reference anyway).
 */
bool try_module_get(struct module *module) __weak;
void module_put(struct module *module) __weak;
/* Lists the loaded modules in a report ("Modules linked in:"). */
void print_modules(void) __weak;

/* Pins owner's module; a built-in owner (NULL) needs no reference. */
static inline bool module_ref_get(struct module *owner)
{
	return !owner || (try_module_get && try_module_get(owner));
}

static inline void module_ref_put(struct module *owner)
{
	if (owner && module_put)
		module_put(owner);
}

/* After relocation: registers the module's "__bug_table" section. */
void module_bug_finalize(const Elf_Ehdr *hdr, const Elf_Shdr *sechdrs, struct module *mod);
/* At unload: the module's BUG sites are no longer found. */
void module_bug_cleanup(struct module *mod);
/* After the init region is freed: drops the entries that point into it. */
void trim_init_extable(struct module *mod);
__END_DECLS

#endif
