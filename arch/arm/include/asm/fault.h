/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The abort dispatch: data and prefetch aborts are looked up by their
 * fault status code in a table of 64 handlers each; start-up code may
 * install its own handler for a code.
 */
#ifndef _ASM_ARM_FAULT_H
#define _ASM_ARM_FAULT_H

#include <norva/compiler.h>

struct pt_regs;
struct mm_struct;

typedef int (*fault_fn_t)(unsigned long addr, unsigned int fsr, struct pt_regs *regs);

__BEGIN_DECLS
void do_DataAbort(unsigned long addr, unsigned int fsr, struct pt_regs *regs);
void do_PrefetchAbort(unsigned long addr, unsigned int ifsr, struct pt_regs *regs);
/* Start-up only: replace the data-abort (hook_fault_code) or prefetch-abort record nr (0..63). */
void hook_fault_code(int nr, fault_fn_t fn, int sig, int code, const char *name);
void hook_ifault_code(int nr, fault_fn_t fn, int sig, int code, const char *name);
int do_bad(unsigned long addr, unsigned int fsr, struct pt_regs *regs);
int do_bad_area(unsigned long addr, unsigned int fsr, struct pt_regs *regs);
int do_page_fault(unsigned long addr, unsigned int fsr, struct pt_regs *regs);
int do_translation_fault(unsigned long addr, unsigned int fsr, struct pt_regs *regs);
/* Resumes regs at the exception-table fix-up of its pc: 1 when there is one. */
int fixup_exception(struct pt_regs *regs);
/* The page-table walk for addr in mm's table (the kernel's for NULL). */
void show_pte(struct mm_struct *mm, unsigned long addr);
/* Start-up only: unmask asynchronous aborts, reporting one left pending by the loader. */
void early_abt_enable(void);
__END_DECLS

#endif
