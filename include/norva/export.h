/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Exported symbols: the image's symbol table that loadable modules bind to by
 * name. Each export places a {value, name} record in __ksymtab (or
 * __ksymtab_gpl) and, in the image, a reference to the symbol's version CRC
 * in __kcrctab (or __kcrctab_gpl); the build defines the __crc_ values.
 */
#ifndef _NORVA_EXPORT_H
#define _NORVA_EXPORT_H

#include <norva/compiler.h>

/* The module that contains the code; built-in code belongs to none. */
struct module;
#ifdef MODULE
__BEGIN_DECLS
extern struct module __this_module;
__END_DECLS
#define THIS_MODULE (&__this_module)
#else
#define THIS_MODULE ((struct module *)nullptr)
#endif

struct kernel_symbol {
	unsigned long value;
	const char *name;
};

#if defined(NORVA_HOST)
/* Host test builds have no module loader. */
#define __EXPORT_SYMBOL(sym, sec)
#else
#define __CRC_SYMBOL(sym, sec)                                                       \
	extern __visible const unsigned long __crc_##sym __attribute__((weak));        \
	static const unsigned long __kcrctab_##sym __used __section("___kcrctab" sec   \
		"+" #sym) = (unsigned long)&__crc_##sym;

#define __EXPORT_SYMBOL(sym, sec)                                                    \
	__CRC_SYMBOL(sym, sec)                                                         \
	static const char __kstrtab_##sym[] __used __section("__ksymtab_strings")      \
		__aligned(1) = #sym;                                                       \
	static const struct kernel_symbol __ksymtab_##sym __used                       \
		__section("___ksymtab" sec "+" #sym) = {(unsigned long)&sym, __kstrtab_##sym}
#endif

#define EXPORT_SYMBOL(sym) __EXPORT_SYMBOL(sym, "")
#define EXPORT_SYMBOL_GPL(sym) __EXPORT_SYMBOL(sym, "_gpl")

#endif
