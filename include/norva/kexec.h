/* SPDX-License-Identifier: GPL-2.0 */
/* Starting a loaded kernel. */
#ifndef _NORVA_KEXEC_H
#define _NORVA_KEXEC_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* Shuts down and jumps to the loaded kernel; returns only with an error. */
int kernel_kexec(void);
__END_DECLS

#endif
