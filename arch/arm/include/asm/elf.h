/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The ARM side of program loading: which ELF executables this processor
 * runs, the personality they get, the layout constants of a new program
 * and the pages every process has mapped (the
 * vector page as the gate VMA, the signal page and the vDSO after it).
 */
#ifndef __ASMARM_ELF_H
#define __ASMARM_ELF_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <uapi/norva/elf.h>

typedef u32 elf_addr_t;

#define ELF_CLASS ELFCLASS32
#define ELF_DATA ELFDATA2LSB
#define ELF_ARCH EM_ARM

/* Page size the loader aligns segments to. */
#define ELF_EXEC_PAGESIZE 4096
/* Where a position-independent program with an interpreter is placed from. */
#define ELF_ET_DYN_BASE 0x400000UL
/* Clock ticks per second programs are told (AT_CLKTCK). */
#define ELF_CLKTCK 100
/* Words of the saved auxiliary vector (mm_struct.saved_auxv). */
#define AT_VECTOR_SIZE 42

/* The vector page, seen by every address space as the gate VMA. */
#define GATE_VMA_START 0xFFFF0000UL
#define GATE_VMA_END 0xFFFF1000UL

struct task_struct;
struct mm_struct;
struct vm_area_struct;
struct norva_binprm;

__BEGIN_DECLS

/*
 * 1 when this processor may run the executable of header x: an ARM EABI
 * file whose entry is 4-byte aligned, or a Thumb entry (bit 0) where Thumb
 * exists. Old-ABI files are refused: the system-call table is EABI's only.
 */
int elf_check_arch(const struct elf32_hdr *x);

/* Sets the current task's personality (and iWMMXt use) for the header x. */
void elf_set_personality(const struct elf32_hdr *x);

/* 1 when readable mappings must also be executable for this stack permission. */
int arm_elf_read_implies_exec(int executable_stack);

/*
 * Maps the signal page and the vDSO after it into the new program's address
 * space. 0, -ENOMEM (no signal page), -EINTR (fatal signal while waiting
 * for mmap_sem) or the placement error. Takes mmap_sem for writing.
 */
int arch_setup_additional_pages(struct norva_binprm *bprm, int uses_interp);

/* The gate VMA (the vector page) and its address tests. */
struct vm_area_struct *get_gate_vma(struct mm_struct *mm);
int in_gate_area(struct mm_struct *mm, unsigned long addr);
int in_gate_area_no_mm(unsigned long addr);
const char *arch_vma_name(struct vm_area_struct *vma);

/* A page-aligned heap start within 32 MiB above mm's break. */
unsigned long arch_randomize_brk(struct mm_struct *mm);

/* Where a sleeping task waits: the first return address outside the scheduler, or 0. */
unsigned long get_wchan(struct task_struct *p);

__END_DECLS

#endif
