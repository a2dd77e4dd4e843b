// SPDX-License-Identifier: GPL-2.0
/*
 * Module symbol tables: the whole ELF symbol table stays in the init area
 * while the module initialises; after that a copy of the symbols of its
 * permanent code, kept in the core area, answers the address and name
 * lookups of the kernel symbol table.
 */
#include <norva/errno.h>
#include <norva/kallsyms.h>
#include <norva/kernel.h>
#include <norva/preempt.h>
#include <norva/rculist.h>
#include <norva/string.h>

#include <asm/page.h>

#include "internal.h"
#include "layout.h"

/* Assembler mapping symbols ("$a", "$d.1", ...) and local labels name no code. */
static bool is_arm_mapping_symbol(const char *str)
{
	if (str[0] == '.' && str[1] == 'L')
		return true;
	return str[0] == '$' && strchr("axtd", str[1]) && (str[2] == '\0' || str[2] == '.');
}

static const char *kallsyms_symbol_name(const struct mod_kallsyms *kallsyms, unsigned int symnum)
{
	return kallsyms->strtab + kallsyms->symtab[symnum].st_name;
}

/* Kept after init: named symbols of the permanent code. */
static bool is_core_symbol(const Elf_Sym *src, const Elf_Shdr *sechdrs, unsigned int shnum,
			   unsigned int pcpundx)
{
	const Elf_Shdr *sec;

	if (src->st_shndx == SHN_UNDEF || src->st_shndx >= shnum || !src->st_name)
		return false;
	if (src->st_shndx == pcpundx)
		return false;
	sec = sechdrs + src->st_shndx;
	if (!(sec->sh_flags & SHF_ALLOC) || !(sec->sh_flags & SHF_EXECINSTR) ||
	    (sec->sh_entsize & INIT_OFFSET_MASK))
		return false;
	return true;
}

/* The type letter, as the usual symbol-listing tools give it. */
static char elf_type(const Elf_Sym *sym, const struct load_info *info)
{
	const Elf_Shdr *sechdrs = info->sechdrs;

	if (ELF_ST_BIND(sym->st_info) == STB_WEAK)
		return ELF_ST_TYPE(sym->st_info) == STT_OBJECT ? 'v' : 'w';
	if (sym->st_shndx == SHN_UNDEF)
		return 'U';
	if (sym->st_shndx == SHN_ABS || sym->st_shndx == info->index.pcpu)
		return 'a';
	if (sym->st_shndx >= SHN_LORESERVE || sym->st_shndx >= info->hdr->e_shnum)
		return '?';
	if (sechdrs[sym->st_shndx].sh_flags & SHF_EXECINSTR)
		return 't';
	if (sechdrs[sym->st_shndx].sh_flags & SHF_ALLOC &&
	    sechdrs[sym->st_shndx].sh_type != SHT_NOBITS) {
		if (!(sechdrs[sym->st_shndx].sh_flags & SHF_WRITE))
			return 'r';
		return 'd';
	}
	if (sechdrs[sym->st_shndx].sh_type == SHT_NOBITS)
		return 'b';
	if (strncmp(info->secstrings + sechdrs[sym->st_shndx].sh_name, ".debug", 6) == 0)
		return 'n';
	return '?';
}

void layout_symtab(struct module *mod, struct load_info *info)
{
	Elf_Shdr *symsect = info->sechdrs + info->index.sym;
	Elf_Shdr *strsect = info->sechdrs + info->index.str;
	const Elf_Sym *src;
	unsigned int i, nsrc, ndst, strtab_size = 0;

	/* The whole table goes to the end of the init area. */
	symsect->sh_flags |= SHF_ALLOC;
	symsect->sh_entsize = get_offset(mod, &mod->init_layout.size, symsect, info->index.sym) |
			      INIT_OFFSET_MASK;

	src = (const Elf_Sym *)(unsigned long)symsect->sh_addr;
	nsrc = symsect->sh_size / sizeof(*src);

	/* The kept symbols and their names, in the core area. */
	for (ndst = i = 0; i < nsrc; i++) {
		if (i == 0 || is_core_symbol(src + i, info->sechdrs, info->hdr->e_shnum,
					     info->index.pcpu)) {
			strtab_size += strlen(&info->strtab[src[i].st_name]) + 1;
			ndst++;
		}
	}
	info->symoffs = ALIGN(mod->core_layout.size, symsect->sh_addralign ?: 1);
	info->stroffs = mod->core_layout.size = info->symoffs + ndst * sizeof(Elf_Sym);
	mod->core_layout.size += strtab_size;
	mod->core_layout.size = PAGE_ALIGN(mod->core_layout.size);

	strsect->sh_flags |= SHF_ALLOC;
	strsect->sh_entsize = get_offset(mod, &mod->init_layout.size, strsect, info->index.str) |
			      INIT_OFFSET_MASK;

	/* The descriptor of the whole table, in the init area. */
	mod->init_layout.size = ALIGN(mod->init_layout.size, __alignof__(struct mod_kallsyms));
	info->mod_kallsyms_init_off = mod->init_layout.size;
	mod->init_layout.size += sizeof(struct mod_kallsyms);
	mod->init_layout.size = PAGE_ALIGN(mod->init_layout.size);
}

void add_kallsyms(struct module *mod, const struct load_info *info)
{
	unsigned int i, ndst;
	const Elf_Sym *src;
	Elf_Sym *dst;
	char *s;
	Elf_Shdr *symsec = &info->sechdrs[info->index.sym];

	mod->kallsyms = (struct mod_kallsyms *)((char *)mod->init_layout.base +
						info->mod_kallsyms_init_off);
	mod->kallsyms->symtab = (Elf_Sym *)(unsigned long)symsec->sh_addr;
	mod->kallsyms->num_symtab = symsec->sh_size / sizeof(Elf_Sym);
	mod->kallsyms->strtab = (char *)(unsigned long)info->sechdrs[info->index.str].sh_addr;

	for (i = 0; i < mod->kallsyms->num_symtab; i++)
		mod->kallsyms->symtab[i].st_info = elf_type(&mod->kallsyms->symtab[i], info);

	mod->core_kallsyms.symtab = dst =
		(Elf_Sym *)((char *)mod->core_layout.base + info->symoffs);
	mod->core_kallsyms.strtab = s = (char *)mod->core_layout.base + info->stroffs;
	src = mod->kallsyms->symtab;
	for (ndst = i = 0; i < mod->kallsyms->num_symtab; i++) {
		if (i == 0 || is_core_symbol(src + i, info->sechdrs, info->hdr->e_shnum,
					     info->index.pcpu)) {
			const char *name = &mod->kallsyms->strtab[src[i].st_name];

			dst[ndst] = src[i];
			dst[ndst++].st_name = (Elf32_Word)(s - mod->core_kallsyms.strtab);
			strscpy(s, name, KSYM_NAME_LEN);
			s += strlen(name) + 1;
		}
	}
	mod->core_kallsyms.num_symtab = ndst;
}

void module_switch_to_core_kallsyms(struct module *mod)
{
	WRITE_ONCE(mod->kallsyms, &mod->core_kallsyms);
}

/* The symbol of mod containing addr, with its size and addr's offset in it. */
static const char *get_ksymbol(struct module *mod, unsigned long addr, unsigned long *size,
			       unsigned long *offset)
{
	unsigned int i, best = 0;
	unsigned long nextval;
	struct mod_kallsyms *kallsyms = READ_ONCE(mod->kallsyms);

	/* At worst, the next symbol is the end of the area's code. */
	if (within_module_init(addr, mod))
		nextval = (unsigned long)mod->init_layout.base + mod->init_layout.text_size;
	else
		nextval = (unsigned long)mod->core_layout.base + mod->core_layout.text_size;

	for (i = 1; i < kallsyms->num_symtab; i++) {
		const Elf_Sym *sym = &kallsyms->symtab[i];
		const char *name = kallsyms_symbol_name(kallsyms, i);

		if (sym->st_shndx == SHN_UNDEF || !*name || is_arm_mapping_symbol(name))
			continue;
		if (sym->st_value <= addr && sym->st_value > kallsyms->symtab[best].st_value)
			best = i;
		if (sym->st_value > addr && sym->st_value < nextval)
			nextval = sym->st_value;
	}
	if (!best)
		return nullptr;
	if (size)
		*size = nextval - kallsyms->symtab[best].st_value;
	if (offset)
		*offset = addr - kallsyms->symtab[best].st_value;
	return kallsyms_symbol_name(kallsyms, best);
}

extern "C" {

const char *module_address_lookup(unsigned long addr, unsigned long *size,
				  unsigned long *offset, char **modname, char *namebuf)
{
	const char *ret = nullptr;
	struct module *mod;

	preempt_disable();
	mod = __module_address(addr);
	if (mod) {
		if (modname)
			*modname = mod->name;
		ret = get_ksymbol(mod, addr, size, offset);
	}
	if (ret) {
		strncpy(namebuf, ret, KSYM_NAME_LEN - 1);
		ret = namebuf;
	}
	preempt_enable();
	return ret;
}

int lookup_module_symbol_name(unsigned long addr, char *symname)
{
	struct module *mod;

	preempt_disable();
	list_for_each_entry_rcu(mod, &modules, list) {
		if (mod->state == MODULE_STATE_UNFORMED)
			continue;
		if (within_module(addr, mod)) {
			const char *sym = get_ksymbol(mod, addr, nullptr, nullptr);

			if (!sym)
				goto out;
			strscpy(symname, sym, KSYM_NAME_LEN);
			preempt_enable();
			return 0;
		}
	}
out:
	preempt_enable();
	return -ERANGE;
}

int lookup_module_symbol_attrs(unsigned long addr, unsigned long *size, unsigned long *offset,
			       char *modname, char *name)
{
	struct module *mod;

	preempt_disable();
	list_for_each_entry_rcu(mod, &modules, list) {
		if (mod->state == MODULE_STATE_UNFORMED)
			continue;
		if (within_module(addr, mod)) {
			const char *sym = get_ksymbol(mod, addr, size, offset);

			if (!sym)
				goto out;
			if (modname)
				strscpy(modname, mod->name, MODULE_NAME_LEN);
			if (name)
				strscpy(name, sym, KSYM_NAME_LEN);
			preempt_enable();
			return 0;
		}
	}
out:
	preempt_enable();
	return -ERANGE;
}

} /* extern "C" */

/* Whether mod's first export table has name at value. */
static bool symbol_exported(const struct module *mod, const char *name, unsigned long value)
{
	unsigned int lo = 0, hi = mod->num_syms;

	while (lo < hi) {
		unsigned int mid = lo + (hi - lo) / 2;
		int cmp = strcmp(name, mod->syms[mid].name);

		if (!cmp)
			return mod->syms[mid].value == value;
		if (cmp < 0)
			hi = mid;
		else
			lo = mid + 1;
	}
	return false;
}

extern "C" {

int module_get_kallsym(unsigned int symnum, unsigned long *value, char *type, char *name,
		       char *module_name, int *exported)
{
	struct module *mod;

	preempt_disable();
	list_for_each_entry_rcu(mod, &modules, list) {
		struct mod_kallsyms *kallsyms;

		if (mod->state == MODULE_STATE_UNFORMED)
			continue;
		kallsyms = READ_ONCE(mod->kallsyms);
		if (symnum < kallsyms->num_symtab) {
			const Elf_Sym *sym = &kallsyms->symtab[symnum];

			*value = sym->st_value;
			*type = (char)sym->st_info;
			strscpy(name, kallsyms_symbol_name(kallsyms, symnum), KSYM_NAME_LEN);
			strscpy(module_name, mod->name, MODULE_NAME_LEN);
			*exported = symbol_exported(mod, name, *value);
			preempt_enable();
			return 0;
		}
		symnum -= kallsyms->num_symtab;
	}
	preempt_enable();
	return -ERANGE;
}

} /* extern "C" */

static unsigned long mod_find_symname(struct module *mod, const char *name)
{
	struct mod_kallsyms *kallsyms = READ_ONCE(mod->kallsyms);

	for (unsigned int i = 0; i < kallsyms->num_symtab; i++)
		if (!strcmp(kallsyms_symbol_name(kallsyms, i), name) &&
		    kallsyms->symtab[i].st_shndx != SHN_UNDEF)
			return kallsyms->symtab[i].st_value;
	return 0;
}

extern "C" {

unsigned long module_kallsyms_lookup_name(const char *name)
{
	struct module *mod;
	const char *colon;
	unsigned long ret = 0;

	preempt_disable();
	colon = strnchr(name, MODULE_NAME_LEN, ':');
	if (colon) {
		mod = find_module_all(name, colon - name, false);
		if (mod)
			ret = mod_find_symname(mod, colon + 1);
	} else {
		list_for_each_entry_rcu(mod, &modules, list) {
			if (mod->state == MODULE_STATE_UNFORMED)
				continue;
			ret = mod_find_symname(mod, name);
			if (ret)
				break;
		}
	}
	preempt_enable();
	return ret;
}

int module_kallsyms_on_each_symbol(int (*fn)(void *, const char *, struct module *,
					     unsigned long),
				   void *data)
{
	struct module *mod;
	int ret;

	list_for_each_entry(mod, &modules, list) {
		struct mod_kallsyms *kallsyms = mod->kallsyms;

		if (mod->state == MODULE_STATE_UNFORMED)
			continue;
		for (unsigned int i = 0; i < kallsyms->num_symtab; i++) {
			if (kallsyms->symtab[i].st_shndx == SHN_UNDEF)
				continue;
			ret = fn(data, kallsyms_symbol_name(kallsyms, i), mod,
				 kallsyms->symtab[i].st_value);
			if (ret)
				return ret;
		}
	}
	return 0;
}

} /* extern "C" */
