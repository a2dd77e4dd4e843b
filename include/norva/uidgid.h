/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Kernel user and group IDs: the IDs of the initial user namespace, kept in
 * their own types so that a number seen by user space (in some namespace)
 * is never compared with one the kernel holds by mistake. -1 is invalid.
 *
 *   kuid_t k = make_kuid(current_user_ns(), uid);   INVALID_UID when unmapped
 *   uid_t u = from_kuid_munged(ns, k);              overflow ID when unmapped
 */
#ifndef _NORVA_UIDGID_H
#define _NORVA_UIDGID_H

#include <norva/compiler.h>
#include <norva/types.h>

typedef struct {
	uid_t val;
} kuid_t;

typedef struct {
	gid_t val;
} kgid_t;

#define KUIDT_INIT(value) ((kuid_t){.val = (uid_t)(value)})
#define KGIDT_INIT(value) ((kgid_t){.val = (gid_t)(value)})

#define GLOBAL_ROOT_UID KUIDT_INIT(0)
#define GLOBAL_ROOT_GID KGIDT_INIT(0)
#define INVALID_UID KUIDT_INIT(-1)
#define INVALID_GID KGIDT_INIT(-1)

/* The IDs user space sees for an ID without a mapping in its namespace. */
#define DEFAULT_OVERFLOWUID 65534
#define DEFAULT_OVERFLOWGID 65534

static inline uid_t __kuid_val(kuid_t uid) { return uid.val; }
static inline gid_t __kgid_val(kgid_t gid) { return gid.val; }
static inline bool uid_eq(kuid_t a, kuid_t b) { return a.val == b.val; }
static inline bool gid_eq(kgid_t a, kgid_t b) { return a.val == b.val; }
static inline bool uid_valid(kuid_t uid) { return !uid_eq(uid, INVALID_UID); }
static inline bool gid_valid(kgid_t gid) { return !gid_eq(gid, INVALID_GID); }

struct user_namespace;

__BEGIN_DECLS
extern int overflowuid, overflowgid;

kuid_t make_kuid(struct user_namespace *from, uid_t uid);
kgid_t make_kgid(struct user_namespace *from, gid_t gid);
/* (uid_t)-1 when the ID has no mapping in to. */
uid_t from_kuid(struct user_namespace *to, kuid_t uid);
gid_t from_kgid(struct user_namespace *to, kgid_t gid);
/* overflowuid / overflowgid when the ID has no mapping in to. */
uid_t from_kuid_munged(struct user_namespace *to, kuid_t uid);
gid_t from_kgid_munged(struct user_namespace *to, kgid_t gid);
static inline bool kuid_has_mapping(struct user_namespace *ns, kuid_t uid)
{
	return from_kuid(ns, uid) != (uid_t)-1;
}
static inline bool kgid_has_mapping(struct user_namespace *ns, kgid_t gid)
{
	return from_kgid(ns, gid) != (gid_t)-1;
}
__END_DECLS

#endif
