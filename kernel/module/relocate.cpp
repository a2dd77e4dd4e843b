// SPDX-License-Identifier: GPL-2.0
/*
 * Relocation of a laid-out module: each REL section whose target section
 * is allocated goes to the architecture; RELA sections are refused.
 */
#include <norva/errno.h>
#include <norva/moduleloader.h>
#include <norva/printk.h>

#include "internal.h"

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
