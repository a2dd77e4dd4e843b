/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Secure computing: strict mode and classic-BPF filter chains that decide
 * the fate of each system call of a confined task, entered through
 * seccomp(2) and prctl; the check at system-call entry; the chain's
 * references across fork and release; the read-back for a tracer.
 */
#ifndef _NORVA_SECCOMP_H
#define _NORVA_SECCOMP_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <uapi/norva/seccomp.h>

static_assert(sizeof(struct seccomp_data) == 64, "seccomp_data is 64 bytes");
static_assert(sizeof(struct seccomp_metadata) == 16, "seccomp_metadata is 16 bytes");

/* The filter input's architecture: 32-bit little-endian ARM. */
#define AUDIT_ARCH_ARM 0x40000028U
/* SIGSYS's si_code for a system call a filter trapped. */
#define SYS_SECCOMP 1

/* The mode a decided kill leaves behind: any later system call kills too. */
#define SECCOMP_MODE_DEAD (SECCOMP_MODE_FILTER + 1)

/* Most instructions of one filter and of a task's whole chain. */
#define BPF_MAXINSNS_SECCOMP 4096
#define MAX_INSNS_PER_PATH 32768

struct task_struct;

__BEGIN_DECLS
/* The current task's mode (0 off, 1 strict, 2 filter). */
long prctl_get_seccomp(void);
/* Enters mode with the filter at filter (mode 2): 0 or an error. */
long prctl_set_seccomp(unsigned long mode, char __user *filter);
long sys_seccomp(unsigned int op, unsigned int flags, void __user *uargs);

/* The system-call check: 0 runs the call, -1 skips it (its result is set). sd NULL: from the registers. */
int __secure_computing(const struct seccomp_data *sd);

/* fork: a reference on task's newest filter. */
void get_seccomp_filter(struct task_struct *tsk);
/* The task is released: its reference on the chain goes. */
void put_seccomp_filter(struct task_struct *tsk);

/* A tracer's read-back of filter index (0 the oldest): its instruction count, or an error. */
long seccomp_get_filter(struct task_struct *task, unsigned long filter_off, void __user *data);
long seccomp_get_metadata(struct task_struct *task, unsigned long size, void __user *data);
__END_DECLS

#endif /* _NORVA_SECCOMP_H */
