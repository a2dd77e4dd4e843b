/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Address-space lifetime (kernel/fork.cpp). Users (mm_users) need the
 * mappings; references (mm_count) keep the structure, and all users
 * together hold one. The last mmput tears the mappings down, the last
 * mmdrop frees the structure.
 *
 *   mm = get_task_mm(task);      a user reference, NULL for kernel threads
 *   ...; mmput(mm);
 */
#ifndef _NORVA_SCHED_MM_H
#define _NORVA_SCHED_MM_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/mm_types.h>
#include <norva/sched.h>
#include <norva/string.h>

struct task_struct;
struct file;
struct user_namespace;

__BEGIN_DECLS
struct mm_struct *mm_alloc(void);
/* Whether no other task, in or outside current's thread group, uses its address space. */
bool current_is_single_threaded(void);
void mmput(struct mm_struct *mm);
void mmput_async(struct mm_struct *mm);
void __mmdrop(struct mm_struct *mm);
void mmdrop_async(struct mm_struct *mm);
struct mm_struct *get_task_mm(struct task_struct *task);
struct mm_struct *mm_access(struct task_struct *task, unsigned int mode);
/* A kernel thread borrows mm (for user copies) and gives it back. */
void use_mm(struct mm_struct *mm);
void unuse_mm(struct mm_struct *mm);
void exit_mm_release(struct task_struct *tsk, struct mm_struct *mm);
void exec_mm_release(struct task_struct *tsk, struct mm_struct *mm);
void mm_update_next_owner(struct mm_struct *mm);
void set_mm_exe_file(struct mm_struct *mm, struct file *new_exe_file);
struct file *get_mm_exe_file(struct mm_struct *mm);
struct file *get_task_exe_file(struct task_struct *task);
/* The dumpable mode (0 no, 1 yes, 2 by root only): the low two bits of mm->flags. */
void set_dumpable(struct mm_struct *mm, int value);
/* Bytes moved to or from another address space, page by page (0 when the first page fails). */
int __access_remote_vm(struct task_struct *tsk, struct mm_struct *mm, unsigned long addr,
		       void *buf, int len, unsigned int gup_flags);
int access_remote_vm(struct mm_struct *mm, unsigned long addr, void *buf, int len,
		     unsigned int gup_flags);
int access_process_vm(struct task_struct *tsk, unsigned long addr, void *buf, int len,
		      unsigned int gup_flags);
__END_DECLS

#define SUID_DUMP_DISABLE 0
#define SUID_DUMP_USER 1
#define SUID_DUMP_ROOT 2

/* The dumpable mode held in a snapshot of mm->flags. */
static inline int __get_dumpable(unsigned long mm_flags)
{
	return (int)(mm_flags & 3UL);
}

static inline int get_dumpable(struct mm_struct *mm)
{
	return __get_dumpable(READ_ONCE(mm->flags));
}

/* Empties a task's cache of recent VMA lookups (a new task's copy names its parent's). */
static inline void vmacache_flush(struct task_struct *tsk)
{
	memset(tsk->vmacache.vmas, 0, sizeof(tsk->vmacache.vmas));
}

static inline void mmgrab(struct mm_struct *mm)
{
	atomic_inc(&mm->mm_count);
}

static inline void mmdrop(struct mm_struct *mm)
{
	if (atomic_dec_and_test(&mm->mm_count))
		__mmdrop(mm);
}

static inline void mmget(struct mm_struct *mm)
{
	atomic_inc(&mm->mm_users);
}

static inline bool mmget_not_zero(struct mm_struct *mm)
{
	return atomic_inc_not_zero(&mm->mm_users);
}

/* The allocation flags narrowed by the task's no-I/O and no-file-system scopes. */
static inline gfp_t current_gfp_context(gfp_t flags)
{
	if (unlikely(current->flags & PF_MEMALLOC_NOIO))
		flags &= ~(__GFP_IO | __GFP_FS);
	else if (unlikely(current->flags & PF_MEMALLOC_NOFS))
		flags &= ~__GFP_FS;
	return flags;
}

#endif
