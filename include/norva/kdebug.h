/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The die chain: listeners (debuggers, tracers) hear of oopses and traps
 * with the trapping context.
 */
#ifndef _NORVA_KDEBUG_H
#define _NORVA_KDEBUG_H

#include <norva/compiler.h>

struct notifier_block;
struct pt_regs;

/* The event data of the die chain. */
struct die_args {
	struct pt_regs *regs;
	const char *str;
	long err;
	int trapnr;
	int signr;
};

enum die_val {
	DIE_UNUSED,
	DIE_OOPS = 1,
};

__BEGIN_DECLS
/* Syncs the vmalloc mappings into every page table first; 0. */
int register_die_notifier(struct notifier_block *nb);
int unregister_die_notifier(struct notifier_block *nb);
/* Calls every listener with a die_args built from the arguments; the chain's result. */
int notify_die(enum die_val val, const char *str, struct pt_regs *regs, long err, int trap, int sig);
__END_DECLS

#endif /* _NORVA_KDEBUG_H */
