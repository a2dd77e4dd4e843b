/* SPDX-License-Identifier: GPL-2.0 */
/* Flag bits of the personality word that exec and the loaders test. */
#ifndef _UAPI_NORVA_PERSONALITY_H
#define _UAPI_NORVA_PERSONALITY_H

#define UNAME26 0x0020000            /* uname reports an old-style release */
#define ADDR_NO_RANDOMIZE 0x0040000  /* no address randomisation */
#define MMAP_PAGE_ZERO 0x0100000     /* map page zero */
#define ADDR_COMPAT_LAYOUT 0x0200000 /* legacy address-space layout */
#define READ_IMPLIES_EXEC 0x0400000  /* readable mappings are executable */
#define ADDR_LIMIT_32BIT 0x0800000   /* 32-bit address space */
#define STICKY_TIMEOUTS 0x4000000    /* select/poll leave the timeout unchanged */

#endif
