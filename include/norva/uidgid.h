/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Kernel user and group IDs: the IDs as the kernel keeps them, distinct
 * types so that they are not mixed up with the IDs of a user namespace.
 * All ones is the ID that has no mapping.
 */
#ifndef _NORVA_UIDGID_H
#define _NORVA_UIDGID_H

#include <norva/compiler.h>
#include <norva/types.h>

struct user_namespace;

typedef struct {
	uid_t val;
} kuid_t;

typedef struct {
	gid_t val;
} kgid_t;

#define KUIDT_INIT(value) ((kuid_t){ value })
#define KGIDT_INIT(value) ((kgid_t){ value })
#define GLOBAL_ROOT_UID KUIDT_INIT(0)
#define GLOBAL_ROOT_GID KGIDT_INIT(0)
#define INVALID_UID KUIDT_INIT((uid_t)-1)
#define INVALID_GID KGIDT_INIT((gid_t)-1)

static inline uid_t __kuid_val(kuid_t uid) { return uid.val; }
static inline gid_t __kgid_val(kgid_t gid) { return gid.val; }
static inline bool uid_eq(kuid_t left, kuid_t right) { return left.val == right.val; }
static inline bool gid_eq(kgid_t left, kgid_t right) { return left.val == right.val; }
static inline bool uid_valid(kuid_t uid) { return !uid_eq(uid, INVALID_UID); }
static inline bool gid_valid(kgid_t gid) { return !gid_eq(gid, INVALID_GID); }

__BEGIN_DECLS
kuid_t make_kuid(struct user_namespace *from, uid_t uid);
kgid_t make_kgid(struct user_namespace *from, gid_t gid);
uid_t from_kuid(struct user_namespace *to, kuid_t uid);
gid_t from_kgid(struct user_namespace *to, kgid_t gid);
bool kuid_has_mapping(struct user_namespace *ns, kuid_t uid);
bool kgid_has_mapping(struct user_namespace *ns, kgid_t gid);
__END_DECLS

#endif /* _NORVA_UIDGID_H */
