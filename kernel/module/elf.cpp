// SPDX-License-Identifier: GPL-2.0
/*
 * The module file's checks: the ELF header, the section table inside the
 * file, the sections the loader needs, and the ".modinfo" strings.
 */
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <asm/elf.h>

#include "internal.h"
#include "layout.h"

int elf_header_check(const struct load_info *info)
{
	const Elf_Ehdr *hdr = info->hdr;

	if (info->len < sizeof(*hdr))
		return -ENOEXEC;
	if (memcmp(hdr->e_ident, ELFMAG, SELFMAG) != 0 || hdr->e_type != ET_REL ||
	    !elf_check_arch(hdr) || hdr->e_shentsize != sizeof(Elf_Shdr))
		return -ENOEXEC;
	/* The section headers are read as records: they must be aligned. */
	if (hdr->e_shoff % sizeof(Elf32_Word) || hdr->e_shoff >= info->len ||
	    hdr->e_shnum * sizeof(Elf_Shdr) > info->len - hdr->e_shoff)
		return -ENOEXEC;
	return 0;
}

/* The name of section i, or "" when its name lies outside the names section. */
static const char *sec_name(const struct load_info *info, unsigned int i)
{
	return info->secstrings + info->sechdrs[i].sh_name;
}

/* Any section, allocated or not, by exact name; 0 if none. */
static unsigned int find_any_sec(const struct load_info *info, const char *name)
{
	for (unsigned int i = 1; i < info->hdr->e_shnum; i++)
		if (strcmp(sec_name(info, i), name) == 0)
			return i;
	return 0;
}

unsigned int find_sec(const struct load_info *info, const char *name)
{
	for (unsigned int i = 1; i < info->hdr->e_shnum; i++) {
		const Elf_Shdr *shdr = &info->sechdrs[i];

		if ((shdr->sh_flags & SHF_ALLOC) && strcmp(sec_name(info, i), name) == 0)
			return i;
	}
	return 0;
}

void *section_objs(const struct load_info *info, const char *name, size_t object_size,
		   unsigned int *num)
{
	unsigned int sec = find_sec(info, name);

	*num = info->sechdrs[sec].sh_size / object_size;
	return sec ? (void *)(unsigned long)info->sechdrs[sec].sh_addr : nullptr;
}

/*
 * The ".modinfo" strings, read at the section's file offset: key=value
 * strings between runs of NUL padding. A string or padding that runs to
 * the section's end ends the scan.
 */
char *get_modinfo(const struct load_info *info, const char *tag)
{
	const Elf_Shdr *infosec = &info->sechdrs[info->index.info];
	size_t taglen = strlen(tag);
	char *p, *end;

	if (!info->index.info)
		return nullptr;
	p = (char *)info->hdr + infosec->sh_offset;
	end = p + infosec->sh_size;
	while (p < end) {
		char *nul;

		if (!*p) {
			p++;
			continue;
		}
		nul = (char *)memchr(p, '\0', end - p);
		if (!nul)
			return nullptr;
		if (strncmp(p, tag, taglen) == 0 && p[taglen] == '=')
			return p + taglen + 1;
		p = nul + 1;
	}
	return nullptr;
}

/* Whether a section has bytes in the file. */
static bool in_file(const Elf_Shdr *shdr)
{
	return shdr->sh_type != SHT_NOBITS && shdr->sh_size;
}

/* Whether a section's bytes meet [off, off + len) of the file. */
static bool overlaps(const Elf_Shdr *shdr, unsigned long off, unsigned long len)
{
	return len && shdr->sh_offset < off + len && off < shdr->sh_offset + shdr->sh_size;
}

/* Whether section i's bytes in the file are also another section's. */
static bool shares_bytes(const struct load_info *info, unsigned int i)
{
	const Elf_Shdr *shdr = &info->sechdrs[i];

	if (!in_file(shdr))
		return false;
	for (unsigned int j = 1; j < info->hdr->e_shnum; j++)
		if (j != i && in_file(&info->sechdrs[j]) &&
		    overlaps(&info->sechdrs[j], shdr->sh_offset, shdr->sh_size))
			return true;
	return false;
}

/*
 * The section table and the names inside the file: setup_load_info reads
 * section names before any other check of the table, so these come first.
 */
static int check_sections_in_file(struct load_info *info)
{
	const Elf_Shdr *strsec;

	if (info->hdr->e_shstrndx == 0 || info->hdr->e_shstrndx >= info->hdr->e_shnum)
		return -ENOEXEC;
	strsec = &info->sechdrs[info->hdr->e_shstrndx];
	if (strsec->sh_type == SHT_NOBITS || strsec->sh_size == 0 ||
	    strsec->sh_offset > info->len || strsec->sh_size > info->len - strsec->sh_offset)
		return -ENOEXEC;
	/* The names section must end in a NUL, so no name runs past it. */
	if (((char *)info->hdr)[strsec->sh_offset + strsec->sh_size - 1] != '\0')
		return -ENOEXEC;
	for (unsigned int i = 0; i < info->hdr->e_shnum; i++) {
		const Elf_Shdr *shdr = &info->sechdrs[i];

		if (shdr->sh_name >= strsec->sh_size)
			return -ENOEXEC;
		if (i && shdr->sh_type != SHT_NOBITS &&
		    (shdr->sh_offset > info->len || shdr->sh_size > info->len - shdr->sh_offset)) {
			pr_err("Module len %lu truncated\n", info->len);
			return -ENOEXEC;
		}
		/* Tables of records are read in place: they must be aligned. */
		if ((shdr->sh_type == SHT_SYMTAB || shdr->sh_type == SHT_REL ||
		     shdr->sh_type == SHT_RELA) && shdr->sh_offset % sizeof(Elf32_Word))
			return -ENOEXEC;
		if (i && in_file(shdr) && (overlaps(shdr, 0, sizeof(Elf_Ehdr)) ||
					   overlaps(shdr, info->hdr->e_shoff,
						    info->hdr->e_shnum * sizeof(Elf_Shdr))))
			return -ENOEXEC;
	}
	/* Relocation tables are sorted in place: they must not share bytes with another section. */
	for (unsigned int i = 1; i < info->hdr->e_shnum; i++)
		if ((info->sechdrs[i].sh_type == SHT_REL || info->sechdrs[i].sh_type == SHT_RELA) &&
		    shares_bytes(info, i))
			return -ENOEXEC;
	return 0;
}

int setup_load_info(struct load_info *info, int flags)
{
	const char *who;
	int err;

	info->sechdrs = (Elf_Shdr *)((char *)info->hdr + info->hdr->e_shoff);
	err = check_sections_in_file(info);
	if (err)
		return err;
	info->secstrings = (char *)info->hdr + info->sechdrs[info->hdr->e_shstrndx].sh_offset;

	info->index.info = find_any_sec(info, ".modinfo");
	info->name = info->index.info ? get_modinfo(info, "name") : nullptr;
	who = info->name ?: "(missing .modinfo section or name field)";

	for (unsigned int i = 1; i < info->hdr->e_shnum; i++) {
		if (info->sechdrs[i].sh_type == SHT_SYMTAB) {
			info->index.sym = i;
			info->index.str = info->sechdrs[i].sh_link;
			break;
		}
	}
	if (!info->index.sym || !info->index.str || info->index.str >= info->hdr->e_shnum ||
	    info->sechdrs[info->index.sym].sh_type == SHT_NOBITS ||
	    info->sechdrs[info->index.str].sh_type == SHT_NOBITS ||
	    !info->sechdrs[info->index.str].sh_size) {
		pr_warn("%s: module has no symbols (stripped?)\n", who);
		return -ENOEXEC;
	}
	info->strtab = (char *)info->hdr + info->sechdrs[info->index.str].sh_offset;
	/* Names are read as C strings: the string table must end in a NUL. */
	if (info->strtab[info->sechdrs[info->index.str].sh_size - 1] != '\0')
		return -ENOEXEC;

	info->index.mod = find_any_sec(info, THIS_MODULE_SECTION);
	if (!info->index.mod) {
		pr_warn("%s: No module found in object\n", who);
		return -ENOEXEC;
	}
	if (info->sechdrs[info->index.mod].sh_type == SHT_NOBITS ||
	    info->sechdrs[info->index.mod].sh_size != sizeof(struct module) ||
	    info->sechdrs[info->index.mod].sh_offset % sizeof(long) ||
	    shares_bytes(info, info->index.mod))
		return -ENOEXEC;
	info->mod = (struct module *)((char *)info->hdr + info->sechdrs[info->index.mod].sh_offset);
	/* The record's name is a fixed array: it must end inside it. */
	if (!memchr(info->mod->name, '\0', sizeof(info->mod->name)))
		return -ENOEXEC;
	if (!info->name)
		info->name = info->mod->name;

	if (flags & MODULE_INIT_IGNORE_MODVERSIONS)
		info->index.vers = 0;
	else
		info->index.vers = find_any_sec(info, "__versions");
	if (info->index.vers && (info->sechdrs[info->index.vers].sh_type == SHT_NOBITS ||
				 info->sechdrs[info->index.vers].sh_offset % sizeof(u32)))
		return -ENOEXEC;
	info->index.pcpu = find_any_sec(info, ".data..percpu");
	return 0;
}

/*
 * Whether the allocated sections, aligned and laid end to end, fit a module
 * area: a corrupt size or alignment (a no-bits section's size is not bound
 * by the file) must not wrap the layout's running sizes.
 */
static bool sections_fit(const struct load_info *info)
{
	u64 total = 0;

	for (unsigned int i = 1; i < info->hdr->e_shnum; i++) {
		const Elf_Shdr *shdr = &info->sechdrs[i];

		if (!(shdr->sh_flags & SHF_ALLOC) && shdr->sh_type != SHT_SYMTAB &&
		    shdr->sh_type != SHT_STRTAB)
			continue;
		if (shdr->sh_addralign & (shdr->sh_addralign - 1) ||
		    shdr->sh_addralign > MODULE_MAX_SIZE)
			return false;
		total += (u64)shdr->sh_size + shdr->sh_addralign;
		if (total > MODULE_MAX_SIZE)
			return false;
	}
	return true;
}

int rewrite_section_headers(struct load_info *info, int flags)
{
	if (!sections_fit(info))
		return -ENOEXEC;
	info->sechdrs[0].sh_addr = 0;
	for (unsigned int i = 1; i < info->hdr->e_shnum; i++) {
		Elf_Shdr *shdr = &info->sechdrs[i];

		/* Integer sums: a no-bits section's offset need not lie in the file. */
		shdr->sh_addr = (Elf32_Addr)((unsigned long)info->hdr + shdr->sh_offset);
	}
	/* Read during the load, never copied. */
	info->sechdrs[info->index.vers].sh_flags &= ~(unsigned long)SHF_ALLOC;
	info->sechdrs[info->index.info].sh_flags &= ~(unsigned long)SHF_ALLOC;
	return 0;
}

int check_symbol_names(const struct load_info *info)
{
	const Elf_Shdr *symsec = &info->sechdrs[info->index.sym];
	const Elf_Sym *sym = (const Elf_Sym *)(unsigned long)symsec->sh_addr;
	Elf32_Word strsize = info->sechdrs[info->index.str].sh_size;

	/* A name outside the string table, or one not ended inside it, would be read past it. */
	if (((const char *)info->hdr)[info->sechdrs[info->index.str].sh_offset + strsize - 1] != '\0')
		return -ENOEXEC;
	for (unsigned int i = 0; i < symsec->sh_size / sizeof(Elf_Sym); i++)
		if (sym[i].st_name >= strsize)
			return -ENOEXEC;
	return 0;
}
