/* SPDX-License-Identifier: GPL-2.0 */
/* What the exec sources share among themselves. */
#ifndef _FS_EXEC_INTERNAL_H
#define _FS_EXEC_INTERNAL_H

#include <norva/binfmts.h>
#include <norva/compiler.h>
#include <norva/mm.h>
#include <norva/types.h>

struct filename;
struct task_struct;

/* End of the one-page stack the new address space starts with (the top of user space). */
#define BPRM_STACK_END 0xBF000000UL
/* The read hints, on the stack mapping while exec still moves it. */
#define VM_STACK_INCOMPLETE_SETUP (VM_RANDREAD | VM_SEQREAD)

/*
 * Whether an argument area of size bytes (stack mapping plus 4 bytes per
 * argv and envp pointer) fits under a stack soft limit of stack_cur: up to
 * 32 pages always; beyond that at most a quarter of the limit and never
 * more than 6 MiB.
 */
static inline bool bprm_arg_size_fits(unsigned long size, unsigned long stack_cur)
{
	unsigned long limit;

	if (size <= ARG_MIN_LIMIT)
		return true;
	limit = stack_cur / 4;
	if (limit > ARG_MAX_LIMIT)
		limit = ARG_MAX_LIMIT;
	return size <= limit;
}

/* An argv or envp array of the caller, user or (for kernel callers) kernel. */
struct user_arg_ptr {
	const char __user *const __user *native;
};

__BEGIN_DECLS
/* The new address space with its one-page stack; 0 or -ENOMEM / -EINTR. */
int bprm_mm_init(struct norva_binprm *bprm);
/* Entries of argv before its NULL; -EFAULT, -E2BIG, -ERESTARTNOHAND. */
int count_strings(struct user_arg_ptr argv, int max);
/* Copies count strings of argv onto the new stack, the last first. */
int copy_strings(int count, struct user_arg_ptr argv, struct norva_binprm *bprm);
/* Adjusts the caller's anonymous-page counter to pages of argument area. */
void acct_arg_size(struct norva_binprm *bprm, unsigned long pages);
/*
 * Parses a "#!" line in the header buffer buf (BINPRM_BUF_SIZE bytes),
 * in place: the interpreter name and its one optional argument (NULL if
 * none); 0 or -ENOEXEC for a line that cannot be used.
 */
int script_parse_interp(char *buf, const char **i_name, const char **i_arg);
/* The script loader's registration (first in the search) and removal. */
int init_script_binfmt(void);
void exit_script_binfmt(void);
/* The caller becomes its group's only thread (a non-leader takes over the leader); 0 or -EAGAIN. */
int de_thread(struct task_struct *tsk);
/* The exec open of a name relative to fd, write-denied; a file or an error pointer. */
struct file *do_open_execat(int fd, struct filename *name, int flags);
__END_DECLS

#endif
