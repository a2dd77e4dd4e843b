/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The signal page: one page per system, mapped into every process as
 * "[sigpage]", holding the code a signal handler returns through to reach
 * sigreturn or rt_sigreturn.
 */
#ifndef __ASMARM_SIGPAGE_H
#define __ASMARM_SIGPAGE_H

#include <norva/compiler.h>

struct page;

#define SIGRETURN_CODES_WORDS 17

__BEGIN_DECLS

/*
 * The return code, in words: 0-1 ARM sigreturn, 2 Thumb sigreturn, 3-4 ARM
 * rt_sigreturn, 5 Thumb rt_sigreturn, 6-15 the restorer bounces, 16 zero.
 */
extern const unsigned long sigreturn_codes[SIGRETURN_CODES_WORDS];
/* Offset of sigreturn_codes in the signal page, chosen with the page. */
extern unsigned long signal_return_offset;

/*
 * A new page of signal-return code (filled with an undefined instruction
 * elsewhere), coherent for instruction fetch; NULL without memory. Each call
 * chooses signal_return_offset anew: the caller makes one page per system.
 */
struct page *get_signal_page(void);

__END_DECLS

#endif
