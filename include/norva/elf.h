/* SPDX-License-Identifier: GPL-2.0 */
/* The ELF program loader's start-up test. */
#ifndef _NORVA_ELF_H
#define _NORVA_ELF_H

#include <norva/compiler.h>

__BEGIN_DECLS
/*
 * The "elf_check" start-up test, run by process 1 once the initial RAM file
 * system is unpacked: a child execs /bin/hello and checks the new program's
 * registers, initial stack, auxiliary vector and special mappings.
 */
void elf_check_run(void);
__END_DECLS

#endif
