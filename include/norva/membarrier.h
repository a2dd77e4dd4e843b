/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The memory-barrier system call (kernel/sched/membarrier.cpp): one full
 * barrier on the other threads of the system or of the caller's address
 * space. The expedited commands need a registration first, recorded in
 * the address space's membarrier_state and cleared by exec.
 */
#ifndef _NORVA_MEMBARRIER_H
#define _NORVA_MEMBARRIER_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/mm_types.h>
#include <norva/sched.h>

/* Commands: the call takes exactly one. */
enum membarrier_cmd {
	MEMBARRIER_CMD_QUERY = 0,
	MEMBARRIER_CMD_GLOBAL = 1 << 0,
	MEMBARRIER_CMD_GLOBAL_EXPEDITED = 1 << 1,
	MEMBARRIER_CMD_REGISTER_GLOBAL_EXPEDITED = 1 << 2,
	MEMBARRIER_CMD_PRIVATE_EXPEDITED = 1 << 3,
	MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED = 1 << 4,
	MEMBARRIER_CMD_PRIVATE_EXPEDITED_SYNC_CORE = 1 << 5,
	MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED_SYNC_CORE = 1 << 6,
	MEMBARRIER_CMD_SHARED = MEMBARRIER_CMD_GLOBAL,
};

/* membarrier_state: the plain bit from the start of a registration, READY at its end. */
enum {
	MEMBARRIER_STATE_PRIVATE_EXPEDITED_READY = 1 << 0,
	MEMBARRIER_STATE_PRIVATE_EXPEDITED = 1 << 1,
	MEMBARRIER_STATE_GLOBAL_EXPEDITED_READY = 1 << 2,
	MEMBARRIER_STATE_GLOBAL_EXPEDITED = 1 << 3,
	MEMBARRIER_STATE_PRIVATE_EXPEDITED_SYNC_CORE_READY = 1 << 4,
	MEMBARRIER_STATE_PRIVATE_EXPEDITED_SYNC_CORE = 1 << 5,
};

/* The private operations' variant for programs that modify code. */
#define MEMBARRIER_FLAG_SYNC_CORE 1

/* Exec: the new address space starts unregistered. */
static inline void membarrier_execve(struct task_struct *t)
{
	atomic_set(&t->mm->membarrier_state, 0);
}

__BEGIN_DECLS
long sys_membarrier(int cmd, int flags);
__END_DECLS

#endif
