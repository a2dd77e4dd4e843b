/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Per-task I/O counters: bytes and calls of the read and write families.
 * Each task updates only its own counters, without locking.
 */
#ifndef _NORVA_TASK_IO_ACCOUNTING_H
#define _NORVA_TASK_IO_ACCOUNTING_H

#include <norva/types.h>

struct task_io_accounting {
	u64 rchar;  /* bytes read */
	u64 wchar;  /* bytes written */
	u64 syscr;  /* read calls */
	u64 syscw;  /* write calls */
};

#define add_rchar(tsk, amt) ((tsk)->ioac.rchar += (amt))
#define add_wchar(tsk, amt) ((tsk)->ioac.wchar += (amt))
#define inc_syscr(tsk) ((tsk)->ioac.syscr++)
#define inc_syscw(tsk) ((tsk)->ioac.syscw++)

#endif /* _NORVA_TASK_IO_ACCOUNTING_H */
