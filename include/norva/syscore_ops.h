/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Core system operations: run on one CPU with interrupts off, after every
 * device at suspend and before every device at resume, and last at
 * shutdown. Suspend runs them last registered first, resume in order.
 */
#ifndef _NORVA_SYSCORE_OPS_H
#define _NORVA_SYSCORE_OPS_H

#include <norva/compiler.h>
#include <norva/list.h>

struct syscore_ops {
	struct list_head node;
	int (*suspend)(void);
	void (*resume)(void);
	void (*shutdown)(void);
};

__BEGIN_DECLS
void register_syscore_ops(struct syscore_ops *ops);
void unregister_syscore_ops(struct syscore_ops *ops);
/* 0, or the first error; the operations already suspended are resumed again. */
int syscore_suspend(void);
void syscore_resume(void);
/* Calls every registered shutdown operation, last registered first. */
void syscore_shutdown(void);
__END_DECLS

#endif
