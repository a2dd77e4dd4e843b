/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Signals read from a descriptor ("[signalfd]"): each read dequeues pending
 * signals of the descriptor's set from the reading thread and returns one
 * 128-byte signalfd_siginfo per signal.
 */
#ifndef _NORVA_SIGNALFD_H
#define _NORVA_SIGNALFD_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <uapi/norva/signalfd.h>

struct sighand_struct;

__BEGIN_DECLS
/* A signal-handler table is being freed: pollers of its signalfd queue detach. */
void signalfd_cleanup(struct sighand_struct *sighand);

long sys_signalfd4(int ufd, const sigset_t __user *user_mask, size_t sizemask, int flags);
long sys_signalfd(int ufd, const sigset_t __user *user_mask, size_t sizemask);
__END_DECLS

#endif /* _NORVA_SIGNALFD_H */
