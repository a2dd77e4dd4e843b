/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The fast interrupt (FIQ) for drivers: a stack of owners, handler code
 * copied into the vector page's FIQ slot, the FIQ-mode banked registers and
 * the FIQ sources through the interrupt core.
 */
#ifndef _ASM_ARM_FIQ_H
#define _ASM_ARM_FIQ_H

#include <norva/compiler.h>

struct pt_regs;
struct seq_file;

/* An owner of the FIQ: fiq_op(dev_id, relinquish) answers 0 to give it up (1) or take it back (0). */
struct fiq_handler {
	struct fiq_handler *next;
	const char *name;
	int (*fiq_op)(void *dev_id, int relinquish);
	void *dev_id;
};

__BEGIN_DECLS
int claim_fiq(struct fiq_handler *f);
void release_fiq(struct fiq_handler *f);
/* Copies length bytes of handler code into the vector page's FIQ slot. */
void set_fiq_handler(void *start, unsigned int length);
void enable_fiq(int fiq);
void disable_fiq(int fiq);
/* regs points at slots 8-14 of a pt_regs: the FIQ-mode r8-r12, sp and lr. */
void __set_fiq_regs(unsigned long const *regs);
void __get_fiq_regs(unsigned long *regs);
/* The interrupts file's FIQ line, when a driver owns the FIQ. */
int show_fiq_list(struct seq_file *p, int prec);
/* Start-up: remembers the boot FIQ handler and registers; start is FIQ source 0's interrupt. */
void init_FIQ(int start);
/* The FIQ entries' handler: an empty NMI-context section. */
void handle_fiq_as_nmi(struct pt_regs *regs);
__END_DECLS

static inline void set_fiq_regs(struct pt_regs const *regs)
{
	__set_fiq_regs(&((unsigned long const *)regs)[8]);
}

static inline void get_fiq_regs(struct pt_regs *regs)
{
	__get_fiq_regs(&((unsigned long *)regs)[8]);
}

#endif
