// SPDX-License-Identifier: GPL-2.0
/*
 * ARM module relocations (REL records, ARM instruction set): absolute
 * words, 24-bit branches (through a veneer when the target is out of
 * reach), PREL31 offsets, MOVW/MOVT immediates and BX re-coding; and the
 * fix-ups after relocation.
 */
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/moduleloader.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <asm/module.h>
#include <asm/smp_plat.h>

#define R_ARM_NONE 0
#define R_ARM_PC24 1
#define R_ARM_ABS32 2
#define R_ARM_CALL 28
#define R_ARM_JUMP24 29
#define R_ARM_TARGET1 38
#define R_ARM_V4BX 40
#define R_ARM_PREL31 42
#define R_ARM_MOVW_ABS_NC 43
#define R_ARM_MOVT_ABS 44

/* The relocated word: a file may place it at any byte. */
static u32 read_word(unsigned long loc)
{
	u32 v;

	__builtin_memcpy(&v, (const void *)loc, sizeof(v));
	return v;
}

static void write_word(unsigned long loc, u32 v)
{
	__builtin_memcpy((void *)loc, &v, sizeof(v));
}

extern "C" {

const Elf_Shdr *find_mod_section(const Elf_Ehdr *hdr, const Elf_Shdr *sechdrs, const char *name)
{
	const char *secstrs = (const char *)hdr + sechdrs[hdr->e_shstrndx].sh_offset;

	for (unsigned int i = 0; i < hdr->e_shnum; i++)
		if (strcmp(name, secstrs + sechdrs[i].sh_name) == 0)
			return &sechdrs[i];
	return nullptr;
}

int apply_relocate(Elf_Shdr *sechdrs, const char *strtab, unsigned int symindex,
		   unsigned int relindex, struct module *module)
{
	Elf_Shdr *symsec = sechdrs + symindex;
	Elf_Shdr *relsec = sechdrs + relindex;
	Elf_Shdr *dstsec = sechdrs + relsec->sh_info;
	Elf_Rel *rel = (Elf_Rel *)(unsigned long)relsec->sh_addr;
	unsigned int i;

	for (i = 0; i < relsec->sh_size / sizeof(Elf_Rel); i++, rel++) {
		unsigned long loc;
		Elf_Sym *sym;
		const char *symname;
		unsigned long sym_addr;
		s32 offset;
		u32 tmp;
		unsigned int reltype = ELF32_R_TYPE(rel->r_info);

		offset = ELF32_R_SYM(rel->r_info);
		if (offset < 0 || offset >= (s32)(symsec->sh_size / sizeof(Elf_Sym))) {
			pr_err("%s: section %u reloc %u: bad relocation sym offset\n", module->name,
			       relindex, i);
			return -ENOEXEC;
		}
		sym = ((Elf_Sym *)(unsigned long)symsec->sh_addr) + offset;
		symname = strtab + sym->st_name;

		if (dstsec->sh_size < sizeof(u32) || rel->r_offset > dstsec->sh_size - sizeof(u32)) {
			pr_err("%s: section %u reloc %u sym '%s': out of bounds relocation, offset %d size %u\n",
			       module->name, relindex, i, symname, rel->r_offset, dstsec->sh_size);
			return -ENOEXEC;
		}
		loc = dstsec->sh_addr + rel->r_offset;
		sym_addr = sym->st_value;

		switch (reltype) {
		case R_ARM_NONE:
			break;
		case R_ARM_ABS32:
		case R_ARM_TARGET1:
			write_word(loc, read_word(loc) + sym_addr);
			break;
		case R_ARM_PC24:
		case R_ARM_CALL:
		case R_ARM_JUMP24:
			if (sym_addr & 3) {
				pr_err("%s: section %u reloc %u sym '%s': unsupported interworking call (ARM -> Thumb)\n",
				       module->name, relindex, i, symname);
				return -ENOEXEC;
			}
			offset = (s32)(read_word(loc) << 8) >> 6;
			offset += (s32)(sym_addr - loc);
			/* Out of reach: through a veneer of this area. */
			if (offset <= (s32)0xfe000000 || offset >= (s32)0x02000000)
				offset = (s32)(get_module_plt(module, loc, (u32)(offset + loc + 8)) - loc - 8);
			if (offset <= (s32)0xfe000000 || offset >= (s32)0x02000000) {
				pr_err("%s: section %u reloc %u sym '%s': relocation %u out of range (%#lx -> %#x)\n",
				       module->name, relindex, i, symname, reltype, loc,
				       (u32)sym_addr);
				return -ENOEXEC;
			}
			offset >>= 2;
			offset &= 0x00ffffff;
			write_word(loc, (read_word(loc) & 0xff000000) | (u32)offset);
			break;
		case R_ARM_V4BX:
			write_word(loc, (read_word(loc) & 0xf000000f) | 0x01a0f000);
			break;
		case R_ARM_PREL31:
			offset = (s32)(read_word(loc) << 1) >> 1;
			offset += (s32)(sym_addr - loc);
			if (offset >= 0x40000000 || offset < -0x40000000) {
				pr_err("%s: section %u reloc %u sym '%s': relocation %u out of range (%#lx -> %#x)\n",
				       module->name, relindex, i, symname, reltype, loc,
				       (u32)sym_addr);
				return -ENOEXEC;
			}
			write_word(loc, (read_word(loc) & 0x80000000) | ((u32)offset & 0x7fffffff));
			break;
		case R_ARM_MOVW_ABS_NC:
		case R_ARM_MOVT_ABS:
			tmp = read_word(loc);
			offset = (s32)(((tmp & 0xf0000) >> 4) | (tmp & 0xfff));
			offset = (offset ^ 0x8000) - 0x8000;
			offset += (s32)sym_addr;
			if (reltype == R_ARM_MOVT_ABS)
				offset >>= 16;
			tmp &= 0xfff0f000;
			tmp |= (((u32)offset & 0xf000) << 4) | ((u32)offset & 0x0fff);
			write_word(loc, tmp);
			break;
		default:
			pr_err("%s: unknown relocation: %u\n", module->name, reltype);
			return -ENOEXEC;
		}
	}
	return 0;
}

int module_finalize(const Elf_Ehdr *hdr, const Elf_Shdr *sechdrs, struct module *mod)
{
	const Elf_Shdr *s;

	s = find_mod_section(hdr, sechdrs, ".pv_table");
	if (s)
		fixup_pv_table((void *)(unsigned long)s->sh_addr, s->sh_size);
	s = find_mod_section(hdr, sechdrs, ".alt.smp.init");
	if (s && !is_smp())
		fixup_smp((void *)(unsigned long)s->sh_addr, s->sh_size);
	return 0;
}

} /* extern "C" */
