/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Panic and oops reports: the settings that decide what a panic does after
 * its message, the panic notifiers, and the bracketing of an oops report.
 * panic() itself and the taint calls are in <norva/kernel.h>.
 */
#ifndef _NORVA_PANIC_H
#define _NORVA_PANIC_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/notifier.h>

struct pt_regs;

/* panic_cpu while no panic runs. */
#define PANIC_CPU_INVALID -1

__BEGIN_DECLS
/* Seconds before a panic reboots: 0 never, negative at once. */
extern int panic_timeout;
extern int panic_on_oops;
extern int pause_on_oops;
extern bool crash_kexec_post_notifiers;
extern atomic_t panic_cpu;
/* Called with 0 and the panic message. */
extern struct atomic_notifier_head panic_notifier_list;
/* Blinks the panic LEDs (state 1 or 0); returns the milliseconds it used. */
extern long (*panic_blink)(int state);

/* Panic from a context that may be interrupting the panicking CPU. */
void nmi_panic(struct pt_regs *regs, const char *msg);

/* Brackets an oops report: holds other oopsing CPUs, ends with the marker and the dumps. */
void oops_enter(void);
void oops_exit(void);
/* 1 when no other CPU is printing an oops. */
int oops_may_print(void);
/* "---[ end trace %016llx ]---", a new identifier each time. */
void print_oops_end_marker(void);
__END_DECLS

#endif /* _NORVA_PANIC_H */
