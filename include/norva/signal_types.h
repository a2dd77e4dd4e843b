/* SPDX-License-Identifier: GPL-2.0 */
/* Signal sets and handler records, as the task and signal records hold them. */
#ifndef _NORVA_SIGNAL_TYPES_H
#define _NORVA_SIGNAL_TYPES_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/types.h>

#define _NSIG 64
#define _NSIG_WORDS 2

/* Signal n is bit (n - 1) % 32 of word (n - 1) / 32. */
typedef struct {
	unsigned long sig[_NSIG_WORDS];
} sigset_t;

typedef void __signalfn_t(int);
typedef __signalfn_t __user *__sighandler_t;
typedef void __restorefn_t(void);
typedef __restorefn_t __user *__sigrestore_t;

#define SIG_DFL ((__sighandler_t)0)
#define SIG_IGN ((__sighandler_t)1)
#define SIG_ERR ((__sighandler_t)-1)

/* The sa_flags bits, the signal numbers and the user-visible records. */
#include <uapi/norva/signal.h>

struct sigaction {
	__sighandler_t sa_handler;
	unsigned long sa_flags;
	__sigrestore_t sa_restorer;
	sigset_t sa_mask;
};

struct k_sigaction {
	struct sigaction sa;
};

#endif
