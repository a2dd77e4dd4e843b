/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Commit accounting: the pages that private writable mappings have
 * charged system-wide, and the overcommit policy that admits new charges.
 */
#ifndef _NORVA_MMAN_H
#define _NORVA_MMAN_H

#include <norva/compiler.h>
#include <norva/percpu_counter.h>
#include <norva/types.h>

struct mm_struct;

/* Values of sysctl_overcommit_memory. */
#define OVERCOMMIT_GUESS 0
#define OVERCOMMIT_ALWAYS 1
#define OVERCOMMIT_NEVER 2

__BEGIN_DECLS
extern int sysctl_overcommit_memory;
extern int sysctl_overcommit_ratio;
extern unsigned long sysctl_overcommit_kbytes;
extern unsigned long sysctl_user_reserve_kbytes;
extern unsigned long sysctl_admin_reserve_kbytes;
extern struct percpu_counter vm_committed_as;
extern int vm_committed_as_batch;

/* Sets the committed-pages counter up; called once at start-up, before any charge. */
void mmap_init(void);
/*
 * Charges pages when the policy admits them: 0, or -ENOMEM with nothing
 * charged. cap_sys_admin: the caller may use the administrators' reserve.
 */
int __vm_enough_memory(struct mm_struct *mm, long pages, int cap_sys_admin);
/* The allowance of the never-overcommit mode, in pages. */
unsigned long vm_commit_limit(void);
/* The committed total in pages, never negative. */
unsigned long vm_memory_committed(void);
__END_DECLS

/* Charge and uncharge without a policy check. */
static inline void vm_acct_memory(long pages)
{
	percpu_counter_add_batch(&vm_committed_as, pages, vm_committed_as_batch);
}

static inline void vm_unacct_memory(long pages)
{
	vm_acct_memory(-pages);
}

#endif /* _NORVA_MMAN_H */
