// SPDX-License-Identifier: GPL-2.0
// Kernel side of the loader's file and relocation tests: module memory
// from the host's heap, and the loader's file stages run over a copy of an
// image, with every undefined symbol bound to one far-away address, as far
// as the relocations (the steps a corrupt file must never crash).
#include <norva/errno.h>
#include <norva/moduleloader.h>
#include <norva/string.h>
#include <asm/system_info.h>

#include "../../../kernel/module/internal.h"
#include "../../../kernel/module/layout.h"
#include "fx_load.h"

extern "C" {

unsigned int elf_hwcap = 0xffffffff;

/* The ELF support's other users, which the module checks never reach. */
struct task_struct *get_current(void)
{
	return nullptr;
}

int cpu_architecture(void)
{
	return CPU_ARCH_ARMv7;
}

void *aligned_alloc(size_t alignment, size_t size);
void free(void *p);

/* The address every undefined symbol gets: beyond branch reach of any heap block. */
#define FX_FAR_SYMBOL 0x40000000u

void fixup_pv_table(const void *table, unsigned long size)
{
}

void fixup_smp(const void *table, unsigned long size)
{
}

static void bind_symbols(const struct load_info *info)
{
	Elf_Shdr *symsec = &info->sechdrs[info->index.sym];
	Elf_Sym *sym = (Elf_Sym *)(unsigned long)symsec->sh_addr;

	for (unsigned int i = 1; i < symsec->sh_size / sizeof(Elf_Sym); i++) {
		if (sym[i].st_shndx == SHN_UNDEF)
			sym[i].st_value = FX_FAR_SYMBOL;
		else if (sym[i].st_shndx < info->hdr->e_shnum)
			sym[i].st_value += info->sechdrs[sym[i].st_shndx].sh_addr;
	}
}


unsigned int fx_module_size(void)
{
	return sizeof(struct module);
}

unsigned int fx_module_name_offset(void)
{
	return offsetof(struct module, name);
}

unsigned int fx_module_init_offset(void)
{
	return offsetof(struct module, init);
}

int fx_load(const void *image, unsigned long len, struct fx_load_result *res)
{
	struct load_info info = {};
	struct module *mod;
	int err;

	memset(res, 0, sizeof(*res));
	info.hdr = (Elf_Ehdr *)aligned_alloc(8, len ? (len + 7) & ~7UL : 8);
	memcpy(info.hdr, image, len);
	info.len = len;

	int stage = 1;
	err = elf_header_check(&info);
	if (!err && ++stage)
		err = setup_load_info(&info, 0);
	if (!err && ++stage)
		err = rewrite_section_headers(&info, 0);
	if (!err && ++stage)
		err = check_symbol_names(&info);
	if (!err && ++stage)
		err = module_frob_arch_sections(info.hdr, info.sechdrs, info.secstrings, info.mod);
	if (!err && ++stage) {
		info.sechdrs[info.index.pcpu].sh_flags &= ~(unsigned long)SHF_ALLOC;
		layout_sections(info.mod, &info);
		layout_symtab(info.mod, &info);
		err = move_module(info.mod, &info);
	}
	if (err) {
		res->stage = stage;
		res->err = err;
		free(info.hdr);
		return err;
	}
	mod = (struct module *)(unsigned long)info.sechdrs[info.index.mod].sh_addr;
	strscpy(res->name, mod->name, sizeof(res->name));
	res->core_size = mod->core_layout.size;
	res->init_size = mod->init_layout.size;
	res->text_size = mod->core_layout.text_size;
	res->ro_size = mod->core_layout.ro_size;
	bind_symbols(&info);
	err = apply_relocations(mod, &info);
	res->core_plts = mod->arch.core.plt_count;
	res->init_plts = mod->arch.init.plt_count;
	for (unsigned int i = 1; i < info.hdr->e_shnum; i++) {
		if (strcmp(info.secstrings + info.sechdrs[i].sh_name, ".text") == 0) {
			res->text_addr = info.sechdrs[i].sh_addr;
			memcpy(res->text, (void *)res->text_addr,
			       min_t(size_t, sizeof(res->text), info.sechdrs[i].sh_size));
		}
	}
	res->plt_addr = mod->arch.core.plt->sh_addr;
	memcpy(res->plt_lit, ((struct plt_entries *)res->plt_addr)->lit, sizeof(res->plt_lit));
	if (err) {
		res->stage = ++stage;
		res->err = err;
	} else {
		add_kallsyms(mod, &info);
	}
	free_module_areas(mod);
	free(info.hdr);
	return err;
}

} /* extern "C" */
