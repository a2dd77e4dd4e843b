// SPDX-License-Identifier: GPL-2.0
/*
 * Per-user counts of each user namespace, limited by the namespace's
 * ucount_max. One record per (namespace, user) lives while it holds counts;
 * a charge walks the namespace and its ancestors, each with the owner of
 * the child namespace as the user charged in the parent.
 */
#include <norva/guard.h>
#include <norva/list.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/user_namespace.h>

static DEFINE_SPINLOCK(ucounts_lock);
static struct list_head ucounts_list __guarded_by(ucounts_lock) = LIST_HEAD_INIT(ucounts_list);

static struct ucounts *find_ucounts(struct user_namespace *ns, kuid_t uid) __requires(ucounts_lock)
{
	struct ucounts *uc;

	list_for_each_entry(uc, &ucounts_list, node)
		if (uc->ns == ns && uid_eq(uc->uid, uid))
			return uc;
	return nullptr;
}

/* The record of (ns, uid) with one more reference, created if needed. */
static struct ucounts *get_ucounts(struct user_namespace *ns, kuid_t uid)
{
	struct ucounts *uc, *fresh;

	{
		nv::guard<spinlock_t> g(&ucounts_lock);
		uc = find_ucounts(ns, uid);
		if (uc) {
			uc->count++;
			return uc;
		}
	}
	fresh = (struct ucounts *)kzalloc(sizeof(*fresh), GFP_KERNEL);
	if (!fresh)
		return nullptr;
	fresh->ns = ns;
	fresh->uid = uid;
	fresh->count = 1;
	nv::guard<spinlock_t> g(&ucounts_lock);
	uc = find_ucounts(ns, uid);
	if (uc) {
		uc->count++;
		kfree(fresh);
		return uc;
	}
	list_add(&fresh->node, &ucounts_list);
	return fresh;
}

static void put_ucounts(struct ucounts *uc)
{
	{
		nv::guard<spinlock_t> g(&ucounts_lock);
		if (--uc->count)
			return;
		list_del(&uc->node);
	}
	kfree(uc);
}

/* Charge one count in uc against its namespace's limit. */
static bool ucount_charge(struct ucounts *uc, enum ucount_type type)
{
	nv::guard<spinlock_t> g(&ucounts_lock);
	if (uc->ucount[type] >= READ_ONCE(uc->ns->ucount_max[type]))
		return false;
	uc->ucount[type]++;
	return true;
}

static void ucount_uncharge(struct ucounts *uc, enum ucount_type type)
{
	nv::guard<spinlock_t> g(&ucounts_lock);
	uc->ucount[type]--;
}

/* Uncharge uc and its ancestors' records up to, not including, namespace stop. */
static void uncharge_levels(struct ucounts *uc, struct user_namespace *stop, enum ucount_type type)
{
	while (uc) {
		struct user_namespace *parent = uc->ns->parent;
		struct ucounts *up = nullptr;

		if (parent && parent != stop) {
			nv::guard<spinlock_t> g(&ucounts_lock);
			up = find_ucounts(parent, uc->ns->owner);
		}
		ucount_uncharge(uc, type);
		put_ucounts(uc);
		uc = up;
	}
}

extern "C" {

void dec_ucount(struct ucounts *ucounts, enum ucount_type type)
{
	uncharge_levels(ucounts, nullptr, type);
}

struct ucounts *inc_ucount(struct user_namespace *ns, kuid_t uid, enum ucount_type type)
{
	struct ucounts *first = nullptr;

	for (; ns; uid = ns->owner, ns = ns->parent) {
		struct ucounts *uc = get_ucounts(ns, uid);

		if (uc && ucount_charge(uc, type)) {
			if (!first)
				first = uc;
			continue;
		}
		if (uc)
			put_ucounts(uc);
		uncharge_levels(first, ns, type);
		return nullptr;
	}
	return first;
}

} /* extern "C" */
