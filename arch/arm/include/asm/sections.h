/* SPDX-License-Identifier: GPL-2.0 */
/* The image's section bounds, defined by the linker script. */
#ifndef _ASM_ARM_SECTIONS_H
#define _ASM_ARM_SECTIONS_H

#include <norva/compiler.h>

__BEGIN_DECLS
extern char _text[], _stext[], _etext[];	/* text, then read-only data up to _etext */
extern char __start_rodata[];			/* read-only data */
extern char _sinittext[], _einittext[];		/* init code */
extern char __init_begin[], __init_end[];	/* init code and data */
extern char _sdata[], _edata[];			/* initialised data */
extern char __bss_start[], __bss_stop[];	/* zero-initialised data */
extern char __start_once[], __end_once[];	/* done flags of one-time warnings and messages */
extern char _end[];				/* end of the image */
extern char __entry_text_start[], __entry_text_end[];	/* exception entry code */
__END_DECLS

/* Whether addr lies in the exception-entry text, whose frames hold a pt_regs. */
static inline bool in_entry_text(unsigned long addr)
{
	return addr >= (unsigned long)__entry_text_start && addr < (unsigned long)__entry_text_end;
}

#endif /* _ASM_ARM_SECTIONS_H */
