// SPDX-License-Identifier: GPL-2.0
/*
 * Creating user namespaces (clone and unshare with CLONE_NEWUSER), their
 * release once the last reference goes, and the setgroups control of a
 * namespace. A new namespace starts with empty maps: until its maps are
 * written nothing inside has a user or group ID that maps to the kernel's.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/mount.h>
#include <norva/proc_ns.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <norva/user_namespace.h>
#include <uapi/norva/sched.h>

#include "user_namespace_internal.h"

/* Deepest level a parent may have: namespaces nest at most 33 below the initial one. */
#define USERNS_MAX_PARENT_LEVEL 32

static struct kmem_cache *user_ns_cachep;

extern "C" {

DEFINE_MUTEX(userns_state_mutex);

int create_user_ns(struct cred *new_cred)
{
	struct user_namespace *ns, *parent_ns = new_cred->user_ns;
	kuid_t owner = new_cred->euid;
	kgid_t group = new_cred->egid;
	struct ucounts *ucounts;
	int ret;

	if (parent_ns->level > USERNS_MAX_PARENT_LEVEL)
		return -ENOSPC;
	ucounts = inc_ucount(parent_ns, owner, UCOUNT_USER_NAMESPACES);
	if (!ucounts)
		return -ENOSPC;
	/* A chrooted caller could otherwise escape its root with the new capabilities. */
	ret = -EPERM;
	if (current_chrooted())
		goto fail_dec;
	/* The creator must be nameable in the parent, or nobody could tell who owns it. */
	if (!kuid_has_mapping(parent_ns, owner) || !kgid_has_mapping(parent_ns, group))
		goto fail_dec;

	ret = -ENOMEM;
	ns = (struct user_namespace *)kmem_cache_zalloc(user_ns_cachep, GFP_KERNEL);
	if (!ns)
		goto fail_dec;
	ret = proc_alloc_inum(&ns->ns.inum);
	if (ret)
		goto fail_free;
	ns->ns.ops = &userns_operations;
	atomic_set(&ns->count, 1);
	/* The reference new_cred held on the parent passes to the child. */
	ns->parent = parent_ns;
	ns->level = parent_ns->level + 1;
	ns->owner = owner;
	ns->group = group;
	ns->parent_could_setfcap = cap_raised(new_cred->cap_effective, CAP_SETFCAP);
	INIT_WORK(&ns->work, nullptr);
	for (int i = 0; i < UCOUNT_COUNTS; i++)
		ns->ucount_max[i] = INT_MAX;
	ns->ucounts = ucounts;
	{
		nv::guard<struct mutex> g(&userns_state_mutex);
		ns->flags = parent_ns->flags;
	}
	set_cred_user_ns(new_cred, ns);
	return 0;

fail_free:
	kmem_cache_free(user_ns_cachep, ns);
fail_dec:
	dec_ucount(ucounts, UCOUNT_USER_NAMESPACES);
	return ret;
}

int unshare_userns(unsigned long unshare_flags, struct cred **new_cred)
{
	struct cred *cred;
	int err;

	if (!(unshare_flags & CLONE_NEWUSER))
		return 0;
	cred = prepare_creds();
	if (!cred)
		return -ENOMEM;
	err = create_user_ns(cred);
	if (err)
		put_cred(cred);
	else
		*new_cred = cred;
	return err;
}

} /* extern "C" */

static void free_map_arrays(struct uid_gid_map *map)
{
	if (map->nr_extents <= UID_GID_MAP_MAX_BASE_EXTENTS)
		return;
	kfree(map->forward);
	kfree(map->reverse);
}

/*
 * Frees the namespace and then each parent whose last reference was the
 * child's; runs from a worker since a release may come from any context.
 */
static void free_user_ns(struct work_struct *work)
{
	struct user_namespace *parent, *ns = container_of(work, struct user_namespace, work);

	do {
		struct ucounts *ucounts = ns->ucounts;

		parent = ns->parent;
		free_map_arrays(&ns->uid_map);
		free_map_arrays(&ns->gid_map);
		free_map_arrays(&ns->projid_map);
		proc_free_inum(ns->ns.inum);
		kmem_cache_free(user_ns_cachep, ns);
		dec_ucount(ucounts, UCOUNT_USER_NAMESPACES);
		ns = parent;
	} while (atomic_dec_and_test(&parent->count));
}

extern "C" {

void __put_user_ns(struct user_namespace *ns)
{
	if (WARN_ON_ONCE(ns == &init_user_ns))
		return;
	INIT_WORK(&ns->work, free_user_ns);
	schedule_work(&ns->work);
}

int proc_setgroups_show(struct seq_file *m, void *v)
{
	struct user_namespace *ns = (struct user_namespace *)m->private_;
	unsigned long flags = READ_ONCE(ns->flags);

	seq_printf(m, "%s\n", (flags & USERNS_SETGROUPS_ALLOWED) ? "allow" : "deny");
	return 0;
}

/*
 * "allow" only while still allowed; "deny" only before the group map is
 * written (setgroups could already have been used), and then for good.
 */
ssize_t proc_setgroups_write(struct file *file, const char __user *buf, size_t count,
			     loff_t *ppos)
{
	struct seq_file *seq = (struct seq_file *)file->private_data;
	struct user_namespace *ns = (struct user_namespace *)seq->private_;
	char kbuf[8] = {}, *pos;
	bool allow;

	if (*ppos != 0 || count >= sizeof(kbuf))
		return -EINVAL;
	if (copy_from_user(kbuf, buf, count))
		return -EFAULT;
	kbuf[count] = '\0';
	pos = kbuf;
	if (strncmp(pos, "allow", 5) == 0) {
		pos += 5;
		allow = true;
	} else if (strncmp(pos, "deny", 4) == 0) {
		pos += 4;
		allow = false;
	} else {
		return -EINVAL;
	}
	pos = skip_spaces(pos);
	if (*pos != '\0')
		return -EINVAL;

	{
		nv::guard<struct mutex> g(&userns_state_mutex);
		if (allow) {
			if (!(ns->flags & USERNS_SETGROUPS_ALLOWED))
				return -EPERM;
		} else {
			if (ns->gid_map.nr_extents != 0)
				return -EPERM;
			WRITE_ONCE(ns->flags, ns->flags & ~USERNS_SETGROUPS_ALLOWED);
		}
	}
	*ppos = (loff_t)count;
	return (ssize_t)count;
}

} /* extern "C" */

static int __init user_namespaces_init(void)
{
	user_ns_cachep = kmem_cache_create("user_namespace", sizeof(struct user_namespace), 0,
					   SLAB_PANIC, nullptr);
	return 0;
}
subsys_initcall(user_namespaces_init);
