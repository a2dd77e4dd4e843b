/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Jump labels: each branch site that tests a static key is recorded in the
 * jump table and rewritten, as a no-operation or a branch to its target,
 * when the key changes. What the architecture's patching hooks see of it.
 */
#ifndef _NORVA_JUMP_LABEL_H
#define _NORVA_JUMP_LABEL_H

#include <norva/compiler.h>
#include <norva/types.h>

typedef u32 jump_label_t;

struct static_key;

/* One branch site of a static key. */
struct jump_entry {
	jump_label_t code;   /* the address of the site */
	jump_label_t target; /* where the branch goes */
	jump_label_t key;    /* the static key's address */
};
static_assert(sizeof(struct jump_entry) == 12, "three 32-bit words");

enum jump_label_type {
	JUMP_LABEL_NOP = 0, /* fall through */
	JUMP_LABEL_JMP,     /* branch to the target */
};

__BEGIN_DECLS
/* Rewrites the site of entry under stop-machine; the caller holds the CPU-hotplug read lock. */
void arch_jump_label_transform(struct jump_entry *entry, enum jump_label_type type);
/* The same, written directly: only while nothing else can run the site. */
void arch_jump_label_transform_static(struct jump_entry *entry, enum jump_label_type type);
__END_DECLS

#endif /* _NORVA_JUMP_LABEL_H */
