/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The restart record of an interrupted system call: the function that
 * restart_syscall runs in its place when no handler ran, and its saved
 * arguments.
 */
#ifndef _NORVA_RESTART_BLOCK_H
#define _NORVA_RESTART_BLOCK_H

#include <norva/compiler.h>
#include <norva/types.h>

struct timespec;
struct pollfd;

/* Where a sleep's remaining time goes. */
enum timespec_type {
	TT_NONE = 0,   /* nowhere */
	TT_NATIVE = 1, /* a native struct timespec */
	TT_COMPAT = 2, /* not produced in this system */
};

struct restart_block {
	long (*fn)(struct restart_block *);
	union {
		struct {
			clockid_t clockid;
			enum timespec_type type;
			struct timespec __user *rmtp;
			u64 expires __aligned(8);
		} nanosleep;
		/* An interrupted timed futex wait, restarted with its absolute expiry. */
		struct {
			u32 __user *uaddr;
			u32 val;
			u32 flags;
			u32 bitset;
			u64 time __aligned(8);
		} futex;
		/* An interrupted poll, restarted with its first deadline. */
		struct {
			struct pollfd __user *ufds;
			int nfds;
			int has_timeout;
			unsigned long tv_sec;
			unsigned long tv_nsec;
		} poll;
	};
};

__BEGIN_DECLS
/* The restart function of a call that must not restart: -EINTR. */
long do_no_restart_syscall(struct restart_block *parm);
__END_DECLS

#endif /* _NORVA_RESTART_BLOCK_H */
