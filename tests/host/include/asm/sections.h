/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The image's section bounds in a host build. The host linker defines
 * _edata, __bss_start and _end for the test program itself, so the kernel
 * code's references are bound to norva_-prefixed names, which a test
 * defines over its own buffer.
 */
#ifndef _ASM_ARM_SECTIONS_H
#define _ASM_ARM_SECTIONS_H

#include <norva/compiler.h>

__BEGIN_DECLS
extern char _text[] __asm__("norva_text"), _stext[] __asm__("norva_stext"),
	_etext[] __asm__("norva_etext");
extern char __init_begin[] __asm__("norva_init_begin"), __init_end[] __asm__("norva_init_end");
extern char _sdata[] __asm__("norva_sdata"), _edata[] __asm__("norva_edata");
extern char __bss_start[] __asm__("norva_bss_start"), __bss_stop[] __asm__("norva_bss_stop");
extern char _end[] __asm__("norva_end");
/* Names the host linker does not define keep their own. */
extern char __start_rodata[], _sinittext[], _einittext[];
extern char __entry_text_start[], __entry_text_end[];
extern char __start_once[], __end_once[];
__END_DECLS

static inline bool in_entry_text(unsigned long addr)
{
	return addr >= (unsigned long)__entry_text_start && addr < (unsigned long)__entry_text_end;
}

#endif /* _ASM_ARM_SECTIONS_H */
