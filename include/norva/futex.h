/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Futexes: 32-bit words in user memory on which threads sleep and are
 * woken. The kernel keeps state only while somebody sleeps (and, for
 * priority-inheritance futexes, while the lock is contended). What the
 * rest of the kernel calls: the system calls, the wake of a thread's
 * clear-child-TID word, and the clean-up at exit and exec.
 */
#ifndef _NORVA_FUTEX_H
#define _NORVA_FUTEX_H

#include <norva/compiler.h>
#include <norva/types.h>

struct task_struct;
struct timespec;

/* The command numbers and option bits of the futex system call. */
#define FUTEX_CMD_WAIT 0
#define FUTEX_CMD_WAKE 1
#define FUTEX_CMD_FD 2
#define FUTEX_CMD_REQUEUE 3
#define FUTEX_CMD_CMP_REQUEUE 4
#define FUTEX_CMD_WAKE_OP 5
#define FUTEX_CMD_LOCK_PI 6
#define FUTEX_CMD_UNLOCK_PI 7
#define FUTEX_CMD_TRYLOCK_PI 8
#define FUTEX_CMD_WAIT_BITSET 9
#define FUTEX_CMD_WAKE_BITSET 10
#define FUTEX_CMD_WAIT_REQUEUE_PI 11
#define FUTEX_CMD_CMP_REQUEUE_PI 12
#define FUTEX_OPT_PRIVATE 0x80
#define FUTEX_OPT_CLOCK_REALTIME 0x100
#define FUTEX_BITSET_ANY 0xffffffffU

/* The PI futex word: owner's thread ID and two flags. */
#define FUTEX_WORD_WAITERS 0x80000000U
#define FUTEX_WORD_OWNER_DIED 0x40000000U
#define FUTEX_WORD_TID_MASK 0x3fffffffU

/* task_struct.futex_state */
#define FUTEX_STATE_OK 0
#define FUTEX_STATE_EXITING 1
#define FUTEX_STATE_DEAD 2

/* The user's robust list: its head, and the link embedded in each lock. */
struct robust_list {
	u32 next; /* bit 0: the entry is a PI futex */
};
static_assert(sizeof(struct robust_list) == 4);

struct robust_list_head {
	struct robust_list list;
	s32 futex_offset;
	u32 list_op_pending;
};
static_assert(sizeof(struct robust_list_head) == 12);

/* The most entries one robust-list walk handles. */
#define ROBUST_WALK_LIMIT 2048

__BEGIN_DECLS
long sys_futex(u32 __user *uaddr, int op, u32 val, struct timespec __user *utime,
	       u32 __user *uaddr2, u32 val3);
long sys_set_robust_list(struct robust_list_head __user *head, size_t len);
long sys_get_robust_list(int pid, struct robust_list_head __user *__user *head_ptr,
			 size_t __user *len_ptr);
/* The dispatcher; timeout points to an absolute time in ns, or is NULL. */
long do_futex(u32 __user *uaddr, int op, u32 val, s64 *timeout, u32 __user *uaddr2, u32 val2,
	      u32 val3);

/* Fork's initialisation of the task's futex fields. */
void futex_init_task(struct task_struct *tsk);
/* The clean-up at exit (ends DEAD) and exec (ends OK); tsk is the current task. */
void futex_exit_release(struct task_struct *tsk);
void futex_exec_release(struct task_struct *tsk);
/* A task that faults again while exiting: DEAD without further clean-up. */
void futex_exit_recursive(struct task_struct *tsk);
__END_DECLS

#endif
