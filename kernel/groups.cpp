// SPDX-License-Identifier: GPL-2.0
/*
 * Supplementary group lists: counted, shared by credentials, sorted by the
 * identity calls; whether the current task is in a group, by its
 * file-system or effective group ID or its sorted supplementary list.
 */
#include <norva/cred.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/export.h>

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

} /* extern "C" */
