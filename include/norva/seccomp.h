/* SPDX-License-Identifier: GPL-2.0 */
/* Secure computing: the calling task's system-call filtering mode. */
#ifndef _NORVA_SECCOMP_H
#define _NORVA_SECCOMP_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* The current task's mode (0 off, 1 strict, 2 filter) or an error. */
long prctl_get_seccomp(void);
/* Enters mode with the filter at filter (mode 2): 0 or an error. */
long prctl_set_seccomp(unsigned long mode, char __user *filter);
__END_DECLS

#endif /* _NORVA_SECCOMP_H */
