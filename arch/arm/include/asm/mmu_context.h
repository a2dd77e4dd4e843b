/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Switching address spaces: the lazily allocated, generation-tagged ASIDs
 * and the page directory of each address space.
 */
#ifndef _ASM_ARM_MMU_CONTEXT_H
#define _ASM_ARM_MMU_CONTEXT_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/mm_types.h>

struct task_struct;

__BEGIN_DECLS
/* Makes mm current on this CPU: its ASID (allocated if need be), then TTBR0. */
void check_and_switch_context(struct mm_struct *mm, struct task_struct *tsk);
/* The online CPUs other than this_cpu that run mm's current context ID. */
void a15_erratum_get_cpumask(int this_cpu, struct mm_struct *mm, struct cpumask *mask);
/* Copies the kernel's vmalloc-area directory entries into mm's directory. */
void __check_vmalloc_seq(struct mm_struct *mm);
__END_DECLS

/* A new address space starts without a context ID. */
static inline int init_new_context(struct task_struct *tsk, struct mm_struct *mm)
{
	atomic64_set(&mm->context.id, 0);
	return 0;
}

#endif
