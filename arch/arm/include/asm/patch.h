/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Writing one ARM instruction of running kernel or module text: through a
 * temporary writable alias of its page (the FIX_TEXT_POKE0 slot, owned by
 * patch_lock) when the text is read-only, followed by the instruction-cache
 * maintenance that makes the new instruction the one executed.
 */
#ifndef _ASM_ARM_PATCH_H
#define _ASM_ARM_PATCH_H

#include <norva/compiler.h>

__BEGIN_DECLS
/*
 * Writes insn at addr with every other CPU stopped (stop_machine_cpuslocked;
 * the caller holds the CPU-hotplug read lock). Context: process.
 */
void patch_text(void *addr, unsigned int insn);
/*
 * Writes insn at addr, through the fixmap alias when remap is set (else
 * directly: early boot, text still writable), then makes the instruction
 * stream coherent for it. The caller ensures no other CPU runs the site.
 */
void __patch_text_real(void *addr, unsigned int insn, bool remap);
__END_DECLS

static inline void __patch_text(void *addr, unsigned int insn)
{
	__patch_text_real(addr, insn, true);
}

static inline void __patch_text_early(void *addr, unsigned int insn)
{
	__patch_text_real(addr, insn, false);
}

#endif /* _ASM_ARM_PATCH_H */
