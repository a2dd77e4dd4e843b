/* SPDX-License-Identifier: GPL-2.0 */
/* Between task creation (fork.cpp) and address-space lifetime (fork_mm.cpp). */
#ifndef _KERNEL_FORK_INTERNAL_H
#define _KERNEL_FORK_INTERNAL_H

#include <norva/compiler.h>
#include <norva/percpu-defs.h>

struct mm_struct;
struct task_struct;

__BEGIN_DECLS
/* Thread-group leaders created on each CPU minus those released. */
DECLARE_PER_CPU(unsigned long, process_counts);

void mm_cache_init(void);
/* A copy of oldmm's mappings owned by tsk, or NULL. */
struct mm_struct *dup_mm(struct task_struct *tsk, struct mm_struct *oldmm);
/* A failed fork: the child no longer owns mm. */
void mm_clear_owner(struct mm_struct *mm, struct task_struct *p);
__END_DECLS

#endif
