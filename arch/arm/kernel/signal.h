/* SPDX-License-Identifier: GPL-2.0 */
/* The signal frames: the layouts user space sees and the delivery step that builds them. */
#ifndef _ARM_KERNEL_SIGNAL_H
#define _ARM_KERNEL_SIGNAL_H

#include <norva/signal.h>
#include <asm/ucontext.h>

struct pt_regs;

/* The frame of a handler without siginfo. */
struct sigframe {
	struct ucontext uc;
	unsigned long retcode[4];
};

/* The frame of an SA_SIGINFO handler: the record, then a plain frame. */
struct rt_sigframe {
	struct kernel_siginfo info;
	struct sigframe sig;
};

static_assert(sizeof(struct sigframe) == 760 && offsetof(struct sigframe, retcode) == 744);
static_assert(sizeof(struct rt_sigframe) == 888 && offsetof(struct rt_sigframe, sig) == 128);

__BEGIN_DECLS
/* Builds the frame of ksig on the user stack and points regs at its handler; 0 or non-zero on failure. */
int setup_signal_frame(struct ksignal *ksig, sigset_t *oldset, struct pt_regs *regs);
/* The user-register check of delivery and sigreturn: a user-mode cpsr with IRQs on. */
bool valid_user_regs(struct pt_regs *regs);
__END_DECLS

#endif
