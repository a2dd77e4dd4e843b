/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Classic BPF programs inside the kernel: the checker every classic
 * program passes, the creation of a program from user memory with a
 * caller's extra check, and running it on a context record.
 */
#ifndef _NORVA_FILTER_H
#define _NORVA_FILTER_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <uapi/norva/filter.h>

static_assert(sizeof(struct sock_filter) == 8, "sock_filter is 8 bytes");
static_assert(sizeof(struct sock_fprog) == 8, "sock_fprog is 8 bytes");

/* An absolute 32-bit load from the context record (made only by a caller's check). */
#define BPF_LDX_W_ABS (BPF_LDX | BPF_W | BPF_ABS)

/* The in-kernel twin of sock_fprog. */
struct sock_fprog_kern {
	u16 len;
	struct sock_filter *filter;
};

/*
 * A program: len classic instructions, run on a context record whose
 * words the absolute context loads read. orig_prog keeps the instructions
 * as the creator handed them over, when it asked for that.
 */
struct bpf_prog {
	u32 len;
	u32 type;
	struct sock_fprog_kern *orig_prog;
	struct sock_filter insns[];
};

/* A caller's check after the standard one; it may rewrite instructions in place. */
typedef int (*bpf_aux_classic_check_t)(struct sock_filter *filter, unsigned int flen);

__BEGIN_DECLS
/* The standard check of a classic program: 0 or -EINVAL (-ENOMEM). */
int bpf_check_classic(const struct sock_filter *filter, unsigned int flen);
/* Builds a program from the user's fprog, checked by the standard and trans checks. */
int bpf_prog_create_from_user(struct bpf_prog **pfp, struct sock_fprog *fprog, bpf_aux_classic_check_t trans,
			      bool save_orig);
void bpf_prog_destroy(struct bpf_prog *fp);
/* Runs prog on the context record ctx; its 32-bit return value. */
u32 bpf_prog_run(const struct bpf_prog *prog, const void *ctx);
__END_DECLS

#endif /* _NORVA_FILTER_H */
