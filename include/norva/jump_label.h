/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Jump labels: each branch site that tests a static key is recorded in the
 * jump table and rewritten, as a no-operation or a branch to its target,
 * when the key changes. What the architecture's patching hooks see of it.
 */
#ifndef _NORVA_JUMP_LABEL_H
#define _NORVA_JUMP_LABEL_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/types.h>

typedef u32 jump_label_t;

/*
 * A rarely changed switch. No branch site is recorded in a jump table yet,
 * so a test reads the enable count; the count obeys the same rules as when
 * sites are rewritten: positive means enabled.
 */
struct static_key {
	atomic_t enabled;
};

struct static_key_true {
	struct static_key key;
};

struct static_key_false {
	struct static_key key;
};

#define STATIC_KEY_INIT_TRUE { ATOMIC_INIT(1) }
#define STATIC_KEY_INIT_FALSE { ATOMIC_INIT(0) }
#define DEFINE_STATIC_KEY_TRUE(name) struct static_key_true name = { STATIC_KEY_INIT_TRUE }
#define DEFINE_STATIC_KEY_FALSE(name) struct static_key_false name = { STATIC_KEY_INIT_FALSE }
#define DECLARE_STATIC_KEY_TRUE(name) extern struct static_key_true name
#define DECLARE_STATIC_KEY_FALSE(name) extern struct static_key_false name

/* The count, with an enable in progress (-1) reported as 1. */
static inline int static_key_count(struct static_key *key)
{
	int n = atomic_read(&key->enabled);

	return n < 0 ? 1 : n;
}

static inline bool static_key_enabled(struct static_key *key)
{
	return static_key_count(key) > 0;
}

#define static_branch_likely(x) likely(static_key_enabled(&(x)->key))
#define static_branch_unlikely(x) unlikely(static_key_enabled(&(x)->key))

/* Sets the key to exactly on (count 1) or off (count 0). */
static inline void static_key_enable(struct static_key *key)
{
	atomic_set(&key->enabled, 1);
}

static inline void static_key_disable(struct static_key *key)
{
	atomic_set(&key->enabled, 0);
}

#define static_branch_enable(x) static_key_enable(&(x)->key)
#define static_branch_disable(x) static_key_disable(&(x)->key)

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
