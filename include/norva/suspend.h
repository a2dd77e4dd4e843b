/* SPDX-License-Identifier: GPL-2.0 */
/* System sleep: suspend to RAM and hibernation. */
#ifndef _NORVA_SUSPEND_H
#define _NORVA_SUSPEND_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* Saves the system image and powers down; 0 after resuming, or a negative error. */
int hibernate(void);
__END_DECLS

#endif
