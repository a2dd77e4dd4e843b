// SPDX-License-Identifier: GPL-2.0
/*
 * Relocation of a laid-out module: each REL section whose target section
 * is allocated goes to the architecture; RELA sections are refused.
 */
#include <norva/errno.h>
#include <norva/moduleloader.h>
#include <norva/printk.h>

#include "internal.h"

/*
 * Relocations of the module record may only fill its init and exit entry
 * points: anything else would rewrite the loader's own fields in it.
 */
static bool record_relocs_ok(const struct load_info *info, unsigned int relsec)
{
	const Elf_Shdr *shdr = &info->sechdrs[relsec];
	const Elf_Rel *rel = (const Elf_Rel *)(unsigned long)shdr->sh_addr;

	for (unsigned int i = 0; i < shdr->sh_size / sizeof(*rel); i++)
		if (rel[i].r_offset != offsetof(struct module, init) &&
		    rel[i].r_offset != offsetof(struct module, exit))
			return false;
	return true;
}

int apply_relocations(struct module *mod, const struct load_info *info)
{
	for (unsigned int i = 1; i < info->hdr->e_shnum; i++) {
		unsigned int infosec = info->sechdrs[i].sh_info;
		int err = 0;

		if (info->sechdrs[i].sh_type != SHT_REL && info->sechdrs[i].sh_type != SHT_RELA)
			continue;
		if (infosec >= info->hdr->e_shnum)
			continue;
		if (!(info->sechdrs[infosec].sh_flags & SHF_ALLOC))
			continue;
		/* The symbol and name tables are kept for lookups, never relocated. */
		if (infosec == info->index.sym || infosec == info->index.str)
			return -ENOEXEC;
		if (infosec == info->index.mod && !record_relocs_ok(info, i)) {
			pr_err("module %s: relocation outside the record's entry points\n", mod->name);
			return -ENOEXEC;
		}
		if (info->sechdrs[i].sh_flags & SHF_RELA_LIVEPATCH)
			continue;
		if (info->sechdrs[i].sh_type == SHT_REL) {
			err = apply_relocate(info->sechdrs, info->strtab, info->index.sym, i, mod);
		} else {
			pr_err("module %s: RELA relocation unsupported\n", mod->name);
			err = -ENOEXEC;
		}
		if (err < 0)
			return err;
	}
	return 0;
}
