/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Sections in which the current task's page faults are not resolved: a
 * fault there takes the exception-table fix-up instead of sleeping (the
 * atomic kmaps hold one). The count nests.
 */
#ifndef _NORVA_UACCESS_H
#define _NORVA_UACCESS_H

#include <norva/compiler.h>
#include <norva/sched.h>
#include <asm/uaccess.h>

static inline void pagefault_disable(void)
{
	current->pagefault_disabled++;
	/* The count must be raised before any access that may fault. */
	barrier();
}

static inline void pagefault_enable(void)
{
	barrier();
	current->pagefault_disabled--;
}

/* Whether page faults are disabled for the current task. */
static inline bool pagefault_disabled(void)
{
	return current->pagefault_disabled != 0;
}

#endif /* _NORVA_UACCESS_H */
