// SPDX-License-Identifier: GPL-2.0
/*
 * Supplementary group lists: counted, shared by credentials, sorted by the
 * identity calls; whether the current task is in a group, by its
 * file-system or effective group ID or its sorted supplementary list.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/sort.h>
#include <norva/export.h>
#include <norva/user_namespace.h>

extern "C" int groups_search(const struct group_info *group_info, kgid_t grp)
{
	unsigned int left, right;

	if (!group_info)
		return 0;

	left = 0;
	right = group_info->ngroups;
	while (left < right) {
		unsigned int mid = (left + right) / 2;
		if (__kgid_val(grp) > __kgid_val(group_info->gid[mid]))
			left = mid + 1;
		else if (__kgid_val(grp) < __kgid_val(group_info->gid[mid]))
			right = mid;
		else
			return 1;
	}
	return 0;
}

extern "C" int in_group_p(kgid_t grp)
{
	const struct cred *cred = current_cred();

	if (gid_eq(grp, cred->fsgid))
		return 1;
	return groups_search(cred->group_info, grp);
}
EXPORT_SYMBOL(in_group_p);

extern "C" int in_egroup_p(kgid_t grp)
{
	const struct cred *cred = current_cred();

	if (gid_eq(grp, cred->egid))
		return 1;
	return groups_search(cred->group_info, grp);
}
EXPORT_SYMBOL(in_egroup_p);

extern "C" {

/* A large list may not be had physically contiguous: kvmalloc falls back to vmalloc. */
struct group_info *groups_alloc(int gidsetsize)
{
	struct group_info *gi =
		(struct group_info *)kvmalloc(sizeof(*gi) + sizeof(kgid_t) * gidsetsize, GFP_KERNEL_ACCOUNT);

	if (!gi)
		return nullptr;
	atomic_set(&gi->usage, 1);
	gi->ngroups = gidsetsize;
	return gi;
}
EXPORT_SYMBOL(groups_alloc);

void groups_free(struct group_info *group_info)
{
	kvfree(group_info);
}
EXPORT_SYMBOL(groups_free);

static int gid_cmp(const void *_a, const void *_b)
{
	kgid_t a = *(const kgid_t *)_a;
	kgid_t b = *(const kgid_t *)_b;

	return __kgid_val(a) > __kgid_val(b) ? 1 : __kgid_val(a) < __kgid_val(b) ? -1 : 0;
}

void groups_sort(struct group_info *group_info)
{
	sort(group_info->gid, group_info->ngroups, sizeof(*group_info->gid), gid_cmp, nullptr);
}
EXPORT_SYMBOL(groups_sort);

void set_groups(struct cred *new_cred, struct group_info *group_info)
{
	put_group_info(new_cred->group_info);
	get_group_info(group_info);
	new_cred->group_info = group_info;
}
EXPORT_SYMBOL(set_groups);

int set_current_groups(struct group_info *group_info)
{
	struct cred *new_cred = prepare_creds();

	if (!new_cred)
		return -ENOMEM;
	set_groups(new_cred, group_info);
	return commit_creds(new_cred);
}
EXPORT_SYMBOL(set_current_groups);

bool may_setgroups(void)
{
	struct user_namespace *user_ns = current_user_ns();

	return ns_capable(user_ns, CAP_SETGID) && userns_may_setgroups(user_ns);
}

} /* extern "C" */
