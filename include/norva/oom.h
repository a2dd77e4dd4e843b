/* SPDX-License-Identifier: GPL-2.0 */
/* Running out of memory. */
#ifndef _NORVA_OOM_H
#define _NORVA_OOM_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* A user fault found no memory for its page: the faulting task is ended. */
void pagefault_out_of_memory(void);
__END_DECLS

#endif /* _NORVA_OOM_H */
