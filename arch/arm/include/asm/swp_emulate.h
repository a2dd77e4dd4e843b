/* SPDX-License-Identifier: GPL-2.0 */
/* The SWP/SWPB emulation: its counts (/proc/cpu/swp_emulation) and the undefined-instruction hook. */
#ifndef _ASM_ARM_SWP_EMULATE_H
#define _ASM_ARM_SWP_EMULATE_H

#include <norva/compiler.h>
#include <norva/types.h>

struct pt_regs;
struct seq_file;

__BEGIN_DECLS
extern unsigned long swpcounter, swpbcounter, abtcounter;
/* The last process that used SWP{B} (0: none). */
extern pid_t previous_pid;
/* The hook: 0 when dealt with (emulated, skipped or signalled), else not handled. */
int swp_handler(struct pt_regs *regs, unsigned int instr);
/* The proc file's text. */
int proc_status_show(struct seq_file *m, void *v);
int swp_emulation_init(void);
__END_DECLS

#endif
