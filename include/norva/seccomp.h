/* SPDX-License-Identifier: GPL-2.0 */
/* Secure computing: the calling task's system-call filtering mode. */
#ifndef _NORVA_SECCOMP_H
#define _NORVA_SECCOMP_H

#include <norva/compiler.h>

struct task_struct;

__BEGIN_DECLS
/* The current task's mode (0 off, 1 strict, 2 filter) or an error. */
long prctl_get_seccomp(void);
/* Enters mode with the filter at filter (mode 2): 0 or an error. */
long prctl_set_seccomp(unsigned long mode, char __user *filter);
/* A tracer reads task's filter number index back (its instruction count), or an error. */
long seccomp_get_filter(struct task_struct *task, unsigned long index, void __user *data);
/* A tracer reads the flags of the filter named in the seccomp_metadata at data: size, or an error. */
long seccomp_get_metadata(struct task_struct *task, unsigned long size, void __user *data);
__END_DECLS

#endif /* _NORVA_SECCOMP_H */
