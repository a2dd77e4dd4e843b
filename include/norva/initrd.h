/* SPDX-License-Identifier: GPL-2.0 */
/* The initial RAM disk the boot loader placed, as its kernel addresses. */
#ifndef _NORVA_INITRD_H
#define _NORVA_INITRD_H

#include <norva/compiler.h>

__BEGIN_DECLS

extern unsigned long initrd_start, initrd_end;
/* Set when the device tree named the RAM disk: it may lie below low memory's start. */
extern int initrd_below_start_ok;

__END_DECLS

#endif
