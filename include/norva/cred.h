/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Credentials: a task's user and group IDs, capability sets, keyrings and
 * security label, in a record that never changes once others can see it.
 * A change copies, edits and installs:
 *
 *   struct cred *new = prepare_creds();     NULL: -ENOMEM
 *   new->euid = ...;
 *   return commit_creds(new);               or abort_creds(new)
 *
 * real_cred (objective: what others see) and cred (subjective: what the
 * task acts with) are the same record except under override_creds.
 * Per-user totals live in one user_struct per real user ID.
 */
#ifndef _NORVA_CRED_H
#define _NORVA_CRED_H

#include <norva/atomic.h>
#include <norva/capability.h>
#include <norva/compiler.h>
#include <norva/ratelimit.h>
#include <norva/refcount.h>
#include <norva/list.h>
#include <norva/sched.h>
#include <norva/types.h>
#include <norva/uidgid.h>

struct key;
struct inode;
struct user_namespace;

/* Supplementary groups, sorted (the identity calls fill them). */
struct group_info {
	atomic_t usage;
	int ngroups;
	kgid_t gid[];
};

/* Per-user totals that limits need. */
struct user_struct {
	refcount_t __count;
	atomic_t processes;  /* tasks with this real user */
	atomic_t sigpending; /* queued signals */
	atomic_t fanotify_listeners;
	atomic_long_t epoll_watches;
	unsigned long mq_bytes;
	unsigned long locked_shm;
	unsigned long unix_inflight;
	atomic_long_t pipe_bufs;
	struct key *uid_keyring;
	struct key *session_keyring;
	struct hlist_node uidhash_node;
	kuid_t uid;
	atomic_long_t locked_vm;
	struct ratelimit_state ratelimit;
};

/* jit_keyring value: requests go to the thread keyring. */
#define KEY_REQKEY_DEFKL_THREAD_KEYRING 1

struct cred {
	atomic_t usage;
	kuid_t uid; /* real */
	kgid_t gid;
	kuid_t suid; /* saved */
	kgid_t sgid;
	kuid_t euid; /* effective */
	kgid_t egid;
	kuid_t fsuid; /* file-system access */
	kgid_t fsgid;
	unsigned int securebits;
	kernel_cap_t cap_inheritable;
	kernel_cap_t cap_permitted;
	kernel_cap_t cap_effective;
	kernel_cap_t cap_bset;
	kernel_cap_t cap_ambient;
	unsigned char jit_keyring;
	struct key *session_keyring;
	struct key *process_keyring;
	struct key *thread_keyring;
	struct key *request_key_auth;
	void *security;
	struct user_struct *user;
	struct user_namespace *user_ns;
	struct group_info *group_info;
	union {
		int non_rcu; /* never published: may be freed at once */
		struct callback_head rcu;
	};
};

__BEGIN_DECLS
extern struct cred init_cred;
extern struct user_struct root_user;
extern struct group_info init_groups;

void cred_init(void);
struct cred *prepare_creds(void);
struct cred *prepare_exec_creds(void);
struct cred *prepare_kernel_cred(struct task_struct *daemon);
struct cred *cred_alloc_blank(void);
int commit_creds(struct cred *new_cred);
void abort_creds(struct cred *new_cred);
const struct cred *override_creds(const struct cred *new_cred);
void revert_creds(const struct cred *old);
const struct cred *get_task_cred(struct task_struct *task);
int copy_creds(struct task_struct *p, unsigned long clone_flags);
void exit_creds(struct task_struct *tsk);
void __put_cred(struct cred *cred);
int set_security_override(struct cred *new_cred, u32 secid);
int set_security_override_from_ctx(struct cred *new_cred, const char *secctx);
int set_create_files_as(struct cred *new_cred, struct inode *inode);
/* Whether a move from old to new loses no permitted capability (the commit rule). */
bool cred_cap_issubset(const struct cred *set, const struct cred *subset);

struct user_struct *alloc_uid(kuid_t uid);
struct user_struct *find_user(kuid_t uid);
void free_uid(struct user_struct *up);

struct group_info *groups_alloc(int gidsetsize);
void groups_free(struct group_info *group_info);
/* Whether the current task is in a group: its fsgid (egid) or a supplementary group. */
int in_group_p(kgid_t grp);
int in_egroup_p(kgid_t grp);
int groups_search(const struct group_info *group_info, kgid_t grp);
/* Sorts the list ascending, as groups_search needs. */
void groups_sort(struct group_info *group_info);
/* Replaces new_cred's list by group_info (taking a reference). */
void set_groups(struct cred *new_cred, struct group_info *group_info);
/* Installs group_info in new current credentials: 0 or -ENOMEM. */
int set_current_groups(struct group_info *group_info);
/* CAP_SETGID in the current user namespace, and the namespace allows setgroups. */
bool may_setgroups(void);

/* The core-dump setting commit_creds applies to set-ID changes (0 by default). */
extern int suid_dumpable;
__END_DECLS

static inline struct cred *get_new_cred(struct cred *cred)
{
	atomic_inc(&cred->usage);
	return cred;
}

/* A reference to a record others may read: it is published, so no early free. */
static inline const struct cred *get_cred(const struct cred *cred)
{
	struct cred *nonconst = (struct cred *)cred;

	if (!cred)
		return cred;
	nonconst->non_rcu = 0;
	return get_new_cred(nonconst);
}

static inline void put_cred(const struct cred *cred)
{
	struct cred *c = (struct cred *)cred;

	if (c && atomic_dec_and_test(&c->usage))
		__put_cred(c);
}

static inline struct user_struct *get_uid(struct user_struct *u)
{
	refcount_inc(&u->__count);
	return u;
}

static inline struct group_info *get_group_info(struct group_info *gi)
{
	atomic_inc(&gi->usage);
	return gi;
}

static inline void put_group_info(struct group_info *gi)
{
	if (atomic_dec_and_test(&gi->usage))
		groups_free(gi);
}

#define current_cred() (current->cred)
#define current_real_cred() (current->real_cred)
#define current_user_ns() (current_cred()->user_ns)
#define current_uid() (current_cred()->uid)
#define current_gid() (current_cred()->gid)
#define current_euid() (current_cred()->euid)
#define current_egid() (current_cred()->egid)
#define current_fsuid() (current_cred()->fsuid)
#define current_fsgid() (current_cred()->fsgid)
#define current_user() (current_cred()->user)
#define __task_cred(task) ((const struct cred *)READ_ONCE((task)->real_cred))
#define task_uid(task) (__task_cred(task)->uid)
#define task_euid(task) (__task_cred(task)->euid)

#endif
