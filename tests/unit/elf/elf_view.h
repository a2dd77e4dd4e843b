/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the ELF loader tests call, in plain types both the kernel-side
 * fixture and the GoogleTest side compile: the file's headers (the ELF
 * format's own layout, compared with the kernel's in view_check.cpp), the
 * loader's checks and arithmetic, and the fixture that builds a program's
 * initial stack in the test's memory.
 */
#ifndef ELF_VIEW_H
#define ELF_VIEW_H

#ifndef NORVA_VIEW_CHECK
#include <cstdint>
#endif

#if !defined(NORVA_VIEW_CHECK) || defined(NORVA_VIEW_TYPES)
struct elf32_hdr {
	unsigned char e_ident[16];
	uint16_t e_type;
	uint16_t e_machine;
	uint32_t e_version;
	uint32_t e_entry;
	uint32_t e_phoff;
	uint32_t e_shoff;
	uint32_t e_flags;
	uint16_t e_ehsize;
	uint16_t e_phentsize;
	uint16_t e_phnum;
	uint16_t e_shentsize;
	uint16_t e_shnum;
	uint16_t e_shstrndx;
};

struct elf32_phdr {
	uint32_t p_type;
	uint32_t p_offset;
	uint32_t p_vaddr;
	uint32_t p_paddr;
	uint32_t p_filesz;
	uint32_t p_memsz;
	uint32_t p_flags;
	uint32_t p_align;
};

struct elf32_shdr {
	uint32_t sh_name;
	uint32_t sh_type;
	uint32_t sh_flags;
	uint32_t sh_addr;
	uint32_t sh_offset;
	uint32_t sh_size;
	uint32_t sh_link;
	uint32_t sh_info;
	uint32_t sh_addralign;
	uint32_t sh_entsize;
};

struct elf32_sym {
	uint32_t st_name;
	uint32_t st_value;
	uint32_t st_size;
	unsigned char st_info;
	unsigned char st_other;
	uint16_t st_shndx;
};

struct elf_aux_values {
	uint32_t sysinfo_ehdr;
	uint32_t hwcap, hwcap2;
	uint32_t phdr;
	uint32_t phnum;
	uint32_t base;
	uint32_t entry;
	uint32_t uid, euid, gid, egid;
	uint32_t secure;
	uint32_t random;
	uint32_t execfn;
	uint32_t platform;
	bool has_execfd;
	uint32_t execfd;
};
#endif

#ifndef NORVA_VIEW_TYPES
/* The fixture's initial-stack request. */
struct ef_stack_request {
	const char *const *argv;
	int argc;
	const char *const *envp;
	int envc;
	int execfd; /* -1: not passed as a descriptor */
	int secure;
	unsigned int uid, euid, gid, egid;
	unsigned long stack_floor; /* the stack mapping cannot grow below this (0: anywhere) */
};

struct ef_stack_result {
	int ret;
	unsigned long sp;	      /* the new stack pointer */
	unsigned long below_strings;  /* bprm->p before: the lowest argument byte */
	unsigned long exec;	      /* where the file name string is */
	unsigned long arg_start, arg_end, env_start, env_end;
	const unsigned long *saved_auxv; /* 42 words */
};

#ifdef __cplusplus
extern "C" {
#endif
bool elf_ident_ok(const struct elf32_hdr *hdr);
bool elf_type_ok(const struct elf32_hdr *hdr);
unsigned int elf_phdrs_size(const struct elf32_hdr *hdr);
int elf_stack_permission(const struct elf32_phdr *phdrs, unsigned int count);
bool elf_segment_bad(unsigned long vaddr, uint32_t filesz, uint32_t memsz);
unsigned long total_mapping_size(const struct elf32_phdr *cmds, int nr);
int elf_segment_prot(uint32_t p_flags);
unsigned long elf_dyn_bias(bool has_interp, unsigned long rnd, uint32_t vaddr);
unsigned long elf_stack_top(unsigned int personality, unsigned long rnd_pages);
unsigned int elf_fill_auxv(unsigned long *auxv, const struct elf_aux_values *v);
unsigned long elf_stack_pointer(unsigned long items_start, unsigned int aux_words, int argc,
				int envc);
int elf_check_arch(const struct elf32_hdr *x);
void elf_set_personality(const struct elf32_hdr *x);
int arm_elf_read_implies_exec(int executable_stack);
void *find_section(const struct elf32_hdr *ehdr, const char *name, unsigned long *size);
void vdso_nullpatch_one(struct elf32_sym *dynsym, unsigned long dynsymsize, const char *dynstr,
			const char *name);

/* Fixture: the processor's capabilities and architecture number. */
void ef_machine(unsigned int hwcap, int cpu_arch);
/* The current task's personality word and whether it is marked as using iWMMXt. */
void ef_set_personality_word(unsigned int personality);
unsigned int ef_personality_word(void);
int ef_uses_iwmmxt(void);
/*
 * Lays out the file name, environment and argument strings at the top of a
 * stack area as exec does, then builds the initial stack below them.
 */
struct ef_stack_result ef_create_tables(const struct ef_stack_request *req);
#ifdef __cplusplus
}
#endif
#endif

#endif
