// SPDX-License-Identifier: GPL-2.0
/*
 * The ELF loader's checks and address arithmetic: headers it accepts, the
 * program-header table's limits, segment addresses, the placement of a
 * position-independent program, the auxiliary vector and the initial stack
 * pointer.
 */
#include <norva/binfmts.h>
#include <norva/string.h>
#include <uapi/norva/mman.h>
#include <uapi/norva/personality.h>

#include "binfmt_elf.h"

extern "C" {

bool elf_ident_ok(const struct elf32_hdr *hdr)
{
	return memcmp(hdr->e_ident, ELFMAG, SELFMAG) == 0 && elf_check_arch(hdr) &&
	       hdr->e_ident[EI_OSABI] != ELFOSABI_ARM_FDPIC;
}

bool elf_type_ok(const struct elf32_hdr *hdr)
{
	return hdr->e_type == ET_EXEC || hdr->e_type == ET_DYN;
}

unsigned int elf_phdrs_size(const struct elf32_hdr *hdr)
{
	unsigned int size;

	if (hdr->e_phentsize != sizeof(struct elf32_phdr))
		return 0;
	size = sizeof(struct elf32_phdr) * hdr->e_phnum;
	if (hdr->e_phnum < 1 || hdr->e_phnum > ELF_MAX_PHNUM || size > ELF_MAX_PHDRS_SIZE)
		return 0;
	return size;
}

int elf_stack_permission(const struct elf32_phdr *phdrs, unsigned int count)
{
	int stack = EXSTACK_DEFAULT;

	for (unsigned int i = 0; i < count; i++)
		if (phdrs[i].p_type == PT_GNU_STACK)
			stack = (phdrs[i].p_flags & PF_X) ? EXSTACK_ENABLE_X : EXSTACK_DISABLE_X;
	return stack;
}

bool elf_segment_bad(unsigned long vaddr, u32 filesz, u32 memsz)
{
	return vaddr >= ELF_TASK_SIZE || filesz > memsz || memsz > ELF_TASK_SIZE ||
	       ELF_TASK_SIZE - memsz < vaddr;
}

unsigned long total_mapping_size(const struct elf32_phdr *cmds, int nr)
{
	int first = -1, last = -1;

	for (int i = 0; i < nr; i++) {
		if (cmds[i].p_type == PT_LOAD) {
			last = i;
			if (first == -1)
				first = i;
		}
	}
	if (first == -1)
		return 0;
	return cmds[last].p_vaddr + cmds[last].p_memsz - ELF_PAGESTART(cmds[first].p_vaddr);
}

int elf_segment_prot(u32 p_flags)
{
	int prot = 0;

	if (p_flags & PF_R)
		prot |= PROT_READ;
	if (p_flags & PF_W)
		prot |= PROT_WRITE;
	if (p_flags & PF_X)
		prot |= PROT_EXEC;
	return prot;
}

unsigned long elf_dyn_bias(bool has_interp, unsigned long rnd, u32 vaddr)
{
	unsigned long bias = has_interp ? ELF_ET_DYN_BASE + rnd : 0;

	return ELF_PAGESTART(bias - vaddr);
}

unsigned long elf_stack_top(unsigned int personality, unsigned long rnd_pages)
{
	unsigned long top = (personality & ADDR_LIMIT_32BIT) ? ELF_TASK_SIZE : 0x4000000UL;

	return top - ((rnd_pages & ELF_STACK_RND_MASK) << 12);
}

unsigned int elf_fill_auxv(unsigned long *auxv, const struct elf_aux_values *v)
{
	unsigned int n = 0;
	auto add = [&](unsigned long type, unsigned long value) {
		auxv[n++] = type;
		auxv[n++] = value;
	};

	add(AT_SYSINFO_EHDR, v->sysinfo_ehdr);
	add(AT_HWCAP, v->hwcap);
	add(AT_PAGESZ, ELF_EXEC_PAGESIZE);
	add(AT_CLKTCK, ELF_CLKTCK);
	add(AT_PHDR, v->phdr);
	add(AT_PHENT, sizeof(struct elf32_phdr));
	add(AT_PHNUM, v->phnum);
	add(AT_BASE, v->base);
	add(AT_FLAGS, 0);
	add(AT_ENTRY, v->entry);
	add(AT_UID, v->uid);
	add(AT_EUID, v->euid);
	add(AT_GID, v->gid);
	add(AT_EGID, v->egid);
	add(AT_SECURE, v->secure);
	add(AT_RANDOM, v->random);
	add(AT_HWCAP2, v->hwcap2);
	add(AT_EXECFN, v->execfn);
	add(AT_PLATFORM, v->platform);
	if (v->has_execfd)
		add(AT_EXECFD, v->execfd);
	memset(&auxv[n], 0, (AT_VECTOR_SIZE - n) * sizeof(*auxv));
	return n;
}

unsigned long elf_stack_pointer(unsigned long items_start, unsigned int aux_words, int argc,
				int envc)
{
	unsigned long words = (aux_words + 2) + (unsigned long)(argc + 1) + (envc + 1) + 1;

	return (items_start - words * sizeof(elf_addr_t)) & ~15UL;
}

} /* extern "C" */
