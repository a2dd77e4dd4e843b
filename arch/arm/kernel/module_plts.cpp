// SPDX-License-Identifier: GPL-2.0
/*
 * Veneers for module branches beyond the +-32 MiB reach of an ARM branch:
 * ".plt" (core) and ".init.plt" (init) are sized before layout from a
 * pessimistic count of the branches to other sections, and filled as the
 * relocations find targets out of reach.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/moduleloader.h>
#include <norva/printk.h>
#include <norva/sort.h>
#include <norva/string.h>
#include <asm/module.h>

#define R_ARM_PC24 1
#define R_ARM_THM_CALL 10
#define R_ARM_CALL 28
#define R_ARM_JUMP24 29
#define R_ARM_THM_JUMP24 30

/* Veneer blocks start on a cache line. */
#define PLT_ALIGN 64

/* The first two entries of each section: the function tracer's targets (none in this build). */
static const u32 fixed_plts[] = {0, 0};

static bool in_init(const struct module *mod, unsigned long loc)
{
	return loc - (unsigned long)mod->init_layout.base < mod->init_layout.size;
}

static void prealloc_fixed(struct mod_plt_sec *pltsec, struct plt_entries *plt)
{
	if (!ARRAY_SIZE(fixed_plts) || pltsec->plt_count)
		return;
	pltsec->plt_count = ARRAY_SIZE(fixed_plts);
	for (unsigned int i = 0; i < ARRAY_SIZE(plt->ldr); ++i)
		plt->ldr[i] = PLT_ENT_LDR;
	memcpy(plt->lit, fixed_plts, sizeof(fixed_plts));
}

extern "C" u32 get_module_plt(struct module *mod, unsigned long loc, u32 val)
{
	struct mod_plt_sec *pltsec = !in_init(mod, loc) ? &mod->arch.core : &mod->arch.init;
	struct plt_entries *plt;
	int idx;

	if (!pltsec->plt_ent)
		pltsec->plt_ent = (struct plt_entries *)(unsigned long)pltsec->plt->sh_addr;
	plt = pltsec->plt_ent;

	prealloc_fixed(pltsec, plt);
	for (idx = 0; idx < (int)ARRAY_SIZE(fixed_plts); ++idx)
		if (plt->lit[idx] == val)
			return (u32)(unsigned long)&plt->ldr[idx];

	idx = 0;
	/* The sorted relocations make equal targets follow each other. */
	if (pltsec->plt_count > 0) {
		plt += (pltsec->plt_count - 1) / PLT_ENT_COUNT;
		idx = (pltsec->plt_count - 1) % PLT_ENT_COUNT;
		if (plt->lit[idx] == val)
			return (u32)(unsigned long)&plt->ldr[idx];
		idx = (idx + 1) % PLT_ENT_COUNT;
		if (!idx)
			plt++;
	}
	pltsec->plt_count++;
	BUG_ON(pltsec->plt_count * PLT_ENT_SIZE > pltsec->plt->sh_size);
	if (!idx) {
		/* A new block: its instructions and its first literal. */
		for (unsigned int i = 0; i < PLT_ENT_COUNT; i++) {
			plt->ldr[i] = PLT_ENT_LDR;
			plt->lit[i] = 0;
		}
	}
	plt->lit[idx] = val;
	return (u32)(unsigned long)&plt->ldr[idx];
}

#define cmp_3way(a, b) ((a) < (b) ? -1 : (a) > (b))

static int cmp_rel(const void *a, const void *b)
{
	const Elf32_Rel *x = (const Elf32_Rel *)a, *y = (const Elf32_Rel *)b;
	int i;

	/* By type, then by symbol: the same targets come together. */
	i = cmp_3way(ELF32_R_TYPE(x->r_info), ELF32_R_TYPE(y->r_info));
	if (i == 0)
		i = cmp_3way(ELF32_R_SYM(x->r_info), ELF32_R_SYM(y->r_info));
	return i;
}

static bool is_zero_addend_relocation(Elf32_Addr base, const Elf32_Rel *rel)
{
	const void *tval = (const void *)(unsigned long)(base + rel->r_offset);
	u16 half[2];
	u32 word;

	/* A file may place the word at any byte. */
	__builtin_memcpy(half, tval, sizeof(half));
	__builtin_memcpy(&word, tval, sizeof(word));
	switch (ELF32_R_TYPE(rel->r_info)) {
	case R_ARM_THM_CALL:
	case R_ARM_THM_JUMP24:
		return (half[0] & 0x7ff) == 0x7ff && (half[1] & 0x2fff) == 0x2ffe;
	default:
		return (word & 0xffffff) == 0xfffffe;
	}
}

static bool rel_in_section(const Elf32_Rel *rel, Elf32_Word dstsize)
{
	return dstsize >= sizeof(u32) && rel->r_offset <= dstsize - sizeof(u32);
}

static bool duplicate_rel(Elf32_Addr base, const Elf32_Rel *rel, int num, Elf32_Word dstsize)
{
	const Elf32_Rel *prev;

	/* Only the one before needs checking: the records are sorted. */
	if (!num)
		return false;
	prev = rel + num - 1;
	return cmp_rel(rel + num, prev) == 0 && rel_in_section(prev, dstsize) &&
	       is_zero_addend_relocation(base, prev);
}

/* The veneers the records of one section may need. */
static unsigned int count_plts(const Elf32_Sym *syms, unsigned int nsyms, Elf32_Addr base,
			       const Elf32_Rel *rel, int num, Elf32_Word dstidx,
			       Elf32_Word dstsize)
{
	unsigned int ret = 0;

	for (int i = 0; i < num; i++) {
		switch (ELF32_R_TYPE(rel[i].r_info)) {
		case R_ARM_CALL:
		case R_ARM_PC24:
		case R_ARM_JUMP24:
		case R_ARM_THM_CALL:
		case R_ARM_THM_JUMP24: {
			unsigned int symidx = ELF32_R_SYM(rel[i].r_info);

			/* Records the relocation step will refuse count nothing. */
			if (symidx >= nsyms || !rel_in_section(rel + i, dstsize))
				break;
			/* A branch within its own section never needs a veneer. */
			if (syms[symidx].st_shndx == dstidx)
				break;
			if (!is_zero_addend_relocation(base, rel + i) || !duplicate_rel(base, rel, i, dstsize))
				ret++;
			break;
		}
		}
	}
	return ret;
}

extern "C" int module_frob_arch_sections(Elf_Ehdr *ehdr, Elf_Shdr *sechdrs, char *secstrings,
					  struct module *mod)
{
	unsigned long core_plts = ARRAY_SIZE(fixed_plts), init_plts = ARRAY_SIZE(fixed_plts);
	Elf32_Shdr *s, *sechdrs_end = sechdrs + ehdr->e_shnum;
	const Elf32_Sym *syms = nullptr;
	unsigned int nsyms = 0;

	mod->arch.core.plt = mod->arch.init.plt = nullptr;
	for (s = sechdrs; s < sechdrs_end; ++s) {
		if (strcmp(".plt", secstrings + s->sh_name) == 0)
			mod->arch.core.plt = s;
		else if (strcmp(".init.plt", secstrings + s->sh_name) == 0)
			mod->arch.init.plt = s;
		else if (s->sh_type == SHT_SYMTAB && !syms) {
			syms = (const Elf32_Sym *)(unsigned long)s->sh_addr;
			nsyms = s->sh_size / sizeof(Elf32_Sym);
		}
	}
	if (!mod->arch.core.plt || !mod->arch.init.plt) {
		pr_err("%s: module PLT section(s) missing\n", mod->name);
		return -ENOEXEC;
	}
	if (!syms) {
		pr_err("%s: module symtab section missing\n", mod->name);
		return -ENOEXEC;
	}

	for (s = sechdrs + 1; s < sechdrs_end; ++s) {
		Elf32_Rel *rels = (Elf32_Rel *)(unsigned long)s->sh_addr;
		int numrels = s->sh_size / sizeof(Elf32_Rel);
		Elf32_Shdr *dstsec;

		if (s->sh_type != SHT_REL || s->sh_info == 0 || s->sh_info >= ehdr->e_shnum)
			continue;
		dstsec = sechdrs + s->sh_info;
		if (!(dstsec->sh_flags & SHF_EXECINSTR) || dstsec->sh_type == SHT_NOBITS)
			continue;

		sort(rels, numrels, sizeof(Elf32_Rel), cmp_rel, nullptr);
		if (strncmp(secstrings + dstsec->sh_name, ".init", 5) != 0)
			core_plts += count_plts(syms, nsyms, dstsec->sh_addr, rels, numrels,
						s->sh_info, dstsec->sh_size);
		else
			init_plts += count_plts(syms, nsyms, dstsec->sh_addr, rels, numrels,
						s->sh_info, dstsec->sh_size);
	}

	mod->arch.core.plt->sh_type = SHT_NOBITS;
	mod->arch.core.plt->sh_flags = SHF_EXECINSTR | SHF_ALLOC;
	mod->arch.core.plt->sh_addralign = PLT_ALIGN;
	mod->arch.core.plt->sh_size = round_up(core_plts * PLT_ENT_SIZE, sizeof(struct plt_entries));
	mod->arch.core.plt_count = 0;
	mod->arch.core.plt_ent = nullptr;

	mod->arch.init.plt->sh_type = SHT_NOBITS;
	mod->arch.init.plt->sh_flags = SHF_EXECINSTR | SHF_ALLOC;
	mod->arch.init.plt->sh_addralign = PLT_ALIGN;
	mod->arch.init.plt->sh_size = round_up(init_plts * PLT_ENT_SIZE, sizeof(struct plt_entries));
	mod->arch.init.plt_count = 0;
	mod->arch.init.plt_ent = nullptr;

	pr_debug("%s: plt=%x, init.plt=%x\n", __func__, mod->arch.core.plt->sh_size,
		 mod->arch.init.plt->sh_size);
	return 0;
}
