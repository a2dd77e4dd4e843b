/* SPDX-License-Identifier: GPL-2.0 */
/* Symbol definitions for assembly sources and C linkage markers. */
#ifndef _NORVA_LINKAGE_H
#define _NORVA_LINKAGE_H

#include <norva/compiler.h>

#define asmlinkage extern "C"

#ifdef __ASSEMBLY__
#define ALIGN .align 2
#define ENTRY(name) \
	.globl name;    \
	ALIGN;          \
	name:
#define WEAK(name) \
	.weak name;    \
	ALIGN;         \
	name:
#define END(name) .size name, .- name
#define ENDPROC(name)          \
	.type name, % function; \
	END(name)
#define ENDDATA(name)         \
	.type name, % object; \
	END(name)
#endif

#endif
