/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The user context a signal frame holds: the registers, the mask to
 * restore, the alternate-stack state and the coprocessor records, laid
 * out as user space reads them.
 */
#ifndef _ASMARM_UCONTEXT_H
#define _ASMARM_UCONTEXT_H

#include <norva/signal_types.h>
#include <norva/stddef.h>
#include <uapi/asm/sigcontext.h>
#include <uapi/norva/signal.h>
#include <asm/thread_info.h>
#include <asm/vfp.h>

#define UC_FLAGS_PLAIN 0x5AC3C35A /* uc_flags of a frame without siginfo */

#define IWMMXT_MAGIC 0x12EF842A
#define DUMMY_MAGIC 0xB0D9ED01
#define VFP_MAGIC 0x56465001

struct ucontext {
	unsigned long uc_flags;
	struct ucontext *uc_link;
	stack_t uc_stack;
	struct sigcontext uc_mcontext;
	sigset_t uc_sigmask;
	int __unused[32 - (sizeof(sigset_t) / sizeof(int))];
	unsigned long uc_regspace[128] __aligned(8);
};

/* The iWMMXt record, or a dummy of the same size for a thread without it. */
struct iwmmxt_sigframe {
	unsigned long magic;
	unsigned long size;
	struct iwmmxt_struct storage;
} __aligned(8);

struct vfp_sigframe {
	unsigned long magic;
	unsigned long size;
	struct user_vfp ufp;
	struct user_vfp_exc ufp_exc;
} __aligned(8);

/* The coprocessor records in uc_regspace, ended by a zero word. */
struct aux_sigframe {
	struct iwmmxt_sigframe iwmmxt;
	struct vfp_sigframe vfp;
	unsigned long end_magic;
} __aligned(8);

static_assert(sizeof(stack_t) == 12);
static_assert(sizeof(struct sigcontext) == 84);
static_assert(offsetof(struct ucontext, uc_stack) == 8);
static_assert(offsetof(struct ucontext, uc_mcontext) == 20);
static_assert(offsetof(struct ucontext, uc_sigmask) == 104);
static_assert(offsetof(struct ucontext, uc_regspace) == 232);
static_assert(sizeof(struct ucontext) == 744);
static_assert(sizeof(struct iwmmxt_sigframe) == 160);
static_assert(sizeof(struct vfp_sigframe) == 288 && offsetof(struct vfp_sigframe, ufp_exc) == 272);
static_assert(offsetof(struct aux_sigframe, vfp) == 160 && offsetof(struct aux_sigframe, end_magic) == 448);
static_assert(sizeof(struct aux_sigframe) <= sizeof(((struct ucontext *)0)->uc_regspace));

#endif
