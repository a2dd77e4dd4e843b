/* SPDX-License-Identifier: GPL-2.0 */
/* What the module loader asks of the architecture. */
#ifndef _NORVA_MODULELOADER_H
#define _NORVA_MODULELOADER_H

#include <norva/module.h>

__BEGIN_DECLS
/* Executable, page-granular memory for a module area, or NULL. */
void *module_alloc(unsigned long size);
void module_memfree(void *region);
/* Space wanted in front of a section (none on this processor). */
static inline unsigned int arch_mod_section_prepend(struct module *mod, unsigned int section)
{
	return 0;
}
/* Sizes the veneer sections before layout: 0 or -ENOEXEC. */
int module_frob_arch_sections(Elf_Ehdr *hdr, Elf_Shdr *sechdrs, char *secstrings,
			      struct module *mod);
/* Applies one SHT_REL section: 0 or -ENOEXEC. */
int apply_relocate(Elf_Shdr *sechdrs, const char *strtab, unsigned int symindex,
		   unsigned int relsec, struct module *mod);
/* Fix-ups after relocation. */
int module_finalize(const Elf_Ehdr *hdr, const Elf_Shdr *sechdrs, struct module *mod);
/* The section of that exact name, searching every section, or NULL. */
const Elf_Shdr *find_mod_section(const Elf_Ehdr *hdr, const Elf_Shdr *sechdrs, const char *name);
__END_DECLS

#endif
