// SPDX-License-Identifier: GPL-2.0
/*
 * Section layout: where each allocated section of a module lives, in the
 * core area (kept) or the init area (freed after init), code first, then
 * read-only data, read-only-after-init data and writable data, each class
 * starting on a page; then the areas' allocation and the copy.
 */
#include <norva/kernel.h>
#include <norva/moduleloader.h>
#include <norva/string.h>
#include <asm/page.h>

#include "internal.h"
#include "layout.h"

long get_offset(struct module *mod, unsigned int *size, Elf_Shdr *sechdr, unsigned int section)
{
	long ret;

	*size += arch_mod_section_prepend(mod, section);
	ret = ALIGN(*size, sechdr->sh_addralign ?: 1);
	*size = ret + sechdr->sh_size;
	return ret;
}

static bool is_init_section(const char *name)
{
	return strncmp(name, ".init", 5) == 0;
}

static void layout_area(struct module *mod, struct load_info *info, struct module_layout *layout,
			bool init)
{
	static const unsigned long masks[][2] = {
		{SHF_EXECINSTR | SHF_ALLOC, 0},
		{SHF_ALLOC, SHF_WRITE},
		{SHF_RO_AFTER_INIT | SHF_ALLOC, 0},
		{SHF_WRITE | SHF_ALLOC, 0},
		{SHF_ALLOC, 0},
	};

	for (unsigned int m = 0; m < ARRAY_SIZE(masks); ++m) {
		for (unsigned int i = 0; i < info->hdr->e_shnum; ++i) {
			Elf_Shdr *s = &info->sechdrs[i];
			const char *sname = info->secstrings + s->sh_name;

			if ((s->sh_flags & masks[m][0]) != masks[m][0] || (s->sh_flags & masks[m][1]) ||
			    s->sh_entsize != ~0U || is_init_section(sname) != init)
				continue;
			s->sh_entsize = (Elf32_Word)get_offset(mod, &layout->size, s, i);
			if (init)
				s->sh_entsize |= INIT_OFFSET_MASK;
		}
		switch (m) {
		case 0: /* code */
			layout->size = PAGE_ALIGN(layout->size);
			layout->text_size = layout->size;
			break;
		case 1: /* read-only data */
			layout->size = PAGE_ALIGN(layout->size);
			layout->ro_size = layout->size;
			break;
		case 2: /* read-only after init */
			if (init) {
				layout->ro_after_init_size = layout->ro_size;
			} else {
				layout->size = PAGE_ALIGN(layout->size);
				layout->ro_after_init_size = layout->size;
			}
			break;
		case 4: /* the rest */
			layout->size = PAGE_ALIGN(layout->size);
			break;
		}
	}
}

void layout_sections(struct module *mod, struct load_info *info)
{
	/* The record comes from the file: its layouts start empty, whatever it holds. */
	mod->core_layout = {};
	mod->init_layout = {};
	for (unsigned int i = 0; i < info->hdr->e_shnum; i++)
		info->sechdrs[i].sh_entsize = ~0U;
	layout_area(mod, info, &mod->core_layout, false);
	layout_area(mod, info, &mod->init_layout, true);
}

int move_module(struct module *mod, struct load_info *info)
{
	void *ptr;

	ptr = module_alloc(mod->core_layout.size);
	if (!ptr)
		return -ENOMEM;
	memset(ptr, 0, mod->core_layout.size);
	mod->core_layout.base = ptr;

	if (mod->init_layout.size) {
		ptr = module_alloc(mod->init_layout.size);
		if (!ptr) {
			module_memfree(mod->core_layout.base);
			mod->core_layout.base = nullptr;
			return -ENOMEM;
		}
		memset(ptr, 0, mod->init_layout.size);
		mod->init_layout.base = ptr;
	} else {
		mod->init_layout.base = nullptr;
	}

	for (unsigned int i = 0; i < info->hdr->e_shnum; i++) {
		Elf_Shdr *shdr = &info->sechdrs[i];
		void *dest;

		if (!(shdr->sh_flags & SHF_ALLOC))
			continue;
		if (shdr->sh_entsize & INIT_OFFSET_MASK)
			dest = (char *)mod->init_layout.base + (shdr->sh_entsize & ~INIT_OFFSET_MASK);
		else
			dest = (char *)mod->core_layout.base + shdr->sh_entsize;
		if (shdr->sh_type != SHT_NOBITS)
			memcpy(dest, (void *)(unsigned long)shdr->sh_addr, shdr->sh_size);
		shdr->sh_addr = (Elf32_Addr)(unsigned long)dest;
	}
	return 0;
}

void free_module_areas(struct module *mod)
{
	void *init = mod->init_layout.base, *core = mod->core_layout.base;

	/* The record itself lives in the core area: read both first. */
	module_memfree(init);
	module_memfree(core);
}
