// SPDX-License-Identifier: GPL-2.0
/*
 * Credentials: copy-on-write records of a task's identity. A record is
 * never changed once another task can see it: changes go through
 * prepare_creds (a private copy), commit_creds (install, both pointers)
 * or abort_creds. The last reference frees a record after a grace period,
 * unless it was never published (non_rcu), so lock-free readers under RCU
 * never see one freed.
 */
#include <norva/bug.h>
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/sched/mm.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/user_namespace.h>
#include <uapi/norva/sched.h>

extern "C" {

static struct kmem_cache *cred_jar;

struct group_info init_groups = {.usage = ATOMIC_INIT(2), .ngroups = 0};

/* The boot credentials: every ID 0, every capability. */
struct cred init_cred = {
	.usage = ATOMIC_INIT(4),
	.uid = GLOBAL_ROOT_UID,
	.gid = GLOBAL_ROOT_GID,
	.suid = GLOBAL_ROOT_UID,
	.sgid = GLOBAL_ROOT_GID,
	.euid = GLOBAL_ROOT_UID,
	.egid = GLOBAL_ROOT_GID,
	.fsuid = GLOBAL_ROOT_UID,
	.fsgid = GLOBAL_ROOT_GID,
	.securebits = 0,
	.cap_inheritable = CAP_EMPTY_SET,
	.cap_permitted = CAP_FULL_SET,
	.cap_effective = CAP_FULL_SET,
	.cap_bset = CAP_FULL_SET,
	.cap_ambient = CAP_EMPTY_SET,
	.jit_keyring = 0,
	.session_keyring = nullptr,
	.process_keyring = nullptr,
	.thread_keyring = nullptr,
	.request_key_auth = nullptr,
	.security = nullptr,
	.user = &root_user,
	.user_ns = &init_user_ns,
	.group_info = &init_groups,
	.non_rcu = 0,
};

int suid_dumpable = 0;

static void put_cred_rcu(struct callback_head *rcu)
{
	struct cred *cred = container_of(rcu, struct cred, rcu);

	if (atomic_read(&cred->usage) != 0)
		panic("CRED: put_cred_rcu() sees %p with usage %d\n", cred, atomic_read(&cred->usage));
	security_cred_free(cred);
	/* The keyrings join with the key code; none is ever set before it. */
	if (cred->group_info)
		put_group_info(cred->group_info);
	free_uid(cred->user);
	put_user_ns(cred->user_ns);
	kmem_cache_free(cred_jar, cred);
}

void __put_cred(struct cred *cred)
{
	BUG_ON(atomic_read(&cred->usage) != 0);
	BUG_ON(cred == current->cred);
	BUG_ON(cred == current->real_cred);
	if (cred->non_rcu)
		put_cred_rcu(&cred->rcu);
	else
		call_rcu(&cred->rcu, put_cred_rcu);
}
EXPORT_SYMBOL(__put_cred);

void exit_creds(struct task_struct *tsk)
{
	const struct cred *cred = tsk->real_cred;

	tsk->real_cred = nullptr;
	put_cred(cred);
	cred = tsk->cred;
	tsk->cred = nullptr;
	put_cred(cred);
}

const struct cred *get_task_cred(struct task_struct *task)
{
	const struct cred *cred;

	rcu_read_lock();
	do {
		cred = __task_cred(task);
		BUG_ON(!cred);
	} while (!atomic_inc_not_zero(&((struct cred *)cred)->usage));
	rcu_read_unlock();
	return cred;
}
EXPORT_SYMBOL(get_task_cred);

struct cred *cred_alloc_blank(void)
{
	struct cred *new_cred = (struct cred *)kmem_cache_zalloc(cred_jar, GFP_KERNEL);

	if (!new_cred)
		return nullptr;
	atomic_set(&new_cred->usage, 1);
	if (security_cred_alloc_blank(new_cred, GFP_KERNEL) < 0) {
		abort_creds(new_cred);
		return nullptr;
	}
	return new_cred;
}

/* A referenced private copy of old (the references of the shared parts taken). */
static struct cred *copy_cred(const struct cred *old)
{
	struct cred *new_cred = (struct cred *)kmem_cache_alloc(cred_jar, GFP_KERNEL);

	if (!new_cred)
		return nullptr;
	memcpy(new_cred, old, sizeof(struct cred));
	new_cred->non_rcu = 0;
	atomic_set(&new_cred->usage, 1);
	get_group_info(new_cred->group_info);
	get_uid(new_cred->user);
	get_user_ns(new_cred->user_ns);
	new_cred->security = nullptr;
	if (security_prepare_creds(new_cred, old, GFP_KERNEL) < 0) {
		abort_creds(new_cred);
		return nullptr;
	}
	return new_cred;
}

struct cred *prepare_creds(void)
{
	return copy_cred(current->cred);
}
EXPORT_SYMBOL(prepare_creds);

struct cred *prepare_exec_creds(void)
{
	struct cred *new_cred = prepare_creds();

	if (!new_cred)
		return new_cred;
	/* A new program starts without the thread and process keyrings. */
	new_cred->thread_keyring = nullptr;
	new_cred->process_keyring = nullptr;
	return new_cred;
}

struct cred *prepare_kernel_cred(struct task_struct *daemon)
{
	const struct cred *old = daemon ? get_task_cred(daemon) : get_cred(&init_cred);
	struct cred *new_cred = (struct cred *)kmem_cache_alloc(cred_jar, GFP_KERNEL);

	if (!new_cred)
		goto out;
	*new_cred = *old;
	new_cred->non_rcu = 0;
	atomic_set(&new_cred->usage, 1);
	get_uid(new_cred->user);
	get_user_ns(new_cred->user_ns);
	get_group_info(new_cred->group_info);
	new_cred->jit_keyring = KEY_REQKEY_DEFKL_THREAD_KEYRING;
	new_cred->session_keyring = nullptr;
	new_cred->process_keyring = nullptr;
	new_cred->thread_keyring = nullptr;
	new_cred->request_key_auth = nullptr;
	new_cred->security = nullptr;
	if (security_prepare_creds(new_cred, old, GFP_KERNEL) < 0) {
		abort_creds(new_cred);
		new_cred = nullptr;
	}
out:
	put_cred(old);
	return new_cred;
}
EXPORT_SYMBOL(prepare_kernel_cred);

int copy_creds(struct task_struct *p, unsigned long clone_flags)
{
	struct cred *new_cred;
	int ret;

	if ((clone_flags & CLONE_THREAD) && !p->cred->thread_keyring) {
		p->real_cred = get_cred(p->cred);
		get_cred(p->cred);
		atomic_inc(&p->cred->user->processes);
		return 0;
	}

	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;
	if (clone_flags & CLONE_NEWUSER) {
		ret = create_user_ns(new_cred);
		if (ret < 0) {
			put_cred(new_cred);
			return ret;
		}
	}
	/*
	 * A thread keyring belongs to one thread and a process keyring to one
	 * process; the key code creates the new thread's own when it exists.
	 */
	new_cred->thread_keyring = nullptr;
	if (!(clone_flags & CLONE_THREAD))
		new_cred->process_keyring = nullptr;

	atomic_inc(&new_cred->user->processes);
	p->cred = p->real_cred = get_cred(new_cred);
	return 0;
}

/* Whether the user namespace of subset lies in one owned by set's effective user. */
bool cred_cap_issubset(const struct cred *set, const struct cred *subset)
{
	const struct user_namespace *set_ns = set->user_ns;
	const struct user_namespace *subset_ns = subset->user_ns;

	if (set_ns == subset_ns)
		return cap_issubset(subset->cap_permitted, set->cap_permitted);
	for (; subset_ns != &init_user_ns; subset_ns = subset_ns->parent) {
		if (subset_ns->parent == set_ns && uid_eq(subset_ns->owner, set->euid))
			return true;
		if (!subset_ns->parent)
			break;
	}
	return false;
}

int commit_creds(struct cred *new_cred)
{
	struct task_struct *task = current;
	const struct cred *old = task->real_cred;

	BUG_ON(task->cred != old);
	BUG_ON(atomic_read(&new_cred->usage) < 1);

	get_cred(new_cred); /* one for each pointer */

	if (!uid_eq(old->euid, new_cred->euid) || !gid_eq(old->egid, new_cred->egid) ||
	    !uid_eq(old->fsuid, new_cred->fsuid) || !gid_eq(old->fsgid, new_cred->fsgid) ||
	    !cred_cap_issubset(old, new_cred)) {
		if (task->mm)
			set_dumpable(task->mm, suid_dumpable);
		task->pdeath_signal = 0;
		/* The ptrace access check reads the credentials, then these. */
		smp_wmb();
	}
	/* The key code learns of fsuid and fsgid changes when it exists. */

	if (!uid_eq(new_cred->uid, old->uid))
		atomic_inc(&new_cred->user->processes);
	WRITE_ONCE(task->real_cred, new_cred);
	WRITE_ONCE(task->cred, new_cred);
	if (!uid_eq(new_cred->uid, old->uid))
		atomic_dec(&old->user->processes);

	put_cred(old);
	put_cred(old);
	return 0;
}
EXPORT_SYMBOL(commit_creds);

void abort_creds(struct cred *new_cred)
{
	BUG_ON(atomic_read(&new_cred->usage) < 1);
	put_cred(new_cred);
}
EXPORT_SYMBOL(abort_creds);

const struct cred *override_creds(const struct cred *new_cred)
{
	const struct cred *old = current->cred;

	/* Not published: a temporary record may stay non_rcu. */
	get_new_cred((struct cred *)new_cred);
	WRITE_ONCE(current->cred, new_cred);
	return old;
}
EXPORT_SYMBOL(override_creds);

void revert_creds(const struct cred *old)
{
	const struct cred *override = current->cred;

	WRITE_ONCE(current->cred, old);
	put_cred(override);
}
EXPORT_SYMBOL(revert_creds);

int set_security_override(struct cred *new_cred, u32 secid)
{
	return security_kernel_act_as(new_cred, secid);
}
EXPORT_SYMBOL(set_security_override);

int set_security_override_from_ctx(struct cred *new_cred, const char *secctx)
{
	u32 secid;
	int ret = security_secctx_to_secid(secctx, (u32)strlen(secctx), &secid);

	if (ret < 0)
		return ret;
	return set_security_override(new_cred, secid);
}
EXPORT_SYMBOL(set_security_override_from_ctx);

void __init cred_init(void)
{
	cred_jar = kmem_cache_create("cred_jar", sizeof(struct cred), 0,
				     SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT, nullptr);
}

} /* extern "C" */
