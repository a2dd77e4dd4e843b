/* SPDX-License-Identifier: GPL-2.0 */
/* Core system operations, run on one CPU with interrupts off. */
#ifndef _NORVA_SYSCORE_OPS_H
#define _NORVA_SYSCORE_OPS_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* Calls every registered shutdown operation, last registered first. */
void syscore_shutdown(void);
__END_DECLS

#endif
