// SPDX-License-Identifier: GPL-2.0
/*
 * User namespaces as far as credentials need them: the initial namespace,
 * whose maps send every ID but (u32)-1 to itself, the translation of IDs
 * between a namespace and the kernel through a namespace's maps, and the
 * namespace files. Creation and release are in user_namespace_create.cpp,
 * the map files in user_namespace_map.cpp.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/fs_struct.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/proc_ns.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/user_namespace.h>
#include <uapi/norva/sched.h>

#include "user_namespace_internal.h"

extern "C" {

int overflowuid = DEFAULT_OVERFLOWUID;
int overflowgid = DEFAULT_OVERFLOWGID;

#define INIT_USER_NS_MAP                                                  \
	{                                                                 \
		.nr_extents = 1,                                          \
		.extent = {{.first = 0, .lower_first = 0, .count = 4294967295U}}, \
	}

struct user_namespace init_user_ns = {
	.uid_map = INIT_USER_NS_MAP,
	.gid_map = INIT_USER_NS_MAP,
	.projid_map = INIT_USER_NS_MAP,
	.count = ATOMIC_INIT(3),
	.parent = nullptr,
	.level = 0,
	.owner = GLOBAL_ROOT_UID,
	.group = GLOBAL_ROOT_GID,
	.ns = {.stashed = nullptr, .ops = &userns_operations, .inum = PROC_USER_INIT_INO},
	.flags = USERNS_INIT_FLAGS,
	.parent_could_setfcap = true,
	.work = {},
	.ucounts = nullptr,
	.ucount_max = {},
};
EXPORT_SYMBOL_GPL(init_user_ns);

/* Whether extent e holds all of [id, id + count - 1], on its lower (up) or inner side. */
static bool extent_holds(const struct uid_gid_extent *e, u32 id, u32 count, bool up)
{
	u32 first = up ? e->lower_first : e->first;
	u32 last = first + e->count - 1;
	u32 id2 = id + count - 1;

	return first <= id && id <= last && first <= id2 && id2 <= last;
}

/* -1, 0 or 1 as the key range lies below, inside or above extent e. */
static int cmp_map_id(u32 id, u32 count, bool up, const struct uid_gid_extent *e)
{
	u32 first = up ? e->lower_first : e->first;
	u32 id2 = id + count - 1;

	if (extent_holds(e, id, count, up))
		return 0;
	if (id < first || id2 < first)
		return -1;
	return 1;
}

/*
 * Lock-free: a map's extents are complete before its count is published
 * (map_write), so the count is read first and once.
 */
static const struct uid_gid_extent *map_id_find(const struct uid_gid_map *map, u32 id, u32 count, bool up)
{
	u32 n = smp_load_acquire(&map->nr_extents);

	if (n <= UID_GID_MAP_MAX_BASE_EXTENTS) {
		for (u32 i = 0; i < n; i++)
			if (extent_holds(&map->extent[i], id, count, up))
				return &map->extent[i];
		return nullptr;
	}
	const struct uid_gid_extent *table = up ? map->reverse : map->forward;
	u32 lo = 0, hi = n;

	while (lo < hi) {
		u32 mid = lo + (hi - lo) / 2;
		int c = cmp_map_id(id, count, up, &table[mid]);

		if (c == 0)
			return &table[mid];
		if (c < 0)
			hi = mid;
		else
			lo = mid + 1;
	}
	return nullptr;
}

u32 map_id_range_down(struct uid_gid_map *map, u32 id, u32 count)
{
	const struct uid_gid_extent *e = map_id_find(map, id, count, false);

	return e ? id - e->first + e->lower_first : (u32)-1;
}

u32 map_id_up(struct uid_gid_map *map, u32 id)
{
	const struct uid_gid_extent *e = map_id_find(map, id, 1, true);

	return e ? id - e->lower_first + e->first : (u32)-1;
}

kuid_t make_kuid(struct user_namespace *ns, uid_t uid)
{
	return KUIDT_INIT(map_id_range_down(&ns->uid_map, uid, 1));
}
EXPORT_SYMBOL(make_kuid);

kgid_t make_kgid(struct user_namespace *ns, gid_t gid)
{
	return KGIDT_INIT(map_id_range_down(&ns->gid_map, gid, 1));
}
EXPORT_SYMBOL(make_kgid);

uid_t from_kuid(struct user_namespace *targ, kuid_t kuid)
{
	return map_id_up(&targ->uid_map, __kuid_val(kuid));
}
EXPORT_SYMBOL(from_kuid);

gid_t from_kgid(struct user_namespace *targ, kgid_t kgid)
{
	return map_id_up(&targ->gid_map, __kgid_val(kgid));
}
EXPORT_SYMBOL(from_kgid);

uid_t from_kuid_munged(struct user_namespace *targ, kuid_t kuid)
{
	uid_t uid = from_kuid(targ, kuid);

	return uid == (uid_t)-1 ? (uid_t)overflowuid : uid;
}
EXPORT_SYMBOL(from_kuid_munged);

gid_t from_kgid_munged(struct user_namespace *targ, kgid_t kgid)
{
	gid_t gid = from_kgid(targ, kgid);

	return gid == (gid_t)-1 ? (gid_t)overflowgid : gid;
}
EXPORT_SYMBOL(from_kgid_munged);

bool kuid_has_mapping(struct user_namespace *ns, kuid_t uid)
{
	return from_kuid(ns, uid) != (uid_t)-1;
}

bool kgid_has_mapping(struct user_namespace *ns, kgid_t gid)
{
	return from_kgid(ns, gid) != (gid_t)-1;
}

bool in_userns(const struct user_namespace *ancestor, const struct user_namespace *child)
{
	const struct user_namespace *ns;

	for (ns = child; ns->level > ancestor->level; ns = ns->parent)
		;
	return ns == ancestor;
}

/*
 * A namespace allows setgroups once its group map is written and while its
 * flag says so. Both change once, under userns_state_mutex, and "deny" is
 * refused after the map: so a reader that sees the map's count (published
 * after its extents, with a barrier) also sees a flag cleared before it.
 */
bool userns_may_setgroups(const struct user_namespace *ns)
{
	if (smp_load_acquire(&ns->gid_map.nr_extents) == 0)
		return false;
	return READ_ONCE(ns->flags) & USERNS_SETGROUPS_ALLOWED;
}

/* The namespace files of user namespaces. */

static inline struct user_namespace *to_user_ns(struct ns_common *ns)
{
	return container_of(ns, struct user_namespace, ns);
}

void set_cred_user_ns(struct cred *cred, struct user_namespace *user_ns)
{
	cred->securebits = 0;
	cred->cap_inheritable = CAP_EMPTY_SET;
	cred->cap_permitted = CAP_FULL_SET;
	cred->cap_effective = CAP_FULL_SET;
	cred->cap_ambient = CAP_EMPTY_SET;
	cred->cap_bset = CAP_FULL_SET;
	/* No key code holds authorisations yet; nothing to put. */
	cred->request_key_auth = nullptr;
	cred->user_ns = user_ns;
}

static struct ns_common *userns_get(struct task_struct *task)
{
	struct user_namespace *user_ns;

	rcu_read_lock();
	user_ns = get_user_ns(__task_cred(task)->user_ns);
	rcu_read_unlock();
	return user_ns ? &user_ns->ns : nullptr;
}

static void userns_put(struct ns_common *ns)
{
	put_user_ns(to_user_ns(ns));
}

/* Joining needs CAP_SYS_ADMIN there, and gains nothing by re-entering one's own namespace. */
static int userns_install(struct nsproxy *nsproxy, struct ns_common *ns)
{
	struct user_namespace *user_ns = to_user_ns(ns);
	struct cred *cred;

	if (user_ns == current_user_ns())
		return -EINVAL;
	if (!thread_group_empty(current))
		return -EINVAL;
	if (current->fs->users != 1)
		return -EINVAL;
	if (!ns_capable(user_ns, CAP_SYS_ADMIN))
		return -EPERM;
	cred = prepare_creds();
	if (!cred)
		return -ENOMEM;
	put_user_ns(cred->user_ns);
	set_cred_user_ns(cred, get_user_ns(user_ns));
	return commit_creds(cred);
}

static struct user_namespace *userns_owner(struct ns_common *ns)
{
	return to_user_ns(ns)->parent;
}

struct ns_common *ns_get_owner(struct ns_common *ns)
{
	struct user_namespace *my_user_ns = current_user_ns();
	struct user_namespace *owner, *p;

	/* The owner must be the caller's namespace or one of its ancestors. */
	owner = p = ns->ops->owner(ns);
	for (;;) {
		if (!p)
			return (struct ns_common *)ERR_PTR(-EPERM);
		if (p == my_user_ns)
			break;
		p = p->parent;
	}
	return &get_user_ns(owner)->ns;
}

const struct proc_ns_operations userns_operations = {
	.name = "user",
	.real_ns_name = nullptr,
	.type = CLONE_NEWUSER,
	.get = userns_get,
	.put = userns_put,
	.install = userns_install,
	.owner = userns_owner,
	.get_parent = ns_get_owner,
};

} /* extern "C" */
