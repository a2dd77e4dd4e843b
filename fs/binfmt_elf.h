/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Internal to the ELF loader: the checks and the address arithmetic of
 * loading, kept apart from the mapping and user-memory work so that they
 * can be checked on their own.
 */
#ifndef _FS_BINFMT_ELF_H
#define _FS_BINFMT_ELF_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/elf.h>

/* User addresses of a program stay below this (the end of user space). */
#define ELF_TASK_SIZE 0xBF000000UL

#define ELF_MIN_ALIGN ELF_EXEC_PAGESIZE
#define ELF_PAGESTART(v) ((v) & ~(unsigned long)(ELF_MIN_ALIGN - 1))
#define ELF_PAGEOFFSET(v) ((v) & (ELF_MIN_ALIGN - 1))
#define ELF_PAGEALIGN(v) (((v) + ELF_MIN_ALIGN - 1) & ~(unsigned long)(ELF_MIN_ALIGN - 1))

/* Program-header table limits: entries and bytes. */
#define ELF_MAX_PHNUM 2048
#define ELF_MAX_PHDRS_SIZE 4096
/* PT_INTERP size, terminator included. */
#define ELF_MIN_INTERP 2
#define ELF_MAX_INTERP 4096
/* Random pages below the stack top: 0 to this mask. */
#define ELF_STACK_RND_MASK 0x7FFUL

/* The values the auxiliary vector reports, gathered by the loader. */
struct elf_aux_values {
	elf_addr_t sysinfo_ehdr;  /* the vDSO image, 0 when none */
	elf_addr_t hwcap, hwcap2;
	elf_addr_t phdr;          /* where the program headers are mapped */
	elf_addr_t phnum;
	elf_addr_t base;          /* the interpreter's load address, 0 without one */
	elf_addr_t entry;         /* the program's entry, with its bias */
	elf_addr_t uid, euid, gid, egid;
	elf_addr_t secure;
	elf_addr_t random;        /* user address of the 16 random bytes */
	elf_addr_t execfn;        /* user address of the file name */
	elf_addr_t platform;      /* user address of the platform string */
	bool has_execfd;          /* the program came as a descriptor ... */
	elf_addr_t execfd;        /* ... with this number */
};

__BEGIN_DECLS

/*
 * Magic, machine (elf_check_arch) and an ABI other than FDPIC: what both a
 * program and its interpreter must have. The type is checked apart.
 */
bool elf_ident_ok(const struct elf32_hdr *hdr);
/* ET_EXEC or ET_DYN. */
bool elf_type_ok(const struct elf32_hdr *hdr);

/* Bytes of hdr's program-header table, or 0 when its entry size or count is bad. */
unsigned int elf_phdrs_size(const struct elf32_hdr *hdr);

/* The stack permission of the table: the last PT_GNU_STACK's (EXSTACK_*). */
int elf_stack_permission(const struct elf32_phdr *phdrs, unsigned int count);

/*
 * True when a segment at vaddr leaves user space or its file part exceeds its
 * memory.
 */
bool elf_segment_bad(unsigned long vaddr, u32 filesz, u32 memsz);

/* End of the last PT_LOAD minus the page start of the first; 0 with none. */
unsigned long total_mapping_size(const struct elf32_phdr *cmds, int nr);

/* mmap protection from the segment flags. */
int elf_segment_prot(u32 p_flags);

/*
 * The bias asked for the first segment of an ET_DYN program at vaddr: from
 * ELF_ET_DYN_BASE plus rnd with an interpreter, from 0 (the kernel chooses)
 * without one; page-aligned.
 */
unsigned long elf_dyn_bias(bool has_interp, unsigned long rnd, u32 vaddr);

/* The stack top: the 32-bit or 26-bit limit, lowered by rnd_pages pages. */
unsigned long elf_stack_top(unsigned int personality, unsigned long rnd_pages);

/*
 * Writes the auxiliary vector into auxv (AT_VECTOR_SIZE words): the pairs in
 * their fixed order, AT_NULL, zeros after. Returns the words of the pairs
 * before AT_NULL.
 */
unsigned int elf_fill_auxv(unsigned long *auxv, const struct elf_aux_values *v);

/*
 * The initial stack pointer below items_start (the platform string and
 * random bytes): room for argc, the two pointer arrays and the vector
 * (aux_words plus the AT_NULL pair), rounded down to 16 bytes.
 */
unsigned long elf_stack_pointer(unsigned long items_start, unsigned int aux_words, int argc,
				int envc);

struct norva_binprm;

/*
 * Builds the new program's initial stack below bprm->p: the platform string,
 * 16 random bytes, argc, the argument and environment pointers and the
 * auxiliary vector (also kept in the address space's saved_auxv); bprm->p
 * becomes the stack pointer. 0, -EFAULT (a user write failed or the stack
 * cannot reach that far) or -EINVAL (an argument string too long).
 */
int create_elf_tables(struct norva_binprm *bprm, const struct elf32_hdr *exec,
		      unsigned long phdr_addr, unsigned long interp_load_addr);

__END_DECLS

#endif
