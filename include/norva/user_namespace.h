/* SPDX-License-Identifier: GPL-2.0 */
/*
 * User namespaces: each maps ranges of its own user, group and project IDs
 * onto its parent's and forms its own capability domain. They form a tree
 * below the initial one; credentials point to theirs, a child keeps its
 * parent alive. Each map is written once, through /proc/PID/uid_map and its
 * siblings.
 *
 *   ns = get_user_ns(cred->user_ns);  ...  put_user_ns(ns);
 */
#ifndef _NORVA_USER_NAMESPACE_H
#define _NORVA_USER_NAMESPACE_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/types.h>
#include <norva/uidgid.h>
#include <norva/workqueue.h>

#define UID_GID_MAP_MAX_BASE_EXTENTS 5
#define UID_GID_MAP_MAX_EXTENTS 340

struct uid_gid_extent {
	u32 first;       /* first ID inside the namespace */
	u32 lower_first; /* first kernel ID it maps to */
	u32 count;
};

struct uid_gid_map {
	u32 nr_extents;
	union {
		struct uid_gid_extent extent[UID_GID_MAP_MAX_BASE_EXTENTS];
		struct {
			struct uid_gid_extent *forward; /* sorted by first */
			struct uid_gid_extent *reverse; /* sorted by lower_first */
		};
	};
};

/* Bit of user_namespace.flags: the setgroups call may be used inside. */
#define USERNS_SETGROUPS_ALLOWED 1UL
#define USERNS_INIT_FLAGS USERNS_SETGROUPS_ALLOWED

/* The per-namespace count limits (ucount_max), indexed by kind. */
enum ucount_type {
	UCOUNT_USER_NAMESPACES,
	UCOUNT_PID_NAMESPACES,
	UCOUNT_UTS_NAMESPACES,
	UCOUNT_IPC_NAMESPACES,
	UCOUNT_NET_NAMESPACES,
	UCOUNT_MNT_NAMESPACES,
	UCOUNT_CGROUP_NAMESPACES,
	UCOUNT_INOTIFY_INSTANCES,
	UCOUNT_INOTIFY_WATCHES,
};
#define UCOUNT_COUNTS 9

struct proc_ns_operations;
struct ucounts;

/* A namespace's identity for the namespace files. */
struct ns_common {
	void *stashed;
	const struct proc_ns_operations *ops;
	unsigned int inum;
};

struct user_namespace {
	struct uid_gid_map uid_map;
	struct uid_gid_map gid_map;
	struct uid_gid_map projid_map;
	atomic_t count;
	struct user_namespace *parent;
	int level; /* 0 for the initial namespace */
	kuid_t owner; /* effective IDs of the creator */
	kgid_t group;
	struct ns_common ns;
	unsigned long flags; /* USERNS_SETGROUPS_ALLOWED; changed under userns_state_mutex */
	/* Whether the creator held CAP_SETFCAP in the parent: may ID 0 be mapped unprivileged. */
	bool parent_could_setfcap;
	struct work_struct work; /* frees the namespace once unreferenced */
	struct ucounts *ucounts;  /* the creator's count of namespaces in the parent */
	int ucount_max[UCOUNT_COUNTS];
};

/* The IDs user space sees for an ID without a mapping in its namespace. */
#define DEFAULT_OVERFLOWUID 65534
#define DEFAULT_OVERFLOWGID 65534

__BEGIN_DECLS
extern struct user_namespace init_user_ns;
extern int overflowuid, overflowgid;

/* overflowuid / overflowgid when the ID has no mapping in to. */
uid_t from_kuid_munged(struct user_namespace *to, kuid_t uid);
gid_t from_kgid_munged(struct user_namespace *to, kgid_t gid);

struct cred;
/* A new user namespace below new's, owned by new's effective IDs, installed in new. */
int create_user_ns(struct cred *new_cred);
/* For unshare with CLONE_NEWUSER: new credentials in a new namespace, stored in *new_cred. */
int unshare_userns(unsigned long unshare_flags, struct cred **new_cred);
void __put_user_ns(struct user_namespace *ns);
/* Whether child is ancestor or one of its descendants. */
bool in_userns(const struct user_namespace *ancestor, const struct user_namespace *child);
/* Whether setgroups may be used in ns: its group map is set and its flag allows it. */
bool userns_may_setgroups(const struct user_namespace *ns);
/* Map searches: the translated ID, or (u32)-1 when no extent holds the whole range. */
u32 map_id_range_down(struct uid_gid_map *map, u32 id, u32 count);
u32 map_id_up(struct uid_gid_map *map, u32 id);

/*
 * The map files of a process. A map file's seq_file private data is the
 * user namespace of the process; the writes parse and install a whole map
 * in one call at position 0, once per map, with the namespace's rules.
 * The setgroups file is a one-record file with the namespace as its data.
 */
struct file;
struct seq_file;
struct seq_operations;
extern const struct seq_operations proc_uid_seq_operations;
extern const struct seq_operations proc_gid_seq_operations;
extern const struct seq_operations proc_projid_seq_operations;
ssize_t proc_uid_map_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos);
ssize_t proc_gid_map_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos);
ssize_t proc_projid_map_write(struct file *file, const char __user *buf, size_t count,
			      loff_t *ppos);
/* "allow" or "deny": whether setgroups may be used inside; deny is for good. */
int proc_setgroups_show(struct seq_file *m, void *v);
ssize_t proc_setgroups_write(struct file *file, const char __user *buf, size_t count,
			     loff_t *ppos);

/*
 * Per-user counts of one namespace: inc_ucount charges one count of type to
 * uid in ns and in every ancestor namespace (each against its own limit)
 * and returns the record of ns, or NULL when some limit is reached;
 * dec_ucount uncharges what inc_ucount charged.
 */
struct ucounts {
	struct list_head node;
	struct user_namespace *ns;
	kuid_t uid;
	int count; /* references: one per charged count */
	int ucount[UCOUNT_COUNTS];
};
struct ucounts *inc_ucount(struct user_namespace *ns, kuid_t uid, enum ucount_type type);
void dec_ucount(struct ucounts *ucounts, enum ucount_type type);
__END_DECLS

static inline struct user_namespace *get_user_ns(struct user_namespace *ns)
{
	if (ns)
		atomic_inc(&ns->count);
	return ns;
}

static inline void put_user_ns(struct user_namespace *ns)
{
	if (ns && atomic_dec_and_test(&ns->count))
		__put_user_ns(ns);
}

#endif
