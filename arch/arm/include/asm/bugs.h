/* SPDX-License-Identifier: GPL-2.0 */
/* The processor bug checks of the start-up. */
#ifndef __ASM_BUGS_H
#define __ASM_BUGS_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* Once, from start_kernel: the write-buffer test, then check_other_bugs. */
void check_bugs(void);
/* The processor table's own checks, on the CPU that runs it. */
void check_other_bugs(void);
/* Two uncached mappings of one page must see each other's stores in order. */
void check_writebuffer_bugs(void);
__END_DECLS

#endif
